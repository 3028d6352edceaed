// One stream sender on a loopback pair with an injected clock and no send loop, so that its
// queue holds what it was given: the mode filter, the purge rule, late heart-beat echoes and
// the receiver's commands.

#include "media/relay/VideoMCUStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/relay/RelayHeartbeatRounds.h"
#include "media/relay/RelayTestUtil.h"
#include "media/relay/VideoMCUManager.h"
#include "media/relay/VideoStreamManager.h"
#include "peers/RelayWire.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::atomic<DWORD> g_now{100000};
DWORD TestClock() { return g_now.load(); }

class RecordingManager : public VideoStreamManager {
public:
    explicit RecordingManager(VideoMCUManager* owner) : VideoStreamManager(owner) {}
    void OnKeyFrameRequest() override { ++keyRequests; }
    void OnTransparentData(const uint8_t* data, uint32_t length) override {
        transparent.emplace_back(data, data + length);
    }
    void OnStreamEvent(uint32_t code, uint32_t, uint16_t, uint32_t value) override {
        events.push_back({code, value});
    }
    int keyRequests = 0;
    std::vector<Bytes> transparent;
    std::vector<std::pair<uint32_t, uint32_t>> events;
};

// A packet in its queue form, built by hand: [u32 12 + len][type, flags, seq, ts, len][data].
RelayPacketRef Queued(uint8_t type, bool key, uint32_t ts, uint32_t len = 8) {
    Bytes body = relaywire::Packet(type, static_cast<uint8_t>(6 | (key ? 1 : 0)), 0, ts,
                                   Bytes(len, 0xAB));
    auto* block = new uint8_t[4 + body.size()];
    const uint32_t prefix = static_cast<uint32_t>(body.size());
    memcpy(block, &prefix, 4);
    memcpy(block + 4, body.data(), body.size());
    return RelayQueuedPacket::Adopt(block);
}

class Sender : public ::testing::Test {
protected:
    void SetUp() override {
        g_now.store(100000);
        ASSERT_TRUE(stream.Open(pair.Take(), false, true));
        stream.SetConnected(true);
        stream.SetLinkId(1);
        stream.SetManager(&recorder);
        stream.SetMode(STREAM_MODE_ALL);
        recorder.events.clear();
    }
    // The receiver's bytes as the processing thread hands them over.
    void Receive(const Bytes& packet) {
        ASSERT_TRUE(stream.ParseMediaData(packet.data(), static_cast<uint32_t>(packet.size())));
    }

    // Four late echoes in a row and a fresh one (the count starts over).
    void EmptyQueue() {
        for (int i = 0; i < 4; ++i) {
            Receive(relaywire::Command(3, 1, relaywire::U32Payload(g_now.load() - 600)));
        }
        Receive(relaywire::Command(3, 1, relaywire::U32Payload(g_now.load())));
        ASSERT_EQ(stream.GetQueued(), 0u);
    }

    relaytest::TcpPair pair;
    VideoMCUManager owner;
    RecordingManager recorder{&owner};
    VideoMCUStream stream{&owner, TestClock};
};

struct PurgeCase {
    const char* name;
    int audio;
    int video;
    uint32_t reported;  // event 7's value
    uint32_t left;      // queued after the purging packet was queued
};

TEST_F(Sender, BacklogOfFiftyForMoreThanTwoSecondsIsPurged) {
    const PurgeCase cases[] = {
        {"video goes, forty stay", 40, 20, 40, 41},
        {"more than fifty left: all go", 60, 20, 0, 1},
        {"exactly fifty left: those go too", 50, 20, 50, 1},
    };
    for (const PurgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyQueue();
        recorder.events.clear();
        // Timestamps 0: only the count starts the timer.
        for (int i = 0; i < c.video; ++i) ASSERT_TRUE(stream.Enqueue(Queued(106, true, 0)));
        for (int i = 1; i < c.audio; ++i) ASSERT_TRUE(stream.Enqueue(Queued(20, false, 0)));
        g_now += 2000;
        ASSERT_TRUE(stream.Enqueue(Queued(20, false, 0)));
        EXPECT_TRUE(recorder.events.empty()) << "2000 ms is not more than the hold";
        ASSERT_EQ(stream.GetQueued(), static_cast<uint32_t>(c.audio + c.video));
        g_now += 1;
        ASSERT_TRUE(stream.Enqueue(Queued(20, false, 0)));
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0], std::make_pair(uint32_t{LOCAL_LINK_PACKET_LOSS}, c.reported));
        EXPECT_EQ(stream.GetQueued(), c.left);
        EXPECT_TRUE(stream.IsWaitingForKey());
        EXPECT_FALSE(stream.Enqueue(Queued(106, false, 0))) << "video waits for a key frame";
    }
}

