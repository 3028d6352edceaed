/*
 * Converts between 64-bit Unix times, packed local date records and text, and checks the results
 * under fixed time zones. The fixture switches the zone of the whole process, so each conversion
 * test sets its zone before converting, and the teardown removes it again. A last plain test
 * covers stream ids, which need no zone.
 */
#include "framework/runtime/ZRTimeUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include "framework/runtime/ZRIdUtil.h"

namespace {

class ZRTimeUtilTest : public ::testing::Test {
protected:
    // The C library reads TZ through tzset, so changing the variable and calling it belong
    // together.
    void SetZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

TEST_F(ZRTimeUtilTest, PacksAndFormatsLocalTime) {
    // POSIX zone strings count westward: CST-8 is eight hours ahead of UTC, which turns 23:06:40
    // into 07:06:40 on the next day.
    const struct {
        const char* tz;
        int64_t time;
        tag_DATE_TIME want;
        const char* text;
    } cases[] = {
        // 2019-03-07 23:06:40 UTC, a Thursday; the next morning, a Friday, in UTC+8.
        {"CST-8", 1552000000, {2019, 3, 8, 7, 6, 40, 5}, "2019-03-08 07:06:40"},
        {"UTC0", 1552000000, {2019, 3, 7, 23, 6, 40, 4}, "2019-03-07 23:06:40"},
        // Daylight saving: noon in New York in July is 16:00 UTC, in January 17:00 UTC.
        {"EST5EDT,M3.2.0,M11.1.0", 1561996800, {2019, 7, 1, 12, 0, 0, 1}, "2019-07-01 12:00:00"},
        {"EST5EDT,M3.2.0,M11.1.0", 1547571600, {2019, 1, 15, 12, 0, 0, 2}, "2019-01-15 12:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetZone(c.tz);
        tag_DATE_TIME dt;
        ASSERT_TRUE(Time64ToDateTime(&dt, c.time));
        EXPECT_EQ(memcmp(&dt, &c.want, sizeof dt), 0);
        char text[32];
        ASSERT_TRUE(FormatDateTime(text, sizeof text, c.time));
        EXPECT_STREQ(text, c.text);
        tag_DATE_TIME wrongWeekday = c.want;
        wrongWeekday.weekday = 6;  // ignored
        EXPECT_EQ(DateTimeToTime64(&wrongWeekday), c.time);
    }
}

TEST_F(ZRTimeUtilTest, RecordLayoutIsByteExact) {
    SetZone("UTC0");
    tag_DATE_TIME dt;
    ASSERT_TRUE(Time64ToDateTime(&dt, 1552000000));
    // The year takes two bytes, low byte first: 0xE3 + 0x07 * 256 = 227 + 1792 = 2019. The other
    // fields take one byte each.
    const uint8_t want[8] = {0xE3, 0x07, 3, 7, 23, 6, 40, 4};  // 2019 = 0x07E3
    EXPECT_EQ(memcmp(&dt, want, 8), 0);
}

TEST_F(ZRTimeUtilTest, ZeroMeansNow) {
    SetZone("CST-8");
    tag_DATE_TIME dt;
    int64_t before = time(nullptr);
    ASSERT_TRUE(Time64ToDateTime(&dt, 0));
    int64_t back = DateTimeToTime64(&dt);
    int64_t after = time(nullptr);
    // The clock may tick during the calls, so the round trip is held between two readings rather
    // than compared with one.
    EXPECT_GE(back, before);
    EXPECT_LE(back, after);
    char text[32];
    ASSERT_TRUE(FormatDateTime(text, sizeof text, 0));
    EXPECT_EQ(strlen(text), 19u);
}

TEST_F(ZRTimeUtilTest, UnconvertibleInputGivesFalseOrZero) {
    SetZone("UTC0");
    tag_DATE_TIME dt;
    // So many seconds give a year far beyond the int that struct tm keeps it in.
    EXPECT_FALSE(Time64ToDateTime(&dt, INT64_MAX));
    // Filled beforehand, so the empty string below shows that the failing call cleared the buffer.
    char text[32] = "old";
    EXPECT_FALSE(FormatDateTime(text, sizeof text, INT64_MAX));
    EXPECT_STREQ(text, "");
    char small[11];
    ASSERT_TRUE(FormatDateTime(small, sizeof small, 1552000000));
    EXPECT_STREQ(small, "2019-03-07") << "cut to the buffer";

    EXPECT_EQ(DateTimeToTime64(nullptr), 0);
    // mktime alone would roll month 13 over into January 2020; a result of 0 means such fields are
    // refused, not normalised.
    const tag_DATE_TIME bad[] = {
        {0, 0, 0, 0, 0, 0, 0},        // unset
        {2019, 13, 1, 0, 0, 0, 0},
        {2019, 1, 32, 0, 0, 0, 0},
        {2019, 1, 1, 24, 0, 0, 0},
        {2019, 1, 1, 0, 60, 0, 0},
    };
    for (const tag_DATE_TIME& b : bad) EXPECT_EQ(DateTimeToTime64(&b), 0);
}

TEST(ZRIdUtil, StreamIdsOfTheMeetingLayer) {
    // The three expected values fit first * 10 + second + 1, as in 12 * 10 + 0 + 1 = 121.
    EXPECT_EQ(MakeStreamID(12, 0), 121u);
    EXPECT_EQ(MakeStreamID(12, 1), 122u);
    EXPECT_EQ(MakeStreamID(0, 0), 1u);
}

}  // namespace
