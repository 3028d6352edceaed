// The records a channel is opened with, read from bytes written at their wire offsets, and
// the seam through which the monitoring layer gets its channel manager.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media/channels/CAVChannelManager.h"
#include "media/channels/api/CAVManager.h"
#include "support/RecordingAVManager.h"
#include "media/channels/RelayRecordWriters.h"
#include "peers/CmsWire.h"

namespace {

// A packed field read into a value (the check macros bind references).
template <typename T>
T Value(T field) {
    return field;
}

using relayrecords::From;

TEST(ChannelRecords, TalkUpdateFieldsAtTheirOffsets) {
    cmswire::Buf b;
    // 0xEB is 235 unsigned and 235 - 256 = -21 as a signed byte.
    b.U8(0xEB);                                          // 0: codec, signed
    b.U32(0x11223344);                                   // 1: device stream
    // A relay block here is 128 bytes: a 4-byte id, 120 bytes of addresses in 30-byte fields and a
    // 4-byte port. The first port is therefore at 5 + 124 = 129 and the second block at 133.
    b.U32(7).Field("relay-a", 30).Field("relay-b", 30);  // 5: first relay
    // 74536 needs more than 16 bits, so a port field read too narrow would fail.
    b.Zeros(60).U32(0x00012328);                         // 129: its port
    b.U32(8).Zeros(120).U32(9002);                       // 133: second relay
    // Checks the hand-written layout first: 1 + 4 + 2 * 128 = 261.
    ASSERT_EQ(b.Size(), 261u);
    const tag_DEVICE_TALK_UPDATE u = From<tag_DEVICE_TALK_UPDATE>(b.b);
    EXPECT_EQ(Value(u.AudioCodec), -21);
    EXPECT_EQ(Value(u.DeviceStreamID), 0x11223344u);
    EXPECT_EQ(Value(u.VTDU[0].ID), 7u);
    EXPECT_STREQ(u.VTDU[0].Address[0], "relay-a");
    EXPECT_STREQ(u.VTDU[0].Address[1], "relay-b");
    EXPECT_EQ(Value(u.VTDU[0].Port), 0x00012328u);
    EXPECT_EQ(Value(u.VTDU[1].ID), 8u);
    EXPECT_EQ(Value(u.VTDU[1].Port), 9002u);
}

TEST(ChannelRecords, MediaAddressHoldsTwoRelayBlocks) {
    cmswire::Buf b;
    b.U32(0xCAFE);                                                   // 0: stream
    // Blocks in this record take 172 bytes and have a 16-bit port, which lies 154 bytes into the
    // block; 4 + 2 * 172 = 348 in all.
    b.U32(1).Field("10.0.0.1", 30).Zeros(90).Zeros(30).U16(9906).Zeros(16);  // 4: block 0
    b.U32(2).Zeros(120).Zeros(30).U16(9907).Zeros(16);               // 176: block 1
    ASSERT_EQ(b.Size(), 348u);
    const tag_MEDIA_ADDRESS_INFO m = From<tag_MEDIA_ADDRESS_INFO>(b.b);
    EXPECT_EQ(Value(m.StreamID), 0xCAFEu);
    EXPECT_EQ(Value(m.VTDU[0].ID), 1u);
    EXPECT_STREQ(m.VTDU[0].Address[0], "10.0.0.1");
    EXPECT_EQ(Value(m.VTDU[0].Port), 9906);
    EXPECT_EQ(Value(m.VTDU[1].ID), 2u);
    EXPECT_EQ(Value(m.VTDU[1].Port), 9907);
}

TEST(ChannelRecords, MeetingAndTalkInitRecords) {
    cmswire::Buf meeting;
    // The values differ from field to field, so two swapped fields would show up.
    meeting.U32(501).U32(12).U32(1).U32(3004).U32(0x7F000001).U32(0x0A000001).U32(0).U32(0);
    const tag_MEETING_CHANNEL_INFO m = From<tag_MEETING_CHANNEL_INFO>(meeting.b);
    EXPECT_EQ(Value(m.OwnUserID), 501u);
    EXPECT_EQ(Value(m.OwnMemberID), 12u);
    EXPECT_EQ(Value(m.CameraNumber), 1u);
    EXPECT_EQ(Value(m.StreamKey), 3004u);
    EXPECT_EQ(Value(m.McuIP[0]), 0x7F000001u);
    EXPECT_EQ(Value(m.McuIP[1]), 0x0A000001u);

    cmswire::Buf talk;
    talk.U32(0x01020304).U32(0x0A0B0C0D);
    const tag_DEVICE_TALK_INFO t = From<tag_DEVICE_TALK_INFO>(talk.b);
    EXPECT_EQ(Value(t.LocalStreamID), 0x01020304u);
    EXPECT_EQ(Value(t.DeviceStreamID), 0x0A0B0C0Du);
}

// Yields no manager, like an empty registration, but has an address by which the test can
// recognise it when it is replaced.
CAVManager* MakeNone() { return nullptr; }

TEST(ManagerFactory, RegisteredFactoryIsUsedUntilReplaced) {
    // The registration outlives the test, so the factory found here is kept and put back at the
    // end.
    const AVManagerFactory before = SetAVManagerFactory(nullptr);
    EXPECT_EQ(CreateAVManager(), nullptr);  // nothing registered: no manager
    SetAVManagerFactory(&MakeNone);
    EXPECT_EQ(CreateAVManager(), nullptr);
    // The setter returns the factory it replaces.
    EXPECT_EQ(SetAVManagerFactory(&CreateDefaultAVManager), &MakeNone);
    std::unique_ptr<CAVManager> made(CreateAVManager());
    EXPECT_NE(dynamic_cast<CAVChannelManager*>(made.get()), nullptr);
    {
        // The inner block ends the scope before the next manager is made; fake is destroyed first,
        // while the scope's log still exists.
        RecordingAVManagerScope scope;
        std::unique_ptr<CAVManager> fake(CreateAVManager());
        EXPECT_EQ(scope.log.managersMade, 1);
    }
    // The scope puts the previous factory back.
    std::unique_ptr<CAVManager> again(CreateAVManager());
    EXPECT_NE(dynamic_cast<CAVChannelManager*>(again.get()), nullptr);
    // The checks above are all EXPECT, so this line is reached even when one of them fails.
    SetAVManagerFactory(before);
}

}  // namespace