TEST_F(Sender, ShortBacklogAndSmallBuffersAreNotPurged) {
    for (int i = 0; i < 49; ++i) ASSERT_TRUE(stream.Enqueue(Queued(20, false, 0)));
    g_now += 5000;
    ASSERT_TRUE(stream.Enqueue(Queued(20, false, 0)));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(stream.GetQueued(), 50u);
    // The whole buffer counts: a header with no payload is queued, a shorter one is not.
    EXPECT_TRUE(stream.Enqueue(Queued(20, false, 0, 0)));
    auto* shortBlock = new uint8_t[15]();
    const uint32_t eleven = 11;
    memcpy(shortBlock, &eleven, 4);
    EXPECT_FALSE(stream.Enqueue(RelayQueuedPacket::Adopt(shortBlock)));
}

struct EchoCase {
    const char* name;
    std::vector<int> ages;  // ms, in order
    bool emptied;
};

TEST_F(Sender, LateHeartbeatEchoesFourInARowEmptyTheQueue) {
    const EchoCase cases[] = {
        {"four late", {600, 600, 600, 600}, true},
        {"three late", {600, 600, 600}, false},
        {"a fresh one resets the count", {600, 600, 600, 100, 600}, false},
        {"exactly 500 is late", {500, 500, 500, 500}, true},
        {"499 is fresh", {499, 499, 499, 499}, false},
    };
    uint16_t code = 3;
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        Receive(relaywire::Command(code, 1, relaywire::U32Payload(g_now.load())));  // reset
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(stream.Enqueue(Queued(20, false, 0)));
        const uint32_t before = stream.GetQueued();
        for (int age : c.ages) {
            Receive(relaywire::Command(code, 1, relaywire::U32Payload(g_now.load() - age)));
        }
        EXPECT_EQ(stream.GetQueued() == 0, c.emptied) << before;
        code = code == 3 ? 103 : 3;  // either form is an echo
        EmptyQueue();
    }
}

TEST_F(Sender, ReceiverCommandsReachTheManager) {
    Receive(relaywire::Command(117, 1));
    Receive(relaywire::Command(17, 1));
    Receive(relaywire::Command(17, 1, {1}));  // wrong length: ignored
    EXPECT_EQ(recorder.keyRequests, 2);
    Receive(relaywire::Command(119, 1, {7, 'h', 'i'}));
    ASSERT_EQ(recorder.transparent.size(), 1u);
    EXPECT_EQ(recorder.transparent[0], (Bytes{7, 'h', 'i'}));
    Receive(relaywire::Command(15, 1, {STREAM_MODE_AUDIO}));
    EXPECT_EQ(stream.GetMode(), STREAM_MODE_AUDIO);
    Receive(relaywire::Command(115, 1, {STREAM_MODE_NONE, 0}));  // wrong length
    Receive(relaywire::Command(120, 1, {STREAM_MODE_NONE}));     // out of range
    EXPECT_EQ(stream.GetMode(), STREAM_MODE_AUDIO);
    Receive(relaywire::Command(115, 1, {STREAM_MODE_NONE}));
    EXPECT_EQ(stream.GetMode(), STREAM_MODE_NONE);
    EXPECT_TRUE(stream.IsWaitingForKey());
    const std::vector<std::pair<uint32_t, uint32_t>> modes = {
        {LOCAL_LINK_MODE_CHANGED, STREAM_MODE_AUDIO}, {LOCAL_LINK_MODE_CHANGED, STREAM_MODE_NONE}};
    EXPECT_EQ(recorder.events, modes);
    // Media packets from the receiver are not commands.
    Receive(relaywire::Packet(106, 7, 0, 1, {15}));
    EXPECT_EQ(stream.GetMode(), STREAM_MODE_NONE);
    EXPECT_FALSE(stream.Enqueue(Queued(20, false, 1))) << "mode 0 queues nothing";
}

