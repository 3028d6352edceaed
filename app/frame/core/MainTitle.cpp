/*
 * Builds the title and user lines from plain values and measures the memory load with its colour.
 * A title is a name followed by marks in angle brackets, appended in a fixed order: call or
 * screen, mute, recording, link. For the load, the text of /proc/meminfo is parsed into two byte
 * counts, which are then reduced to a percentage.
 */
#include "app/frame/core/MainTitle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string Format(const char* fmt, const std::string& a, int n, const std::string& b) {
    // snprintf cuts a longer text at 599 characters and still terminates it.
    char buf[600];
    snprintf(buf, sizeof(buf), fmt, a.c_str(), n, b.c_str());
    return buf;
}

std::string Pair(const std::string& a, const std::string& b) {
    char buf[600];
    snprintf(buf, sizeof(buf), "%s<%s>", a.c_str(), b.c_str());
    return buf;
}

}  // namespace

tag_MAIN_TITLE_LINE BuildMainTitle(const tag_MAIN_TITLE_STATE& s, const tag_MAIN_TITLE_TEXTS& t) {
    tag_MAIN_TITLE_LINE line;
    if (s.busyState == 1) {
        line.text = Pair(s.systemName, t.talking);
    } else if (s.busyState == 2) {
        if (s.focusedScreen == s.meetingScreen) {
            line.text = Pair(s.meetingName, t.screenMain);
        } else {
            // Screens are counted from 0 but shown from 1: focusedScreen 1 in meeting "Room" gives
            // "Room<2", then the screenIndex text and ">".
            line.text = Format("%s<%d%s>", s.meetingName, s.focusedScreen + 1, t.screenIndex);
        }
        if (s.muted) {
            line.text += "<" + t.mute + ">";
            line.colour = MAIN_TITLE_MUTED_RED;
        }
    } else {
        line.text = Format("%s<%d%s>", s.systemName, s.focusedScreen + 1, t.screenIndex);
    }
    if (s.recording) {
        line.text += "<REC>";
    }
    // Any link state other than 0 and 1 adds no mark.
    if (s.linkState == 0) {
        line.text += "<" + t.offline + ">";
    } else if (s.linkState == 1) {
        line.text += "<" + t.loging + ">";
    }
    return line;
}

const char* MeetingRoleTextKey(int role) {
    switch (role) {
    case 3: return "meeting_user_type_controller";
    case 4: return "meeting_user_type_host";
    case 5: return "meeting_user_type_attendee";
    case 6: return "meeting_user_type_auditor";
    default: return nullptr;
    }
}

std::string BuildMainUserLine(const std::string& userName, const char* roleText) {
    return roleText != nullptr ? Pair(userName, roleText) : userName;
}

COLORREF StatusLoadColour(int percent) {
    // COLORREF holds red in its low byte, so 0x00FFFF is yellow and 0x0000FF is red. The limits
    // belong to the upper band: 50 is yellow, 80 is red.
    if (percent < 50) {
        return 0x00FF00;
    }
    if (percent < 80) {
        return 0x00FFFF;
    }
    return 0x0000FF;
}

int MemoryLoadPercent(uint64_t total, uint64_t available) {
    if (total == 0) {
        return 0;
    }
    // Without this cap the unsigned subtraction below would wrap to a huge load.
    if (available > total) {
        available = total;
    }
    // Multiplying before dividing keeps the fraction, which is then cut off: total 8000 with 3000
    // available gives 500000 / 8000 = 62.
    return static_cast<int>((total - available) * 100 / total);
}

bool ParseMemInfo(const std::string& text, uint64_t* total, uint64_t* available) {
    bool haveTotal = false, haveAvailable = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long kb = 0;
        // sscanf returns 1 only when the label matches and a number follows, so other lines fall
        // through. The file counts in units of 1024 bytes, hence the multiplication.
        if (sscanf(line.c_str(), "MemTotal: %llu", &kb) == 1) {
            *total = static_cast<uint64_t>(kb) * 1024;
            haveTotal = true;
        } else if (sscanf(line.c_str(), "MemAvailable: %llu", &kb) == 1) {
            *available = static_cast<uint64_t>(kb) * 1024;
            haveAvailable = true;
        }
    }
    return haveTotal && haveAvailable;
}

int ReadMemoryLoad() {
    std::ifstream f("/proc/meminfo");
    if (!f) {
        return 0;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    uint64_t total = 0, available = 0;
    // A failed read looks the same to the caller as a load of 0 percent.
    return ParseMemInfo(ss.str(), &total, &available) ? MemoryLoadPercent(total, available) : 0;
}
