// The relay's time limits at their real values: one test per limit.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "framework/runtime/ZRBitrate.h"
#include "media/relay/RelayTestUtil.h"
#include "media/relay/VideoMCUManager.h"
#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

void SleepUntil(Clock::time_point t, int64_t ms) {
    std::this_thread::sleep_until(t + std::chrono::milliseconds(ms));
}

TEST(RelaySlowLimits, LinkTimesOutAfterSixteenSecondsOfSilence) {
    relaytest::RecordingUDPSession session(nullptr);
    const auto start = Clock::now();
    EXPECT_FALSE(session.IsTimeout());
    SleepUntil(start, 15700);
    EXPECT_FALSE(session.IsTimeout());
    SleepUntil(start, 16300);
    EXPECT_TRUE(session.IsTimeout());
}

class RelaySlowManager : public ::testing::Test {
protected:
    void SetUp() override {
        manager = new VideoMCUManager();
        ASSERT_TRUE(manager->Start(0, 0, 0, 1));
        port = manager->GetListenPort();
        ASSERT_NE(port, 0);
    }
    void TearDown() override { manager->Stop(); }
    VideoMCUManager* manager = nullptr;
    uint16_t port = 0;
};

TEST_F(RelaySlowManager, SilentPeerIsDroppedWithoutAnswerAfterFifteenSeconds) {
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(port));
    const auto start = Clock::now();
    EXPECT_EQ(peer.ReadAnswer(20000), RelayPeerClient::kClosed);
    EXPECT_GE(MsSince(start), 14500);
    EXPECT_LT(MsSince(start), 17000);
}

TEST_F(RelaySlowManager, RefusedPeerLingersFifteenSeconds) {
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(port));
    const auto start = Clock::now();
    ASSERT_TRUE(peer.Send(relaywire::PublishHandshake(9)));
    ASSERT_EQ(peer.ReadAnswer(5000), 10);
    EXPECT_FALSE(peer.WaitClosed(14000));
    EXPECT_TRUE(peer.WaitClosed(3000));
    EXPECT_GE(MsSince(start), 14500);
}

TEST_F(RelaySlowManager, RatesAreRefreshedEverySecond) {
    const auto start = Clock::now();
    g_MediaSendBitrate.AddBytes(125000);
    SleepUntil(start, 600);
    EXPECT_EQ(manager->GetSendBitrate(), 0.0);
    SleepUntil(start, 1600);
    EXPECT_GT(manager->GetSendBitrate(), 0.0);
}

}  // namespace