TEST_F(Sender, HeartbeatIsQueuedAtMostOncePerPeriodInTheAcceptedForm) {
    stream.SendHeartbeat();
    stream.SendHeartbeat();
    EXPECT_EQ(stream.GetQueued(), 1u);
    g_now += 999;
    stream.SendHeartbeat();
    EXPECT_EQ(stream.GetQueued(), 1u);
    g_now += 1;
    stream.SendHeartbeat();
    EXPECT_EQ(stream.GetQueued(), 2u);
}

}  // namespace

// Senders of one owner without sockets: only their heart-beats are looked at. The upkeep is
// played by hand: a pass at the nearest due any sender reports, each pass at one tick.
class HeartbeatRounds : public ::testing::Test {
protected:
    void SetUp() override { g_now.store(100000); }
    VideoMCUStream& Add() {
        senders.push_back(std::make_unique<VideoMCUStream>(&owner, TestClock));
        senders.back()->SetConnected(true);
        sent.emplace_back();
        return *senders.back();
    }
    // One upkeep pass at the current tick: every sender's heart-beat if due.
    void Pass() {
        for (size_t i = 0; i < senders.size(); ++i) {
            const uint32_t before = senders[i]->GetQueued();
            senders[i]->SendHeartbeat();
            if (senders[i]->GetQueued() != before) sent[i].push_back(g_now.load());
        }
    }
    DWORD NearestDue() {
        DWORD due = kNoUpkeepDue;
        for (auto& s : senders) due = NearerDue(due, s->HeartbeatDueMs());
        return due;
    }
    VideoMCUManager owner;
    std::vector<std::unique_ptr<VideoMCUStream>> senders;
    std::vector<std::vector<DWORD>> sent;
};

TEST_F(HeartbeatRounds, LateComersJoinTheRoundAndAPassAcrossAMillisecondStaysOneWake) {
    Add();
    Pass();  // opens the round at 100000
    // The same pass crossing a millisecond: the second sender joins the round.
    g_now += 1;
    Add();
    Pass();
    ASSERT_EQ(sent[1], std::vector<DWORD>{100001});
    // A subscriber that comes up in between waits for the round, within a period.
    g_now.store(100400);
    Add();
    Pass();
    EXPECT_TRUE(sent[2].empty());
    EXPECT_EQ(senders[2]->HeartbeatDueMs(), 601u);
    // From here each pass is at the nearest due; every one of them serves all three.
    for (int pass = 0; pass < 10; ++pass) {
        const DWORD due = NearestDue();
        ASSERT_NE(due, kNoUpkeepDue);
        g_now += due;
        Pass();
    }
    EXPECT_EQ(sent[0].size(), 11u) << "a pass that served nobody";
    EXPECT_EQ(sent[1].size(), 11u);
    EXPECT_EQ(sent[2].size(), 10u);
    for (size_t i = 0; i < sent.size(); ++i) {
        for (size_t k = 1; k < sent[i].size(); ++k) {
            const DWORD period = sent[i][k] - sent[i][k - 1];
            EXPECT_GE(period, 1000u) << "sender " << i << " heart-beat " << k;
            EXPECT_LE(period, 1000u + RelayHeartbeatRounds::kJoinMs) << "sender " << i;
        }
    }
    EXPECT_EQ(sent[2].front(), 101001u) << "the late comer's first heart-beat went with the round";
}

TEST_F(HeartbeatRounds, SendersOnTheirOwnClocksOrForgottenRoundsKeepTheirOwnPeriod) {
    VideoMCUStream& a = Add();
    Pass();
    // More rounds than are remembered, each opened by a heart-beat far from the others.
    RelayHeartbeatRounds& rounds = owner.GetHeartbeatRounds();
    for (size_t i = 0; i < RelayHeartbeatRounds::kRounds; ++i) {
        rounds.Join(100000 + 10 * static_cast<DWORD>(i + 1));
    }
    g_now += 999;
    Pass();
    EXPECT_EQ(a.HeartbeatDueMs(), 1u) << "counted from its own last heart-beat";
    g_now += 1;
    Pass();
    EXPECT_EQ(sent[0], (std::vector<DWORD>{100000, 101000}));
    // A newest round stamped by a clock far ahead of this sender's: its first heart-beat
    // does not wait for it.
    rounds.Join(900000);
    VideoMCUStream& b = Add();
    EXPECT_EQ(b.HeartbeatDueMs(), 0u);
    Pass();
    EXPECT_EQ(sent[1], std::vector<DWORD>{101000});
}
