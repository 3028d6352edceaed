/*
 * Checks the 16-byte message header byte for byte, in both directions, and the messages built from
 * it. Encoding is compared with literal bytes, which pins the little-endian layout whatever
 * machine runs the test. Decoding is a table of headers that are accepted or refused for one
 * reason each. The last test puts header and payload together, with and without the length prefix
 * used for queueing.
 */
#include "framework/runtime/MsgHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(MsgHeader, KeepAliveGoldenBytes) {
    uint8_t b[16];
    EncodeMsgHeader(b, MSG_CMD_KEEPALIVE, 0, 0);
    const uint8_t want[16] = {0xBB, 0x01, 0x61, 0x64, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(b, want, 16), 0);
}

TEST(MsgHeader, FieldsAtTheirOffsets) {
    uint8_t b[16];
    EncodeMsgHeader(b, 80005, 0x01020304, 125);
    // Four little-endian words: the magic, then 80005 = 0x00013885 as 85 38 01 00, the third
    // argument at offset 8, and the payload length 125 = 0x7D at offset 12.
    const uint8_t want[16] = {0xBB, 0x01, 0x61, 0x64, 0x85, 0x38, 0x01, 0x00,
                              0x04, 0x03, 0x02, 0x01, 0x7D, 0x00, 0x00, 0x00};
    EXPECT_EQ(memcmp(b, want, 16), 0);
}

struct CheckCase {
    const char* name;
    // Bytes a case does not list are zero, so a header given by its first five bytes has payload
    // length 0.
    uint8_t bytes[16];
    // The byte count told to the decoder; the array itself stays 16 bytes long. 15 is refused as
    // Short, while a header announcing the largest payload is Ok with 16, so the payload need not
    // have arrived yet.
    size_t avail;
    MsgHeaderCheck expect;
};

// GoogleTest finds this overload by the parameter's type and prints the name instead of raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class HeaderCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(HeaderCheck, Classifies) {
    const CheckCase& c = GetParam();
    tag_MSG_HEADER h{};
    EXPECT_EQ(DecodeMsgHeader(c.bytes, c.avail, &h), c.expect) << c.name;
}

// 40960000 = 0x02710000.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderCheck,
    ::testing::Values(
        CheckCase{"KeepAlive", {0xBB, 0x01, 0x61, 0x64, 1}, 16, MsgHeaderCheck::Ok},
        CheckCase{"EmptyPayload", {0xBB, 0x01, 0x61, 0x64, 9}, 16, MsgHeaderCheck::Ok},
        CheckCase{"BigEndianMagic", {0x64, 0x61, 0x01, 0xBB, 1}, 16, MsgHeaderCheck::BadMagic},
        CheckCase{"Short", {0xBB, 0x01, 0x61, 0x64, 1}, 15, MsgHeaderCheck::Short},
        CheckCase{"AtCap", {0xBB, 0x01, 0x61, 0x64, 2, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x71, 0x02},
                  16, MsgHeaderCheck::Ok},
        CheckCase{"OneOverCap",
                  {0xBB, 0x01, 0x61, 0x64, 2, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x71, 0x02},
                  16, MsgHeaderCheck::TooLong},
        CheckCase{"MaxU32", {0xBB, 0x01, 0x61, 0x64, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
                  16, MsgHeaderCheck::TooLong}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MsgHeader, FramedMessageWithAndWithoutQueuePrefix) {
    const uint8_t payload[3] = {7, 8, 9};
    // The caller owns the returned array and must free it with delete[], which this unique_ptr
    // does.
    std::unique_ptr<uint8_t[]> bare(NewFramedMessage(5, 6, payload, 3, false));
    ASSERT_TRUE(bare);
    const uint8_t wantBare[19] = {0xBB, 0x01, 0x61, 0x64, 5, 0, 0, 0, 6, 0, 0, 0, 3, 0, 0, 0,
                                  7, 8, 9};
    EXPECT_EQ(memcmp(bare.get(), wantBare, 19), 0);

    std::unique_ptr<uint8_t[]> queued(NewFramedMessage(5, 6, payload, 3, true));
    ASSERT_TRUE(queued);
    uint32_t prefix;
    memcpy(&prefix, queued.get(), 4);
    // The prefix counts header and payload but not itself: 16 + 3 = 19, in a block of 4 + 19 = 23
    // bytes.
    EXPECT_EQ(prefix, 19u);
    EXPECT_EQ(memcmp(queued.get() + 4, wantBare, 19), 0);
    EXPECT_EQ(FramedMessageSize(3, true), 23u);

    // The length must be refused before the payload is read, as only three bytes stand behind the
    // pointer.
    EXPECT_EQ(NewFramedMessage(5, 6, payload, MSG_MAX_PAYLOAD + 1, false), nullptr);
    // A null payload is refused only when the length says there should be bytes; with length 0 it
    // gives a bare header.
    EXPECT_EQ(NewFramedMessage(5, 6, nullptr, 3, false), nullptr);
    std::unique_ptr<uint8_t[]> empty(NewFramedMessage(9, 0, nullptr, 0, false));
    EXPECT_TRUE(empty);
}

}  // namespace
