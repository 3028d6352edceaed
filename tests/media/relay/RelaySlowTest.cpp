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

// Sleeps to a point counted from t, not for a duration, so time spent in checks between two calls
// does not add up.
void SleepUntil(Clock::time_point t, int64_t ms) {
    std::this_thread::sleep_until(t + std::chrono::milliseconds(ms));
}

TEST(RelaySlowLimits, LinkTimesOutAfterSixteenSecondsOfSilence) {
    relaytest::RecordingUDPSession session(nullptr);
    const auto start = Clock::now();
    EXPECT_FALSE(session.IsTimeout());
    // The session receives nothing, so its silence runs from its creation. The two checks bracket
    // the 16 s limit by 300 ms on each side.
    SleepUntil(start, 15700);
    EXPECT_FALSE(session.IsTimeout());
    SleepUntil(start, 16300);
    EXPECT_TRUE(session.IsTimeout());
}

// Gives each test a running manager of its own and the port it listens on.
class RelaySlowManager : public ::testing::Test {
protected:
    void SetUp() override {
        manager = new VideoMCUManager();
        ASSERT_TRUE(manager->Start(0, 0, 0, 1));
        port = manager->GetListenPort();
        ASSERT_NE(port, 0);
    }
    // gtest runs this even when an assertion in SetUp failed, so Stop can also be called on a
    // manager whose Start returned false.
    void TearDown() override { manager->Stop(); }
    VideoMCUManager* manager = nullptr;
    uint16_t port = 0;
};

TEST_F(RelaySlowManager, SilentPeerIsDroppedWithoutAnswerAfterFifteenSeconds) {
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(port));
    const auto start = Clock::now();
    // The peer sends nothing. Waiting 20 s outlasts the 15 s limit, so the close is seen here and
    // the bounds below judge when it came.
    EXPECT_EQ(peer.ReadAnswer(20000), RelayPeerClient::kClosed);
    // The test's clock starts after Connect returned and the manager keeps its own time, hence 500
    // ms of slack below 15 s.
    EXPECT_GE(MsSince(start), 14500);
    EXPECT_LT(MsSince(start), 17000);
}

TEST_F(RelaySlowManager, RefusedPeerLingersFifteenSeconds) {
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(port));
    const auto start = Clock::now();
    ASSERT_TRUE(peer.Send(relaywire::PublishHandshake(9)));
    // The refusal itself comes promptly; what is measured is how long the socket stays open after
    // it. It must still be open 14 s later and closed within the next 3 s.
    ASSERT_EQ(peer.ReadAnswer(5000), 10);
    EXPECT_FALSE(peer.WaitClosed(14000));
    EXPECT_TRUE(peer.WaitClosed(3000));
    EXPECT_GE(MsSince(start), 14500);
}

TEST_F(RelaySlowManager, RatesAreRefreshedEverySecond) {
    const auto start = Clock::now();
    g_MediaSendBitrate.AddBytes(125000);
    SleepUntil(start, 600);
    // GetSendBitrate returns the value of the last refresh, not a live sum: the bytes added above
    // must not show at 600 ms. By 1600 ms a refresh has taken place.
    EXPECT_EQ(manager->GetSendBitrate(), 0.0);
    SleepUntil(start, 1600);
    EXPECT_GT(manager->GetSendBitrate(), 0.0);
}

TEST_F(RelaySlowManager, UpkeepSleepsAtRestAndRunsForASubscribersHeartbeats) {
    IVideoLocalSource* ls = nullptr;
    // The stream has to exist and be open under id 77 before the peer subscribes to that id
    // further down; the expected answer is then 0.
    ASSERT_TRUE(manager->CreateLocalSource(77, &ls));
    ASSERT_TRUE(ls->Open(77, nullptr, nullptr));
    // An open source without subscribers has nothing due: only the rate refresh, once a
    // second, wakes the upkeep (it ran every 10 ms, 200 passes in 2 s).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    uint64_t before = manager->GetUpkeepPasses();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    // Two seconds hold two refreshes, or three depending on where the window falls; 4 leaves room
    // for one more.
    EXPECT_LE(manager->GetUpkeepPasses() - before, 4u);
    // A subscriber's heart-beats still come every second, to the millisecond of the
    // period, from an upkeep that wakes for them.
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(manager->GetListenPort()));
    relaywire::Request request;
    request.streamId = 77;
    request.receiverId = 5;
    ASSERT_TRUE(peer.Send(relaywire::SubscribeHandshake(request)));
    ASSERT_EQ(peer.ReadAnswer(3000), 0);
    // Counted afresh, so the passes at rest do not go into the limit for the heart-beats.
    before = manager->GetUpkeepPasses();
    std::vector<uint32_t> ticks;
    const auto start = Clock::now();
    // Ends at four heart-beats, after 8 s, or when no packet can be read; the size check after the
    // loop reports the last two.
    while (ticks.size() < 4 && MsSince(start) < 8000) {
        relaywire::Header h{};
        std::vector<uint8_t> payload;
        if (!peer.ReadPacket(&h, &payload, 3000)) break;
        // Picks the heart-beats out of whatever else the link sends: control packets with seq 3
        // and a four-byte payload, which holds the sender's tick.
        if (h.type == relaywire::kControlType && h.seq == 3 && payload.size() == 4) {
            ticks.push_back(relaywire::Get32(payload.data()));
        }
    }
    ASSERT_EQ(ticks.size(), 4u);
    for (size_t i = 1; i < ticks.size(); ++i) {
        // The ticks are the sender's own, so delays in delivery or in this thread do not count.
        // The unsigned difference stays right when the tick wraps past zero.
        EXPECT_GE(ticks[i] - ticks[i - 1], 1000u);
        EXPECT_LE(ticks[i] - ticks[i - 1], 1100u);
    }
    // Four heart-beats take up to about 4 s: some 4 passes for them and 4 for the rate refresh.
    // Polling every 10 ms would make hundreds.
    EXPECT_LE(manager->GetUpkeepPasses() - before, 12u) << "the upkeep polled";
    ls->Close();
    manager->DestroyLocalSource(77);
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
            // Stores only over -1, so the first report is kept and a repeated one changes nothing.
            connectedAt.compare_exchange_strong(none, now);
        }
        if (code == RECEIVE_LINK_TIMEOUT) {
            int64_t none = -1;
            timeoutAt.compare_exchange_strong(none, now);
        }
    }
    // Milliseconds since the sink was made; -1 means not reported yet, as 0 is a valid time.
    // Atomic because the test thread polls while events arrive on another thread.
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
    // Copies sizeof(entry) bytes, so the helper's record must be at least as long as the struct.
    memcpy(&entry, bytes.data(), sizeof(entry));
    TimeoutSink sink;
    IVideoReceiveSource* source = nullptr;
    ASSERT_TRUE(manager->CreateReceiveSource(5, &source));
    ASSERT_TRUE(source->Connect(0, 1, &entry, 1, 4242, 5, &sink));
    // Polls for at least 2000 x 10 ms = 20 s, enough for the connect and the 16 s of silence after
    // it.
    for (int i = 0; i < 2000 && sink.timeoutAt.load() < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(sink.connectedAt.load(), 0);
    ASSERT_GE(sink.timeoutAt.load(), 0);
    // Measured from the connect report, so the time taken to connect is not counted as silence.
    const int64_t silent = sink.timeoutAt.load() - sink.connectedAt.load();
    EXPECT_GE(silent, 15900);
    EXPECT_LT(silent, 18000);
    // The source was given a pointer to sink, a local, so it is closed before the test returns.
    source->Close();
}

}  // namespace
