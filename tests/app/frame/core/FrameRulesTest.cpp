// The frame's plain rules: the title line, the load colours, the memory facts and the
// broadcast message table with its due rule, over fixtures written byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/frame/core/BroadcastFixture.h"
#include "app/frame/core/BroadcastSchedule.h"
#include "app/frame/core/MainTitle.h"
#include "framework/runtime/ZRTimeUtil.h"
#include "platform/CodePage.h"

namespace {

// Fixed words keep the expected lines independent of the language files. The screen word starts
// with a space because it follows the number directly, as in "3 screen".
tag_MAIN_TITLE_TEXTS Texts() {
    tag_MAIN_TITLE_TEXTS t;
    t.talking = "talking";
    t.screenMain = "main screen";
    t.screenIndex = " screen";
    t.mute = "mute";
    t.offline = "offline";
    t.loging = "logging in";
    return t;
}

// In these rows busy is 0 for idle, 1 for a call and 2 for a meeting; link is 0 for offline, 1 for
// logging in and 2 for no mark at all. Screens count from 0 here and from 1 in the text.
struct TitleCase {
    const char* name;
    int busy;
    int focused;
    int meetingScreen;
    bool muted;
    bool recording;
    int link;
    const char* text;
    COLORREF colour;
};

// The last row shows the order of the parts. Busy state 2 takes the meeting's name, "room";
// focused screen 2 is not meeting screen 0, so its number is shown as "<3 screen>"; then come
// mute, recording and link, in that order. Muting alone turns the colour red, and only in the
// meeting rows: the idle row with the mute flag set stays yellow and unmarked.
TEST(MainTitleTest, LineFollowsCallMeetingScreenMuteRecordingAndLink) {
    const TitleCase cases[] = {
        {"idle, focused screen 3", 0, 2, 0, false, false, 2, "XELT<3 screen>", MAIN_TITLE_YELLOW},
        {"idle ignores the mute mark", 0, 0, 0, true, false, 2, "XELT<1 screen>", MAIN_TITLE_YELLOW},
        {"in a call", 1, 3, 0, false, false, 2, "XELT<talking>", MAIN_TITLE_YELLOW},
        {"meeting screen focused", 2, 1, 1, false, false, 2, "room<main screen>", MAIN_TITLE_YELLOW},
        {"other screen focused", 2, 0, 1, false, false, 2, "room<1 screen>", MAIN_TITLE_YELLOW},
        {"muted member is red", 2, 1, 1, true, false, 2, "room<main screen><mute>", MAIN_TITLE_MUTED_RED},
        {"recording", 0, 0, 0, false, true, 2, "XELT<1 screen><REC>", MAIN_TITLE_YELLOW},
        {"offline", 0, 0, 0, false, false, 0, "XELT<1 screen><offline>", MAIN_TITLE_YELLOW},
        {"logging in, recording", 0, 1, 0, false, true, 1, "XELT<2 screen><REC><logging in>", MAIN_TITLE_YELLOW},
        {"muted, recording, offline", 2, 2, 0, true, true, 0, "room<3 screen><mute><REC><offline>",
         MAIN_TITLE_MUTED_RED},
    };
    for (const TitleCase& c : cases) {
        tag_MAIN_TITLE_STATE s;
        s.systemName = "XELT";
        s.meetingName = "room";
        s.busyState = c.busy;
        s.focusedScreen = c.focused;
        s.meetingScreen = c.meetingScreen;
        s.muted = c.muted;
        s.recording = c.recording;
        s.linkState = c.link;
        const tag_MAIN_TITLE_LINE line = BuildMainTitle(s, Texts());
        EXPECT_EQ(line.text, c.text) << c.name;
        EXPECT_EQ(line.colour, c.colour) << c.name;
    }
}

// Roles 2 and 7 lie just outside the range and give no key. A null role makes the user line the
// bare name, without empty brackets.
TEST(MainTitleTest, UserLineCarriesTheRoleOfRolesThreeToSix) {
    EXPECT_EQ(MeetingRoleTextKey(2), nullptr);
    EXPECT_STREQ(MeetingRoleTextKey(3), "meeting_user_type_controller");
    EXPECT_STREQ(MeetingRoleTextKey(4), "meeting_user_type_host");
    EXPECT_STREQ(MeetingRoleTextKey(5), "meeting_user_type_attendee");
    EXPECT_STREQ(MeetingRoleTextKey(6), "meeting_user_type_auditor");
    EXPECT_EQ(MeetingRoleTextKey(7), nullptr);
    EXPECT_EQ(BuildMainUserLine("op", nullptr), "op");
    EXPECT_EQ(BuildMainUserLine("op", "host"), "op<host>");
}

TEST(StatusLoadTest, ColourChangesAtFiftyAndEighty) {
    // A COLORREF holds its bytes as blue, green, red from the top, so 0x00FFFF is yellow and
    // 0x0000FF is red, the reverse of the usual RGB notation.
    const struct {
        int percent;
        COLORREF colour;
    } cases[] = {{0, 0x00FF00}, {49, 0x00FF00}, {50, 0x00FFFF}, {79, 0x00FFFF}, {80, 0x0000FF}, {100, 0x0000FF}};
    for (const auto& c : cases) {
        EXPECT_EQ(StatusLoadColour(c.percent), c.colour) << c.percent;
    }
}

// The load is what is not available as a share of the total: (8000 - 2000) / 8000 is 75 percent.
// MemFree is in the text as a decoy, as using its 100 kB would give about 98. The text counts in
// kB and the results are in bytes, hence the factor of 1024.
TEST(StatusLoadTest, MemoryLoadIsUsedShareOfTheTotal) {
    uint64_t total = 0, available = 0;
    ASSERT_TRUE(ParseMemInfo("MemTotal:       8000 kB\nMemFree:  100 kB\nMemAvailable:   2000 kB\n", &total,
                             &available));
    EXPECT_EQ(total, 8000u * 1024);
    EXPECT_EQ(available, 2000u * 1024);
    EXPECT_EQ(MemoryLoadPercent(total, available), 75);
    // Both the total and the available line are needed; with one missing the parse fails.
    EXPECT_FALSE(ParseMemInfo("MemTotal: 8000 kB\n", &total, &available));
    // A total of zero must not be divided by, and more available than there is in total counts as
    // no load instead of a negative one.
    EXPECT_EQ(MemoryLoadPercent(0, 0), 0);
    EXPECT_EQ(MemoryLoadPercent(100, 200), 0);
    // This reads the machine the test runs on, so only the range can be checked.
    const int load = ReadMemoryLoad();
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
}

// ---- broadcast table fixtures, written at explicit offsets ----

using broadcastfixture::kRecord;
using broadcastfixture::Rec;
using broadcastfixture::Table;

struct ParseCase {
    const char* name;
    std::vector<uint8_t> payload;
    BROADCAST_PARSE_RESULT result;
    int count;  // after the call (the old table has 1 entry)
};

// The count in the head is an upper limit, and the bytes present decide how many records are
// taken. A head cut short leaves the old table alone, while a count of 0 or 100 empties it; 99 is
// still accepted.
TEST(BroadcastTableTest, CountAndWholeRecordsDecideWhatIsTaken) {
    std::vector<Rec> ninetyNine(99, Rec{"m"});
    // The head claims two records, but the payload is 4 + 276 + 138 = 418 bytes. After the head
    // 414 are left, which hold one whole record.
    std::vector<uint8_t> oneAndHalf = Table(2, {Rec{"a"}}, kRecord / 2);
    const ParseCase cases[] = {
        {"three bytes keep the old table", {1, 0, 0}, BROADCAST_PARSE_IGNORED, 1},
        {"count 0 clears", Table(0, {Rec{"a"}}), BROADCAST_PARSE_CLEARED, 0},
        {"count 100 clears", Table(100, std::vector<Rec>(100, Rec{"a"})), BROADCAST_PARSE_CLEARED, 0},
        {"one and a half records give one", oneAndHalf, BROADCAST_PARSE_LOADED, 1},
        {"count 2 with one byte short of the second", Table(2, {Rec{"a"}}, kRecord - 1), BROADCAST_PARSE_LOADED, 1},
        {"99 whole records", Table(99, ninetyNine), BROADCAST_PARSE_LOADED, 99},
        {"count above the records there", Table(5, {Rec{"a"}, Rec{"b"}}), BROADCAST_PARSE_LOADED, 2},
        {"head only", Table(3, {}), BROADCAST_PARSE_LOADED, 0},
    };
    for (const ParseCase& c : cases) {
        // Each case starts with a table of one entry, so that keeping, clearing and replacing it
        // can be told apart.
        auto table = std::make_unique<tag_CMS_BROADCAST_MESSAGE[]>(1);
        int count = 1;
        // The payload is copied to a buffer of its exact size, so a read past it is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.payload.size()]);
        memcpy(exact.get(), c.payload.data(), c.payload.size());
        EXPECT_EQ(ParseBroadcastMessages(exact.get(), static_cast<int32_t>(c.payload.size()), &table, &count),
                  c.result)
            << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        // Only clearing leaves no table. The head-only payload counts as loaded and gives a table
        // with no entries.
        EXPECT_EQ(table != nullptr, c.result != BROADCAST_PARSE_CLEARED) << c.name;
    }
}

TEST(BroadcastTableTest, RecordFieldsAndTextsAreTakenAndTheTextStaysInItsField) {
    std::string full(255, 'x');  // fills the field, no terminator
    std::vector<uint8_t> p = Table(3, {Rec{full}, Rec{"\xE4\xB8\xAD\xE6\x96\x87", 0, 1000, 2000}, Rec{""}});
    std::unique_ptr<tag_CMS_BROADCAST_MESSAGE[]> table;
    int count = 0;
    ASSERT_EQ(ParseBroadcastMessages(p.data(), static_cast<int32_t>(p.size()), &table, &count), BROADCAST_PARSE_LOADED);
    ASSERT_EQ(count, 3);
    // The fixture numbers its records from 1, so the values also show that the order was kept.
    EXPECT_EQ(table[0].Value, 1u);
    EXPECT_EQ(table[0].Enabled, 1);
    // A text that fills all 255 bytes is cut to 254, which leaves room for the terminator. strnlen
    // keeps the check itself inside the field if the terminator were missing.
    EXPECT_EQ(strnlen(table[0].Text, sizeof(table[0].Text)), 254u);
    EXPECT_EQ(table[1].Value, 2u);
    EXPECT_EQ(table[1].Enabled, 0);
    // The fixture writes local time and this turns it back into seconds, so the result doesn't
    // depend on the time zone of the machine.
    EXPECT_EQ(DateTimeToTime64(&table[1].Start), 1000);
    EXPECT_EQ(DateTimeToTime64(&table[1].End), 2000);
    // The text arrives as UTF-8 and is stored in the ANSI code page, so the expected value goes
    // through the same conversion.
    EXPECT_EQ(std::string(table[1].Text), Utf8ToAnsiString("\xE4\xB8\xAD\xE6\x96\x87"));
    EXPECT_EQ(table[2].Text[0], 0);
}

// Both limits are inclusive and a time of 0 means no limit. In the "end passed" row the first
// message ended one second ago and is skipped; the second runs from now - 10 to now + 10 and is
// taken, giving index 1. When several are due, the first in the table wins.
TEST(BroadcastScheduleTest, FirstEnabledMessageInsideItsTimesIsDue) {
    const int64_t now = 1800000000;
    struct Case {
        const char* name;
        std::vector<Rec> recs;
        int due;  // index, -1 none
    } cases[] = {
        {"both times unset", {Rec{"a"}}, 0},
        {"disabled is skipped", {Rec{"a", 0}, Rec{"b"}}, 1},
        {"enabled must be exactly 1", {Rec{"a", 2}}, -1},
        {"start in the future", {Rec{"a", 1, now + 5}}, -1},
        {"start now", {Rec{"a", 1, now}}, 0},
        {"end now", {Rec{"a", 1, 0, now}}, 0},
        {"end passed", {Rec{"a", 1, 0, now - 1}, Rec{"b", 1, now - 10, now + 10}}, 1},
        {"first match wins", {Rec{"a", 1, now - 10}, Rec{"b"}}, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> p = Table(static_cast<uint32_t>(c.recs.size()), c.recs);
        std::unique_ptr<tag_CMS_BROADCAST_MESSAGE[]> table;
        int count = 0;
        ASSERT_EQ(ParseBroadcastMessages(p.data(), static_cast<int32_t>(p.size()), &table, &count),
                  BROADCAST_PARSE_LOADED);
        const tag_CMS_BROADCAST_MESSAGE* due = FindDueBroadcastMessage(table.get(), count, now);
        if (c.due < 0) {
            EXPECT_EQ(due, nullptr) << c.name;
        } else {
            // The result points into the table itself, so it is good only as long as that table
            // lives.
            EXPECT_EQ(due, &table[c.due]) << c.name;
        }
    }
    // A null table is accepted even with a count above zero.
    EXPECT_EQ(FindDueBroadcastMessage(nullptr, 3, now), nullptr);
}

// The end second still belongs to the message, so it expires one second later, in step with the
// due rule. The second message has no end and stays unexpired however far the clock moves.
TEST(BroadcastScheduleTest, ExpiresOnlyAfterASetEnd) {
    const int64_t now = 1800000000;
    std::vector<uint8_t> p = Table(2, {Rec{"a", 1, 0, now}, Rec{"b"}});
    std::unique_ptr<tag_CMS_BROADCAST_MESSAGE[]> table;
    int count = 0;
    ASSERT_EQ(ParseBroadcastMessages(p.data(), static_cast<int32_t>(p.size()), &table, &count), BROADCAST_PARSE_LOADED);
    EXPECT_FALSE(IsBroadcastMessageExpired(table[0], now));
    EXPECT_TRUE(IsBroadcastMessageExpired(table[0], now + 1));
    EXPECT_FALSE(IsBroadcastMessageExpired(table[1], now + 1000000));
}

}  // namespace
