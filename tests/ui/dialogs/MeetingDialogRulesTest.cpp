// The plain rules of the meeting dialogs: role gates, the rotation interval and the
// countdowns of votes and roll-calls, stepped directly.
#include "ui/dialogs/MeetingDialogRules.h"

#include <climits>

#include "platform/CodePage.h"

#include <gtest/gtest.h>

// Seconds are limited to 5 to 60 and given back in milliseconds. The INT_MAX row needs the limit
// applied before the multiplication by 1000, which would otherwise overflow an int.
TEST(MeetingDialogRules, RotationIntervalIsClampedToFiveToSixtySeconds) {
    const struct {
        int seconds;
        int32_t ms;
    } rows[] = {{2, 5000}, {5, 5000}, {10, 10000}, {60, 60000}, {100, 60000}, {-3, 5000}, {INT_MAX, 60000}};
    for (const auto& row : rows) {
        EXPECT_EQ(MemberRotationIntervalMs(row.seconds), row.ms) << row.seconds;
    }
}

// Role 3 may use everything and role 4 all but the meeting boxes. Roles 5 and 0 have only the
// local boxes, which are enabled for every role listed.
TEST(MeetingDialogRules, RoleTablesOfTheManagers) {
    const struct {
        int role;
        bool lead, voice, meeting;
    } rows[] = {{3, true, true, true}, {4, true, true, false}, {5, false, false, false}, {0, false, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.role);
        EXPECT_EQ(MeetingRoleMayLead(row.role), row.lead);
        const tag_AUDIO_MANAGER_ENABLES e = AudioManagerEnables(row.role);
        EXPECT_TRUE(e.localBoxes);
        EXPECT_EQ(e.voiceSwitching, row.voice);
        EXPECT_EQ(e.meetingBoxes, row.meeting);
    }
}

// While now lies between start and end, the result is end - now: 1310 - 1100 = 210. Outside that
// span the clocks do not agree, so the whole span is used. An end before the start gives 0. Long
// spans are capped at INT32_MAX; cut to 32 bits, the last row would give 7.
TEST(MeetingDialogRules, SecondsToRunOfPeerTimesStayInRange) {
    const struct {
        uint64_t start, end, now;
        int32_t seconds;
    } rows[] = {
        {1000, 1310, 1000, 310},              // at the start
        {1000, 1310, 1100, 210},              // within
        {1000, 1310, 1310, 0},                // at the end
        {1000, 1310, 5000, 310},              // end already passed: the whole span
        {1000, 1310, 10, 310},                // clock behind the start
        {1000, 1000, 1000, 0},                // span 0
        {2000, 1000, 1500, 0},                // end before start
        {0, UINT64_MAX, 5, INT32_MAX},        // beyond an int
        {0, (1ULL << 32) + 7, 1ULL << 40, INT32_MAX},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MeetingSecondsToRun(row.start, row.end, row.now), row.seconds)
            << row.start << ".." << row.end << " at " << row.now;
    }
}

// Tick counts one second and returns what is left: 310 - 1 = 309 seconds, shown as 05:09. Zero is
// reached at tick 310. The loop runs on to 400, and endedAt keeps only the first tick at or below
// zero.
TEST(MeetingDialogRules, FiveMinuteCountdownTitlesAndEndsAtTick310) {
    tag_MEETING_COUNTDOWN c;
    c.total = 5 * 60 + 10;
    EXPECT_EQ(CountdownTitle("vote_title", c.Tick()), "vote_title<05:09>");
    int endedAt = 0;
    for (int tick = 2; tick <= 400; ++tick) {
        if (c.Tick() <= 0 && endedAt == 0) {
            endedAt = tick;
        }
    }
    EXPECT_EQ(endedAt, 310);
    tag_MEETING_COUNTDOWN half{30 * 60 + 10, 0};
    EXPECT_EQ(CountdownTitle("register_title", half.Tick()), "register_title<30:09>");
}

// The limit of 249 counts characters, not bytes. In a double-byte code page each wide character
// takes two bytes, so a cut at byte 249 would split one. Converted back to UTF-8, each takes three
// bytes, hence 249 * 3.
TEST(MeetingDialogRules, TopicsKeepTheirFirstCharactersWhole) {
    EXPECT_EQ(FirstAnsiChars(std::string(300, 'x'), 249), std::string(249, 'x'));
    EXPECT_EQ(FirstAnsiChars("short", 249), "short");
    std::string wide;
    for (int i = 0; i < 300; ++i) {
        wide += "中";
    }
    const std::string cut = FirstAnsiChars(Utf8ToAnsiString(wide), 249);
    EXPECT_EQ(AnsiToUtf8String(cut), wide.substr(0, 249 * 3));
}

// 0 counts as oppose and 1 as agree. Other codes count as abstain, unknown ones included: 2, 7 and
// -1 make three.
TEST(MeetingDialogRules, AnswerCodesCountAsTheyAreMeant) {
    tag_VOTE_TALLY t;
    for (int answer : {0, 1, 1, 2, 7, -1}) {
        t.Count(answer);
    }
    EXPECT_EQ(t.oppose, 1);
    EXPECT_EQ(t.agree, 2);
    EXPECT_EQ(t.abstain, 3);
}
