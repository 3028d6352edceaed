// The demo meeting's timetable: every action with its arguments, the order of the steps, and
// the lines the demo server refuses with their line number.

#include "peers/demo/DemoScript.h"

#include <gtest/gtest.h>

namespace {

// The highest member number the cases may use. The refused cases spell it out in their expected
// messages as "1 to 16", so a change here needs a change there.
constexpr size_t kMembers = 16;

// Each case is parsed alone and the whole step is compared, so arguments that an action does not
// take must still have their defaults, 0 or an empty text.
TEST(DemoScript, ReadsEveryActionWithItsArguments) {
    struct Case {
        const char* line;
        uint32_t atMs;
        DemoAction action;
        size_t member;
        int value;
        const char* text;
    };
    // Besides the actions, the rows cover edges: 2.5 seconds becomes 2500 ms, member 16 becomes
    // index 15, 60 minutes is the upper limit, the double space in the signature survives, and the
    // "join" row has leading spaces, a tab and a carriage return.
    const Case cases[] = {
        {"2 speak 2 on", 2000, DemoAction::Speak, 1, 1, ""},
        {"2.5 speak 16 off", 2500, DemoAction::Speak, 15, 0, ""},
        {"4 vote 2 Shall the depot stay open?", 4000, DemoAction::Vote, 0, 2, "Shall the depot stay open?"},
        {"6 answer 3 agree", 6000, DemoAction::Answer, 2, 1, ""},
        {"6 answer 3 oppose", 6000, DemoAction::Answer, 2, 0, ""},
        {"6 answer 3 abstain", 6000, DemoAction::Answer, 2, 2, ""},
        {"40 stopvote", 40000, DemoAction::StopVote, 0, 0, ""},
        {"45 rollcall 60", 45000, DemoAction::RollCall, 0, 60, ""},
        {"47 sign 1 present,  on the pier", 47000, DemoAction::Sign, 0, 0, "present,  on the pier"},
        {"75 stoprollcall", 75000, DemoAction::StopRollCall, 0, 0, ""},
        {"80 leave 9", 80000, DemoAction::Leave, 8, 0, ""},
        {"  95\tjoin 9\r", 95000, DemoAction::Join, 8, 0, ""},
        {"60 call amber", 60000, DemoAction::Call, 0, 0, ""},
        {"90 broadcast erin Shift change at 18:00", 90000, DemoAction::Broadcast, 0, 0, "Shift change at 18:00"},
        {"99 stopbroadcast erin", 99000, DemoAction::StopBroadcast, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<DemoStep> steps;
        std::string error;
        // ASSERT here and on the size, because the checks below read steps[0], which an empty list
        // does not have.
        ASSERT_TRUE(ParseDemoScript(c.line, kMembers, &steps, &error)) << error;
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].atMs, c.atMs);
        EXPECT_EQ(steps[0].action, c.action);
        EXPECT_EQ(steps[0].member, c.member);
        EXPECT_EQ(steps[0].value, c.value);
        EXPECT_EQ(steps[0].text, c.text);
        // The steps of users outside the room run from the login and name their account.
        const bool outside = c.action == DemoAction::Call || c.action == DemoAction::Broadcast ||
                             c.action == DemoAction::StopBroadcast;
        EXPECT_EQ(steps[0].afterLogin, outside);
        // The expected account follows from the action alone, so a new call row must name amber
        // and a new broadcast row erin.
        EXPECT_EQ(steps[0].account, outside ? (c.action == DemoAction::Call ? "amber" : "erin") : "");
    }
}

TEST(DemoScript, OrdersStepsByTimeKeepingTheFileOrderWithinATime) {
    std::vector<DemoStep> steps;
    std::string error;
    ASSERT_TRUE(ParseDemoScript("# the timetable\n\n8 speak 2 off\n2 speak 2 on\n8 speak 5 on\n   # indented note\n"
                                "4 stopvote\n",
                                kMembers, &steps, &error))
        << error;
    // Seven lines went in; the two notes and the empty line give no step.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].atMs, 2000u);
    EXPECT_EQ(steps[1].action, DemoAction::StopVote);
    // Both steps at 8 seconds: member 2 (index 1) was written before member 5 (index 4) and must
    // stay before it.
    EXPECT_EQ(steps[2].member, 1u);
    EXPECT_EQ(steps[2].value, 0);
    EXPECT_EQ(steps[3].member, 4u);
}

// The full message is compared, since the demo server prints it as the reason for not starting.
TEST(DemoScript, RefusesABadLineNamingIt) {
    // Each row breaks one rule, in about the order the parser checks them. "\n2" shows that an
    // empty line is counted, 90000 is above the 86400 seconds of a day, and "2 vote 2" has its
    // minutes but no title.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"2 dance 3", "line 1: unknown action 'dance'"},
        {"\n2", "line 2: no action"},
        {"soon speak 2 on", "line 1: 'soon' is no time in seconds"},
        {"-1 speak 2 on", "line 1: '-1' is no time in seconds"},
        {"1.2.3 speak 2 on", "line 1: '1.2.3' is no time in seconds"},
        {"90000 stopvote", "line 1: '90000' is no time in seconds"},
        {"2 speak 0 on", "line 1: '0' is no member number (1 to 16)"},
        {"2 speak 17 on", "line 1: '17' is no member number (1 to 16)"},
        {"2 speak x on", "line 1: 'x' is no member number (1 to 16)"},
        {"2 leave", "line 1: '' is no member number (1 to 16)"},
        {"2 speak 2 loud", "line 1: 'loud' does not fit speak"},
        {"2 answer 2 maybe", "line 1: 'maybe' does not fit answer"},
        {"2 vote 0 Topic", "line 1: '0' does not fit vote"},
        {"2 rollcall 61", "line 1: '61' does not fit rollcall"},
        {"2 vote 2", "line 1: vote needs a text"},
        {"2 sign 3", "line 1: sign needs a text"},
        {"2 stopvote now", "line 1: 'now' after stopvote"},
        {"2 leave 3 4", "line 1: '4' after leave"},
        {"2 call", "line 1: call needs an account"},
        {"2 call amber now", "line 1: 'now' after call"},
        {"2 broadcast erin", "line 1: broadcast needs a text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<DemoStep> steps;
        std::string error;
        // EXPECT lets the remaining rows run after a failure; the trace above tells which row it
        // was.
        EXPECT_FALSE(ParseDemoScript(c.text, kMembers, &steps, &error));
        EXPECT_EQ(error, c.error);
    }
}

// Reads the real timetable from the source tree, so NUVRO_SOURCE_DIR must be set when the test
// runs. A step for a member above 16 fails here.
TEST(DemoScript, TheShippedScriptParsesForTheSampleMembers) {
    std::vector<DemoStep> steps;
    std::string error;
    ASSERT_TRUE(LoadDemoScript(std::string(getenv("NUVRO_SOURCE_DIR")) + "/tests/peers/demo/meeting-script.txt",
                               kMembers, &steps, &error))
        << error;
    // Checked separately, because a file of notes alone would also parse successfully.
    EXPECT_FALSE(steps.empty());
    std::vector<DemoStep> none;
    EXPECT_FALSE(LoadDemoScript("/nonexistent/meeting-script.txt", kMembers, &none, &error));
    // No line number here: the file could not be opened, so no line was parsed.
    EXPECT_EQ(error, "cannot read /nonexistent/meeting-script.txt");
}

}  // namespace
