// The event report's rules: the server's event-type list read from hand-written payloads,
// the picture path, and the 416-byte job read back at its fields' offsets.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/layers/CNUVROMonitor.h"
#include "platform/CodePage.h"
#include "ui/dialogs/ChannelEventReport.h"

namespace {

// Builds byte payloads and event inputs by hand and checks what ParseEventTypes,
// ChannelEventPicturePath and BuildChannelEventJob make of them. Put32 writes a number low byte
// first and PutEntry adds an id, a length byte and the name, so a payload is a count followed by
// such entries. The parse cases run as one parameterized test that compares the ids that survive.
// The job tests copy the finished struct into JobBytes and read it by offset, which catches a
// moved field that access by name would hide.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The length byte n is given apart from the name, so a case can announce more bytes than it
// supplies.
void PutEntry(std::vector<uint8_t>& b, uint32_t id, uint8_t n, const std::string& name) {
    Put32(b, id);
    b.push_back(n);
    b.insert(b.end(), name.begin(), name.end());
}

struct ParseCase {
    const char* name;
    std::vector<uint8_t> payload;
    std::vector<uint32_t> ids;
};
// Found by gtest through the argument's type; a failure then prints the case's name instead of a
// dump of the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

std::vector<ParseCase> ParseCases() {
    std::vector<ParseCase> cases;
    {
        std::vector<uint8_t> b;
        Put32(b, 2);
        PutEntry(b, 7, 4, "abcd");
        // The entry announces 200 bytes and brings 10. Parsing stops there, but the entry read
        // before it is kept.
        PutEntry(b, 8, 200, std::string(10, 'x'));
        cases.push_back({"SecondEntryAnnouncesTooMuch", b, {7}});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 1);
        // 127 is the longest name accepted. The payload is 4 + 4 + 1 + 127 = 136 bytes, so the
        // name's last byte is also the payload's last, which catches an end check that is off by
        // one.
        PutEntry(b, 9, 127, std::string(127, 'n'));
        cases.push_back({"LongestNameEndsAtTheEnd", b, {9}});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 1);
        // All 128 bytes are present, so the refusal comes from the limit and not from a short
        // payload.
        PutEntry(b, 9, 128, std::string(128, 'n'));
        cases.push_back({"NameOverTheLimit", b, {}});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 1);
        PutEntry(b, 9, 5, "abcd");  // one name byte short
        cases.push_back({"NameRunsPastTheEnd", b, {}});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 3);
        cases.push_back({"OnlyTheCount", b, {}});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 0);
        PutEntry(b, 7, 4, "abcd");
        cases.push_back({"CountZero", b, {}});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 2);
        PutEntry(b, 7, 4, "abcd");
        // Three bytes of a four-byte id: the count promises a second entry, but the id must not be
        // read past the end.
        b.insert(b.end(), {0x08, 0x00, 0x00});
        cases.push_back({"CutId", b, {7}});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 1);
        PutEntry(b, 7, 1, "a");
        PutEntry(b, 8, 1, "b");
        cases.push_back({"CountBoundsTheEntries", b, {7}});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 2);
        // A zero length is a valid entry and must not end the loop; the id above the signed range
        // must come back unchanged.
        PutEntry(b, 0xFFFFFFFE, 0, "");
        PutEntry(b, 3, 2, "ab");
        cases.push_back({"EmptyNameAndHighId", b, {0xFFFFFFFE, 3}});
    }
    return cases;
}

class EventTypeParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(EventTypeParseTest, ReadsWholeEntriesOnly) {
    const ParseCase& c = GetParam();
    const std::vector<tag_EVENT_TYPE> types = ParseEventTypes(c.payload.data(), c.payload.size());
    std::vector<uint32_t> ids;
    for (const tag_EVENT_TYPE& t : types) ids.push_back(t.id);
    EXPECT_EQ(ids, c.ids);
}

// gtest builds the test names from these strings, so each case name must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Payloads, EventTypeParseTest, ::testing::ValuesIn(ParseCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventTypeParse, NamesArriveInTheLocalCodePage) {
    std::vector<uint8_t> b;
    Put32(b, 2);
    PutEntry(b, 7, 4, "abcd");
    const std::string fire = "火警";  // UTF-8, six bytes
    // The length byte counts UTF-8 bytes as sent, 6 here; after conversion the name takes two
    // bytes per character, hence the 4 expected below.
    PutEntry(b, 11, static_cast<uint8_t>(fire.size()), fire);
    const std::vector<tag_EVENT_TYPE> types = ParseEventTypes(b.data(), b.size());
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].nameAnsi, "abcd");
    EXPECT_EQ(types[1].nameAnsi, Utf8ToAnsiString(fire));
    EXPECT_EQ(types[1].nameAnsi.size(), 4u);
    // A null pointer gives an empty list even with a nonzero size.
    EXPECT_TRUE(ParseEventTypes(nullptr, 20).empty());
}

struct PathCase {
    const char* in;
    const char* out;
};

