/*
 * Checks the two formats the settings tool exchanges with its caller: the command-line argument of
 * four fields, and the 16-byte record of four 32-bit values. The argument test runs a table of
 * accepted and refused strings. The record tests compare the encoder and the reassembling buffer
 * with bytes written independently by RecordBytes.
 */
#include "libs/tunora/ToolArgument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "libs/tunora/record/SettingToolRecord.h"

namespace {

struct ArgumentCase {
    const char* text;
    bool ok;
    // The defaults let refused rows leave the expected fields out; they are not compared for those
    // rows.
    int mode = 0;
    uint32_t page = 0;
    uint32_t preview = 0;
    int channel = 0;
};

TEST(ToolArgument, AcceptsOnlyFourDecimalFieldsEachEndedBySemicolon) {
    const ArgumentCase cases[] = {
        {"0;12345;678;0;", true, 0, 12345, 678, 0},
        {"1;4194310;4194310;3;", true, 1, 4194310, 4194310, 3},
        {"0;4294967295;0;99;", true, 0, 4294967295u, 0, 99},
        {"0;4294967296;0;0;", false},  // window id past 32 bits
        {"2;1;1;0;", false},           // no such mode
        {"0;1;1;100;", false},         // channel out of range
        {"0;1;1;0", false},            // last ';' missing
        {"0;1;1;0;;", false},          // trailing text
        {"0;1;1;", false},
        {"0;-1;1;0;", false},
        {"0; 1;1;0;", false},
        {"\"0;1;1;0;\"", false},  // a Windows command line's quotes are not part of it
        {"", false},
        {"0;1;1;0;$(id)", false},
    };
    for (const ArgumentCase& c : cases) {
        tag_TOOL_ARGUMENT a;
        // A value no row expects, so an accepted row of mode 0 passes only if the parser really
        // wrote the field.
        a.nMode = -7;
        ASSERT_EQ(ParseToolArgument(c.text, &a), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(a.nMode, c.mode) << c.text;
        EXPECT_EQ(a.dwPage, c.page) << c.text;
        EXPECT_EQ(a.dwPreview, c.preview) << c.text;
        EXPECT_EQ(a.nChannel, c.channel) << c.text;
    }
}

// A record as the other side writes it, byte by byte.
std::vector<uint8_t> RecordBytes(uint32_t window, uint32_t message, uint32_t w, uint32_t l) {
    std::vector<uint8_t> b(16);
    const uint32_t fields[] = {window, message, w, l};
    for (int f = 0; f < 4; ++f) {
        // Lowest byte first: 1912 is 0x0778, so message 1912 becomes 0x78, 0x07, 0, 0 at offsets 4
        // to 7.
        for (int i = 0; i < 4; ++i) b[f * 4 + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
    }
    return b;
}

TEST(SettingToolRecord, ReassemblesRecordsAtEverySplitPoint) {
    std::vector<uint8_t> stream = RecordBytes(0x04000007, 1912, 3, 32768);
    const std::vector<uint8_t> second = RecordBytes(0, 0x12, 0, 0);
    stream.insert(stream.end(), second.begin(), second.end());
    // Both ends are included, so one of the two appends may be empty. At split 20 the first drain
    // yields one record and leaves four bytes of the second waiting for the next append.
    for (size_t split = 0; split <= stream.size(); ++split) {
        CSettingToolRecordBuffer buffer;
        tag_SETTING_TOOL_RECORD r;
        buffer.Append(stream.data(), split);
        std::vector<tag_SETTING_TOOL_RECORD> got;
        while (buffer.Next(&r)) got.push_back(r);
        buffer.Append(stream.data() + split, stream.size() - split);
        while (buffer.Next(&r)) got.push_back(r);
        ASSERT_EQ(got.size(), 2u) << "split at " << split;
        EXPECT_EQ(got[0].dwWindow, 0x04000007u);
        EXPECT_EQ(got[0].dwMessage, 1912u);
        EXPECT_EQ(got[0].dwWParam, 3u);
        EXPECT_EQ(got[0].dwLParam, 32768u);
        EXPECT_EQ(got[1].dwMessage, 0x12u);
        // Both records have been taken and no bytes are left over, so another call must find
        // nothing.
        EXPECT_FALSE(buffer.Next(&r)) << "a part record stays until it is whole";
    }
}

TEST(SettingToolRecord, EncodesLittleEndianAtFixedOffsets) {
    tag_SETTING_TOOL_RECORD r;
    r.dwWindow = 0x11223344;
    r.dwMessage = 1912;
    r.dwWParam = 1;
    r.dwLParam = 512;
    uint8_t out[16];
    EncodeSettingToolRecord(r, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), RecordBytes(0x11223344, 1912, 1, 512));
}

}  // namespace
