// The MCU link's real-time limits at their system values: the 3-s pause after a round of
// addresses without a link, and the keep-alive every 10 s.

#include <gtest/gtest.h>

#include <chrono>

#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CMeetingChannel.h"
#include "media/channels/FakeOwner.h"
#include "peers/FakeMcu.h"

namespace {

// Start's result is kept in a field because a constructor cannot use ASSERT_TRUE; each test checks
// it first.
struct SlowLink {
    SlowLink() {
        started = mcu.Start("127.0.0.2");
        owner.mcuPort = mcu.GetPort();
        manager.Init(&owner);
    }
    ~SlowLink() {
        // The channel goes first, while the MCU, owner and manager it works with still exist. This
        // also covers a channel whose Init failed, since Open stores the pointer beforehand.
        if (channel) channel->Close();
        mcu.Stop();
    }
    bool Open() {
        tag_MEETING_CHANNEL_INFO info{};
        info.McuIP[0] = 0x7F000002;
        channel = new CMeetingChannel(&manager);  // the system's timing
        return channel->Init(0, 1, 0, nullptr, 0, &info, sizeof(info), nullptr);
    }
    bool started = false;
    FakeMcu mcu;
    FakeOwner owner;
    CAVManager manager;
    CMeetingChannel* channel = nullptr;
};

}  // namespace

TEST(MeetingChannelSlow, PauseOfThreeSecondsAfterARoundWithoutALink) {
    SlowLink t;
    ASSERT_TRUE(t.started);
    // The only address refuses the hello, so every round ends without a link and the second
    // connection marks the end of the pause.
    t.mcu.SetAnswers({7});
    ASSERT_TRUE(t.Open());
    ASSERT_TRUE(t.mcu.WaitForConnections(1, 5000));
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(t.mcu.WaitForConnections(2, 10000));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - first)
                        .count();
    // The clock starts once the wait has returned, slightly after the connection itself, so the
    // measured pause can fall just short of 3000.
    EXPECT_GE(ms, 2900);
    EXPECT_LT(ms, 6000);
}

TEST(MeetingChannelSlow, KeepAliveEveryTenSeconds) {
    SlowLink t;
    ASSERT_TRUE(t.started);
    ASSERT_TRUE(t.Open());
    ASSERT_TRUE(t.mcu.WaitForPackets(0, 25000, [](const std::vector<FakeMcu::Packet>& p) {
        // Waits for two keep-alives, as the period is the gap between them; 25 s leaves room for
        // two periods of 10 s.
        int n = 0;
        for (const auto& k : p) n += k.type == 254 && k.seq == 1;
        return n >= 2;
    }));
    std::vector<int64_t> at;
    for (const auto& k : t.mcu.GetPackets(0)) {
        if (k.type == 254 && k.seq == 1) at.push_back(k.atMs);
    }
    ASSERT_GE(at.size(), 2u);
    EXPECT_GE(at[1] - at[0], 9900);
    EXPECT_LE(at[1] - at[0], 11000);
}
