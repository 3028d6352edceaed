/*
 * Checks the chat record's encoder and decoder against bytes laid out by hand. One test pins the
 * encoder's exact output, one feeds the decoder whole and malformed records, and the last sends
 * long texts through both in turn. Record builds its bytes without the encoder, so a mistake made
 * the same way in both directions would still show.
 */
#include "libs/parlix/ChatRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A record written byte by byte: version, kind, UTC seconds, n, text.
std::vector<uint8_t> Record(uint8_t version, uint8_t kind, uint32_t seconds, uint16_t n,
                            const std::string& text) {
    // The text starts after an eight-byte header. The caller gives n separately from the text, so
    // a row can claim a length that the bytes do not hold.
    std::vector<uint8_t> r(8 + text.size());
    r[0] = version;
    r[1] = kind;
    r[2] = seconds & 0xFF;
    r[3] = (seconds >> 8) & 0xFF;
    r[4] = (seconds >> 16) & 0xFF;
    r[5] = (seconds >> 24) & 0xFF;
    r[6] = n & 0xFF;
    r[7] = n >> 8;
    std::copy(text.begin(), text.end(), r.begin() + 8);
    return r;
}

TEST(ChatRecord, EncodesTheFieldsAtTheirOffsets) {
    // The four bytes of the time all differ, so a swapped order would show: the lowest, 0x04,
    // comes first.
    const auto r = EncodeChatRecord("hi", 0x01020304);
    const std::vector<uint8_t> want = {1, 1, 0x04, 0x03, 0x02, 0x01, 2, 0, 'h', 'i'};
    EXPECT_EQ(r, want);
}

TEST(ChatRecord, DecodesOnlyWellFormedRecords) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
        std::string text;
    };
    // Both records keep their n while the bytes change: here n is 2 with three bytes behind the
    // header, and in cut it is 3 with two. The length must match exactly, not just fit.
    std::vector<uint8_t> trailing = Record(1, 1, 7, 2, "ok");
    trailing.push_back(0);
    std::vector<uint8_t> cut = Record(1, 1, 7, 3, "abc");
    cut.pop_back();
    const std::string max(4000, 'x');
    const Row rows[] = {
        {"text", Record(1, 1, 7, 5, "hello"), true, "hello"},
        {"empty text", Record(1, 1, 7, 0, ""), true, ""},
        {"4000 bytes", Record(1, 1, 7, 4000, max), true, max},
        {"4001 bytes", Record(1, 1, 7, 4001, max + "x"), false, ""},
        {"version 2", Record(2, 1, 7, 2, "ok"), false, ""},
        {"version 0", Record(0, 1, 7, 2, "ok"), false, ""},
        {"kind 2", Record(1, 2, 7, 2, "ok"), false, ""},
        {"header only, n runs past", Record(1, 1, 7, 1, ""), false, ""},
        {"text cut short", cut, false, ""},
        {"trailing byte", trailing, false, ""},
        {"seven bytes", {1, 1, 7, 0, 0, 0, 0}, false, ""},
        {"markup stays text", Record(1, 1, 7, 8, "<b>x</b>"), true, "<b>x</b>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto m = DecodeChatRecord(row.bytes.data(), row.bytes.size());
        ASSERT_EQ(m.has_value(), row.accepted);
        if (m) {
            EXPECT_EQ(m->textUtf8, row.text);
            EXPECT_EQ(m->utcSeconds, 7u);
        }
    }
    // Eight is the size of a valid header with no text, so the length alone gives no reason to
    // refuse; the null pointer has to.
    EXPECT_FALSE(DecodeChatRecord(nullptr, 8).has_value());
}

TEST(ChatRecord, LongTextsAreCutOnACharacterBoundary) {
    const std::string han = "\xE4\xB8\xAD";  // one three-byte character
    struct Row {
        const char* name;
        std::string text;
        size_t sentBytes;
    };
    // With 3999 letters and a three-byte character the text has 4002 bytes. A cut at 4000 would
    // keep one byte of that character, so the whole character goes and 3999 remain. Stray
    // continuation bytes belong to no character, so there the cut stays at 4000.
    const Row rows[] = {
        {"exactly at the limit", std::string(4000, 'a'), 4000},
        {"one past", std::string(4001, 'a'), 4000},
        {"character across the limit", std::string(3999, 'a') + han, 3999},
        {"character ending at the limit", std::string(3997, 'a') + han + "b", 4000},
        {"short text kept whole", "a" + han, 4},
        {"four-byte character across the limit", std::string(3998, 'a') + "\xF0\x9F\x98\x80", 3998},
        {"stray continuation bytes cut at the limit", std::string(3999, 'a') + "\x80\x80", 4000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = EncodeChatRecord(row.text, 1);
        ASSERT_EQ(r.size(), 8 + row.sentBytes);
        // The length field must give the shortened size: 4000 is 0x0FA0, so r[6] is 0xA0 and r[7]
        // is 0x0F.
        EXPECT_EQ(r[6] | (r[7] << 8), static_cast<int>(row.sentBytes));
        const auto m = DecodeChatRecord(r.data(), r.size());
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->textUtf8, row.text.substr(0, row.sentBytes));
    }
}

}  // namespace
