// The relay's time limits at their real values: one test per limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/runtime/ZRBitrate.h"
#include "media/relay/RelayTestUtil.h"
#include "media/relay/VideoMCUManager.h"
#include "media/relay/IVideoReceiveSource.h"
#include "media/relay/VideoLocalManager.h"
#include "media/relay/VideoLocalSource.h"
#include "peers/FakeRelayServer.h"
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

// A local source that notes when the maintenance thread gives it its upkeep.
class UpkeepProbe : public VideoLocalSource {
public:
    explicit UpkeepProbe(VideoMCUManager* owner) : VideoLocalSource(owner) {}
    void Maintain() override {
        VideoLocalSource::Maintain();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_passes.push_back(Clock::now());
    }
    std::vector<Clock::time_point> Passes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_passes;
    }

private:
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_passes;
};

TEST_F(RelaySlowManager, UpkeepRunsEveryTenMilliseconds) {
    auto* probe = new UpkeepProbe(manager);
    VideoLocalManager::SourcePtr owned(probe);
    if (!manager->GetLocalManager()->Register(77, owned)) {
        FAIL() << "id 77 in use";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const std::vector<Clock::time_point> passes = probe->Passes();  // Stop deletes the probe
    ASSERT_GE(passes.size(), 2u);
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < passes.size(); ++i) {
        gaps.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(passes[i] - passes[i - 1])
                .count());
    }
    std::sort(gaps.begin(), gaps.end());
    const int64_t median = gaps[gaps.size() / 2];
    // Never sooner than the period, and the typical pass later only by what a loaded
    // machine adds to a 10 ms sleep (a 20 ms period fails). The count bounds the mean.
    EXPECT_GE(median, 9000);
    EXPECT_LE(median, 15000);
    EXPECT_GE(passes.size(), 2000u / 25);
    EXPECT_LE(passes.size(), 2000u / 9 + 1);
}

// Notes when the link reported its connect and its time-out.
class TimeoutSink : public IVideoReceiveSourceEvent {
public:
    bool OnReceiveFrame(const uint8_t*, uint32_t, uint8_t, uint8_t, uint8_t, uint32_t) override {
        return true;
    }
    void OnReceiveSourceEvent(uint32_t code, uint32_t, uint16_t, uint32_t, uint32_t) override {
        const int64_t now = MsSince(m_start);
        if (code == RECEIVE_LINK_CONNECTED) {
            int64_t none = -1;
            connectedAt.compare_exchange_strong(none, now);
        }
        if (code == RECEIVE_LINK_TIMEOUT) {
            int64_t none = -1;
            timeoutAt.compare_exchange_strong(none, now);
        }
    }
    std::atomic<int64_t> connectedAt{-1};
    std::atomic<int64_t> timeoutAt{-1};

private:
    Clock::time_point m_start = Clock::now();
};

TEST_F(RelaySlowManager, SilentRelayIsDeclaredLostAfterSixteenSeconds) {
    FakeRelayServer relay;
    ASSERT_TRUE(relay.Start());
    std::vector<uint8_t> bytes = relaywire::RelayServerBytes({"127.0.0.1"}, {}, relay.GetPort(), 0);
    tag_RELAY_SERVER entry;
    memcpy(&entry, bytes.data(), sizeof(entry));
    TimeoutSink sink;
    IVideoReceiveSource* source = nullptr;
    ASSERT_TRUE(manager->CreateReceiveSource(5, &source));
    ASSERT_TRUE(source->Connect(0, 1, &entry, 1, 4242, 5, &sink));
    for (int i = 0; i < 2000 && sink.timeoutAt.load() < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(sink.connectedAt.load(), 0);
    ASSERT_GE(sink.timeoutAt.load(), 0);
    const int64_t silent = sink.timeoutAt.load() - sink.connectedAt.load();
    EXPECT_GE(silent, 15900);
    EXPECT_LT(silent, 18000);
    source->Close();
}

}  // namespace
