// PTZ commands a subscriber sends to the local capture channel reach the camera's serial
// line (a pseudo-terminal) with the [video_N] PTZ settings and the channel's speed; command
// 111 alternates with 211. A PTZ request of the meeting MCU (control 11) reaches the line of
// the camera that feeds the meeting stream through the real channel manager.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/CAVChannelManager.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CMyChannel.h"
#include "media/channels/FakeOwner.h"
#include "media/ptz/PTZSendCommand.h"
#include "media/ptz/PtzLine.h"
#include "media/settings/CaptureSettings.h"
#include "peers/FakeMcu.h"
#include "platform/Tick.h"

namespace {

constexpr DWORD kIdleMs = 10000;

std::string Hex(const std::vector<BYTE>& bytes) {
    std::string out;
    char b[4];
    for (BYTE v : bytes) {
        snprintf(b, sizeof(b), "%02X ", v);
        out += b;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

class MyChannelPtz : public ::testing::Test {
protected:
    void SetUp() override {
        own = &lines.Attach(0);
        reference = &lines.Attach(1);
        ASSERT_TRUE(own->Ok() && reference->Ok());
        ASSERT_TRUE(WritePTZSetting(0, 32, 0, 1, 9600));
        tag_MEDIA_ADDRESS_INFO record{};
        record.StreamID = 0x6161;
        channel = new CMyChannel(&manager);
        ASSERT_TRUE(channel->Init(1, 0, 0, nullptr, 0, &record, sizeof(record), nullptr));
    }
    void TearDown() override {
        if (channel) channel->Close();
    }
    // The bytes a subscriber's type-1 record {cmd, param} puts on the camera's line.
    std::string FromSubscriber(DWORD cmd, DWORD param) {
        const uint8_t data[8] = {BYTE(cmd), BYTE(cmd >> 8), BYTE(cmd >> 16), BYTE(cmd >> 24),
                                 BYTE(param), BYTE(param >> 8), BYTE(param >> 16),
                                 BYTE(param >> 24)};
        channel->OnTransparentData(reinterpret_cast<void*>(1), 1, data, 8);
        EXPECT_TRUE(PTZWaitIdle(kIdleMs));
        return Hex(own->ReadAll(20));
    }
    // The same command sent directly on the reference line.
    std::string Direct(BYTE speed, DWORD cmd, DWORD param) {
        PTZSendCommand(32, 1, 9600, 1, speed, cmd, param);
        EXPECT_TRUE(PTZWaitIdle(kIdleMs));
        return Hex(reference->ReadAll(20));
    }

    PtzLines lines;
    PtyPair* own = nullptr;
    PtyPair* reference = nullptr;
    CAVManager manager;
    CMyChannel* channel = nullptr;
};

TEST_F(MyChannelPtz, CommandsReachTheLineWithTheChannelsSpeed) {
    // Protocol 32, address 1, "up" at the construction speed 50.
    EXPECT_EQ(FromSubscriber(101, 3), "FF 01 00 08 00 1F 28");
    // A type-2 record changes the speed of later commands.
    const uint8_t speed = 100;
    channel->OnTransparentData(reinterpret_cast<void*>(1), 2, &speed, 1);
    EXPECT_EQ(FromSubscriber(101, 3), Direct(100, 101, 3));
    // A record of another length is not a command.
    const uint8_t shortRecord[4] = {101, 0, 0, 0};
    channel->OnTransparentData(reinterpret_cast<void*>(1), 1, shortRecord, 4);
    EXPECT_TRUE(PTZWaitIdle(kIdleMs));
    EXPECT_EQ(Hex(own->ReadAll(20)), "");
}

TEST_F(MyChannelPtz, AutoScanAlternatesOnAndOff) {
    const std::string on = Direct(50, 111, 0);
    const std::string off = Direct(50, 211, 0);
    ASSERT_NE(on, off);
    EXPECT_EQ(FromSubscriber(111, 0), on);
    EXPECT_EQ(FromSubscriber(111, 0), off);
    EXPECT_EQ(FromSubscriber(111, 0), on);
}

TEST(McuPtz, ControlElevenReachesTheCamerasLineAsPelcoD) {
    PtzLines lines;
    PtyPair& own = lines.Attach(0);
    PtyPair& reference = lines.Attach(1);
    ASSERT_TRUE(own.Ok() && reference.Ok());
    ASSERT_TRUE(WritePTZSetting(0, 32, 0, 1, 9600));
    ASSERT_TRUE(WriteAudioCaptureSetting(0, -1, 100, 21, 0, 0, 0, 0, 0));
    FakeMcu mcu;
    ASSERT_TRUE(mcu.Start("127.0.0.4"));
    FakeOwner owner;
    owner.mcuPort = mcu.GetPort();
    owner.meetingId = 0x0101;
    owner.meetingState = 2;
    CAVChannelManager manager;
    ASSERT_TRUE(manager.Init(&owner));
    // Camera 0 (audio only: no capture device needed) feeds meeting stream 0.
    tag_MEDIA_ADDRESS_INFO record{};
    record.StreamID = 0x6161;
    ASSERT_NE(manager.CreateChannel(AV_CHANNEL_MY, 1, 0, 0, 0, 0, &record, sizeof(record),
                                    nullptr),
              nullptr);
    tag_MEETING_CHANNEL_INFO info{};
    info.OwnUserID = 5;
    info.OwnMemberID = 6;
    info.StreamKey = 7;
    info.McuIP[0] = 0x7F000004;  // 127.0.0.4
    ASSERT_NE(manager.CreateChannel(AV_CHANNEL_MEETING, 0, 0x0101, 0, 0, 0, &info, sizeof(info),
                                    nullptr),
              nullptr);
    ASSERT_TRUE(mcu.WaitForPackets(0, 10000, [](const std::vector<FakeMcu::Packet>& p) {
        return !p.empty();  // the name went out: the hello was answered
    }));
    std::vector<uint8_t> up;
    FakeMcu::PutU32(&up, 101);
    FakeMcu::PutU32(&up, 0);
    ASSERT_TRUE(mcu.Send(0, FakeMcu::ControlBytes(11, up)));
    // The PTZ worker writes the line; wait for the bytes, then for it to go idle.
    std::string got;
    for (int i = 0; i < 100 && got.empty(); ++i) {
        SleepMs(50);
        got = Hex(own.ReadAll(20));
    }
    EXPECT_TRUE(PTZWaitIdle(kIdleMs));
    PTZSendCommand(32, 1, 9600, 1, 50, 101, 0);
    EXPECT_TRUE(PTZWaitIdle(kIdleMs));
    EXPECT_EQ(got, Hex(reference.ReadAll(20)));
    EXPECT_EQ(got, "FF 01 00 08 00 1F 28");
    manager.Uninit();
    mcu.Stop();
}

}  // namespace
