#include "media/relay/MediaPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "peers/RelayWire.h"

namespace {

TEST(RelayPacketHeader, FieldsSitAtTheirOffsetsLittleEndian) {
    tag_MEDIA_PACKET_HEADER h{106, 0x0F, 0x1234, 0xA1B2C3D4, 0x00100000};
    uint8_t out[12];
    EncodeMediaHeader(out, h);
    const uint8_t want[12] = {106, 0x0F, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 0x10, 0x00};
    EXPECT_EQ(0, memcmp(out, want, 12));

    const tag_MEDIA_PACKET_HEADER back = DecodeMediaHeader(want);
    EXPECT_EQ(back.PayloadType, 106);
    EXPECT_EQ(back.Flags, 0x0F);
    EXPECT_EQ(back.Seq, 0x1234);
    EXPECT_EQ(back.Timestamp, 0xA1B2C3D4u);
    EXPECT_EQ(back.Length, 0x100000u);
}

TEST(RelayPacketFlags, RateTimesEightOrSixOrKey) {
    struct Case {
        uint8_t rate, key, want;
    } cases[] = {{0, 0, 6}, {0, 1, 7}, {25, 1, 25 * 8 | 7}, {31, 0, 31 * 8 | 6}, {25, 3, 25 * 8 | 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(MediaPacketFlags(c.rate, c.key), c.want) << int(c.rate) << "/" << int(c.key);
    }
}

TEST(RelayCommandCodes, OpenerFormIsBasePlusHundredAndBothMapBack) {
    struct Case {
        RELAY_COMMAND base;
        uint16_t opener;
    } cases[] = {{RELAY_CMD_HEARTBEAT, 103}, {RELAY_CMD_KEEPALIVE, 114},
                 {RELAY_CMD_SET_MODE, 115}, {RELAY_CMD_KEYFRAME, 117},
                 {RELAY_CMD_TRANSPARENT, 119}};
    for (const Case& c : cases) {
        EXPECT_EQ(RelayOpenerCode(c.base), c.opener);
        EXPECT_EQ(RelayBaseCode(c.opener), c.base);
        EXPECT_EQ(RelayBaseCode(c.base), c.base);
    }
}

struct BlockDeleter {
    void operator()(uint8_t* p) const { delete[] p; }
};
using Block = std::unique_ptr<uint8_t[], BlockDeleter>;

TEST(RelayQueuedCommand, PrefixThenControlHeaderThenData) {
    std::vector<uint8_t> data(500);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    Block b(NewQueuedRelayCommand(119, 0x01020304, data.data(), 500));
    ASSERT_TRUE(b);
    uint32_t prefix;
    memcpy(&prefix, b.get(), 4);
    EXPECT_EQ(prefix, 512u);
    std::vector<uint8_t> wire(b.get() + 4, b.get() + 4 + 512);
    EXPECT_EQ(wire, relaywire::Command(119, 0x01020304, data));
}

TEST(RelayQueuedCommand, RefusesDataOverFiveHundred) {
    std::vector<uint8_t> data(501);
    EXPECT_EQ(NewQueuedRelayCommand(19, 0, data.data(), 501), nullptr);
    Block empty(NewQueuedRelayCommand(17, 5, nullptr, 0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(std::vector<uint8_t>(empty.get() + 4, empty.get() + 16), relaywire::Command(17, 5));
}

TEST(RelayQueuedPacket, RefusesPayloadOverMediaCap) {
    tag_MEDIA_PACKET_HEADER h{106, 7, 1, 2, 0};
    std::vector<uint8_t> big(MEDIA_MAX_PAYLOAD + 1);
    EXPECT_EQ(NewQueuedMediaPacket(h, big.data(), MEDIA_MAX_PAYLOAD + 1), nullptr);
    Block atCap(NewQueuedMediaPacket(h, big.data(), MEDIA_MAX_PAYLOAD));
    ASSERT_TRUE(atCap);
    EXPECT_EQ(relaywire::ReadHeader(atCap.get() + 4).length, MEDIA_MAX_PAYLOAD);
}

}  // namespace