// The last dot of the file name decides. The dot in ".local" belongs to a folder, so "snapshot"
// stays without an extension; a trailing dot counts as an empty extension and gets "jpg".
TEST(ChannelEventPicture, OnlyTheFileNamesExtensionBecomesJpg) {
    const PathCase cases[] = {
        {"/home/op/.local/share/nuvro/capture_bmp/channel_3_20261224.bmp",
         "/home/op/.local/share/nuvro/capture_bmp/channel_3_20261224.jpg"},
        {"/home/op/.local/share/nuvro/capture_bmp/snapshot", "/home/op/.local/share/nuvro/capture_bmp/snapshot"},
        {"a.tar.bmp", "a.tar.jpg"},
        {"shot.", "shot.jpg"},
        {"shot", "shot"},
        {"", ""},
    };
    for (const PathCase& c : cases) EXPECT_EQ(ChannelEventPicturePath(c.in), c.out) << c.in;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The job's bytes, read at the offsets of the record table.
struct JobBytes {
    explicit JobBytes(const tag_JPG_UPLOAD_JOB& job) { std::memcpy(b, &job, sizeof(b)); }
    // The top byte is widened to unsigned first, since shifting a value of 0x80 or more by 24
    // would not fit a signed int.
    uint32_t U32(size_t at) const { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
    // Stops at the NUL or at the field's size, so an unterminated field can't read on into the
    // next one.
    std::string Text(size_t at, size_t size) const {
        const char* p = reinterpret_cast<const char*>(b + at);
        return std::string(p, strnlen(p, size));
    }
    uint8_t b[416];
};

TEST(ChannelEventJob, FieldsAtTheirOffsetsAndTextsCutOnWholeCharacters) {
    const std::string fire = "火";  // two bytes in GBK, three in UTF-8
    tag_CHANNEL_EVENT_INPUT in;
    // Four different bytes, so a swapped byte order would show.
    in.userId = 0x01020304;
    in.sourceId = 17;
    in.eventType = 7;
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 24;
    when.tm_hour = 21;
    when.tm_min = 5;
    when.tm_sec = 9;
    // Lets mktime decide on daylight saving, so the local hour read back is 21 in whichever time
    // zone the test runs.
    when.tm_isdst = -1;
    in.eventTime = static_cast<int64_t>(mktime(&when));
    in.uploadTime = in.eventTime + 3600;
    // 63 characters are 126 bytes here and pass the ANSI limit uncut, but need 189 bytes in UTF-8;
    // the second cut, after conversion, is the one tested.
    in.locationAnsi = Utf8ToAnsiString(Repeat(fire, 63));
    ASSERT_EQ(in.locationAnsi.size(), 126u);
    in.descriptionAnsi = std::string(200, 'd');
    in.picturePath = "/data/capture_bmp/channel_17.jpg";
    tag_JPG_UPLOAD_JOB job;
    ASSERT_TRUE(BuildChannelEventJob(in, &job));
    const JobBytes j(job);
    EXPECT_EQ(j.U32(0), 0x01020304u);
    EXPECT_EQ(j.U32(4), 17u);
    EXPECT_EQ(j.U32(8), 7u);
    // EventTime at 12: u16 year, month, day, hour, minute, second, weekday.
    EXPECT_EQ(j.b[12] | j.b[13] << 8, 2026);
    EXPECT_EQ(j.b[14], 12);
    EXPECT_EQ(j.b[15], 24);
    EXPECT_EQ(j.b[16], 21);
    EXPECT_EQ(j.b[17], 5);
    EXPECT_EQ(j.b[18], 9);
    EXPECT_EQ(j.b[19], 4);  // a Thursday
    // The upload time starts at 20 with its hour at +4; it was set 3600 seconds later, so 21
    // becomes 22.
    EXPECT_EQ(j.b[20 + 4], 22);
    // 63 characters of 3 UTF-8 bytes do not fit in 127: 42 do, and the NUL.
    EXPECT_EQ(j.Text(28, 128), Repeat(fire, 42));
    EXPECT_EQ(j.b[28 + 126], 0);
    EXPECT_EQ(j.Text(156, 128), std::string(126, 'd'));
    EXPECT_EQ(j.Text(284, 128), in.picturePath);
    // The rest of the job must be zero, so no leftover memory goes out with it.
    for (size_t at = 284 + in.picturePath.size(); at < 416; ++at) ASSERT_EQ(j.b[at], 0) << at;
}

// Two cuts follow each other. The ANSI limit is 126, and a 63rd whole character would make 127, so
// 1 + 62 × 2 = 125 bytes remain. In UTF-8 the text is cut again to 1 + 42 × 3 = 127 bytes, which
// just leaves room for the NUL.
TEST(ChannelEventJob, LocationOverTheLimitIsCutBeforeConversion) {
    tag_CHANNEL_EVENT_INPUT in;
    in.picturePath = "p.jpg";
    // 'a' then 64 characters: 129 ANSI bytes, cut to 'a' and 62 whole characters.
    in.locationAnsi = "a" + Utf8ToAnsiString(Repeat("火", 64));
    EXPECT_EQ(MonitorCutAnsi(in.locationAnsi, CHANNEL_EVENT_TEXT_MAX).size(), 125u);
    tag_JPG_UPLOAD_JOB job;
    ASSERT_TRUE(BuildChannelEventJob(in, &job));
    EXPECT_EQ(std::string(job.Location), "a" + Repeat("火", 42));
    EXPECT_EQ(job.EventType, CHANNEL_EVENT_NO_TYPE);
}

// A path of 127 characters fits with its NUL and one of 128 is refused, not cut, since a shortened
// path would name another file.
TEST(ChannelEventJob, RefusesAPathThatDoesNotFitItsField) {
    tag_CHANNEL_EVENT_INPUT in;
    tag_JPG_UPLOAD_JOB job;
    in.picturePath = "";
    EXPECT_FALSE(BuildChannelEventJob(in, &job));
    in.picturePath = "/" + std::string(126, 'p');
    EXPECT_TRUE(BuildChannelEventJob(in, &job));
    in.picturePath += "p";
    in.userId = 5;
    EXPECT_FALSE(BuildChannelEventJob(in, &job));
    // The earlier successful build left UserID at 0; a 5 here would mean that the refused build
    // had written to the job.
    EXPECT_EQ(job.UserID, 0u);
}

}  // namespace
