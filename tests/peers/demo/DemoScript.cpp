/*
 * Turns the timetable's text into a list of steps sorted by time. Each line is read word by word:
 * the time, then the verb, whose entry in kVerbs decides which arguments follow and in what order.
 * The first bad line ends the parse with a message, and the caller's list is replaced only when
 * the whole text is good. LoadDemoScript reads a file into memory, passes it to the same parser
 * and puts the path before its message.
 */
#include "peers/demo/DemoScript.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The flags are read in a fixed order: account or member, number, text. For "vote 2 Topic" number
// takes the 2 and text takes "Topic".
struct Verb {
    DemoAction action;
    bool member;    // takes a member number first
    bool number;    // then on/off, minutes or an answer
    bool text;      // then the rest of the line (not empty)
    bool account = false;  // an account first instead; timed from the login
};

const std::map<std::string, Verb> kVerbs = {
    {"speak", {DemoAction::Speak, true, true, false}},
    {"vote", {DemoAction::Vote, false, true, true}},
    {"answer", {DemoAction::Answer, true, true, false}},
    {"stopvote", {DemoAction::StopVote, false, false, false}},
    {"rollcall", {DemoAction::RollCall, false, true, false}},
    {"sign", {DemoAction::Sign, true, false, true}},
    {"stoprollcall", {DemoAction::StopRollCall, false, false, false}},
    {"leave", {DemoAction::Leave, true, false, false}},
    {"join", {DemoAction::Join, true, false, false}},
    {"call", {DemoAction::Call, false, false, false, true}},
    {"broadcast", {DemoAction::Broadcast, false, false, true, true}},
    {"stopbroadcast", {DemoAction::StopBroadcast, false, false, false, true}},
};

// The word after a member: on/off for speak, an answer name for answer, minutes otherwise.
bool Number(DemoAction action, const std::string& word, int* out) {
    static const std::map<std::string, int> kSpeak = {{"on", 1}, {"off", 0}};
    static const std::map<std::string, int> kAnswers = {{"oppose", 0}, {"agree", 1}, {"abstain", 2}};
    if (action == DemoAction::Speak || action == DemoAction::Answer) {
        const auto& names = action == DemoAction::Speak ? kSpeak : kAnswers;
        const auto it = names.find(word);
        if (it == names.end()) return false;
        *out = it->second;
        return true;
    }
    // Minutes of a vote or roll-call: 1..60.
    if (word.empty() || word.size() > 2 || word.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::stoi(word);
    return *out >= 1 && *out <= 60;
}

}  // namespace

bool ParseDemoScript(const std::string& text, size_t memberCount, std::vector<DemoStep>* out, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    std::vector<DemoStep> steps;
    // Blank lines and notes are counted too, so the number in a message matches the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        // getline leaves the carriage return of a CRLF file, which would otherwise end up in a
        // title or banner text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        std::string time, verb;
        if (!(fields >> time) || time[0] == '#') continue;
        const auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        // Seconds, with at most one decimal point, up to a day.
        char* end = nullptr;
        const double seconds = std::strtod(time.c_str(), &end);
        // The character check refuses what strtod would accept, such as signs, exponents, "inf"
        // and "nan". In "1.2.3" strtod stops at ".3", so *end is not 0. The limit also keeps the
        // milliseconds within 32 bits: 86400 * 1000 is 86,400,000.
        if (time.find_first_not_of("0123456789.") != std::string::npos || *end != 0 || !std::isfinite(seconds) ||
            seconds > 86400) {
            return fail("'" + time + "' is no time in seconds");
        }
        if (!(fields >> verb)) return fail("no action");
        const auto known = kVerbs.find(verb);
        if (known == kVerbs.end()) return fail("unknown action '" + verb + "'");
        const Verb& v = known->second;
        DemoStep step;
        // Rounded, not cut off: 1.005 * 1000 is slightly below 1005 as a double and would become
        // 1004.
        step.atMs = static_cast<uint32_t>(std::lround(seconds * 1000));
        step.action = v.action;
        step.afterLogin = v.account;
        if (v.account && !(fields >> step.account)) return fail(verb + " needs an account");
        if (v.member) {
            std::string word;
            fields >> word;
            // At most three digits, so stoul cannot throw. A missing word stays empty and is
            // refused by the same test.
            if (word.empty() || word.size() > 3 || word.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(word) < 1 || std::stoul(word) > memberCount) {
                return fail("'" + word + "' is no member number (1 to " + std::to_string(memberCount) + ")");
            }
            step.member = std::stoul(word) - 1;
        }
        if (v.number) {
            std::string word;
            fields >> word;
            if (!Number(v.action, word, &step.value)) return fail("'" + word + "' does not fit " + verb);
        }
        if (v.text) {
            // Skips only the gap before the text; spaces inside it are kept. With nothing left,
            // the text stays empty and is refused.
            std::getline(fields >> std::ws, step.text);
            if (step.text.empty()) return fail(verb + " needs a text");
        } else {
            std::string extra;
            if (fields >> extra) return fail("'" + extra + "' after " + verb);
        }
        steps.push_back(std::move(step));
    }
    // A stable sort, as steps of equal time must keep the order in which they were written.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const DemoStep& a, const DemoStep& b) { return a.atMs < b.atMs; });
    *out = std::move(steps);
    return true;
}

bool LoadDemoScript(const std::string& path, size_t memberCount, std::vector<DemoStep>* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    // An empty file gives an empty text, which parses to no steps and counts as success.
    text << in.rdbuf();
    if (!ParseDemoScript(text.str(), memberCount, out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}
