// A local source served to raw subscribers on the relay manager's listener (a reused receiver
// id from another host among them) and published to a fake relay, over loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "media/relay/RelayTestUtil.h"
#include "media/relay/StreamSenderTestUtil.h"
#include "media/relay/TakeoverCases.h"
#include "media/relay/VideoLocalManager.h"
#include "media/relay/VideoLocalSource.h"
#include "media/relay/VideoMCUManager.h"
#include "peers/FakeRelayPublishServer.h"

namespace {

using namespace sendertest;

constexpr uint32_t kStreamId = 700;
constexpr uint8_t kVideo = 106;
constexpr uint8_t kAudio = 20;

tag_RELAY_TIMING ShortLimits() {
    // Short enough for the failure cases, long enough that a loaded machine does not turn a
    // prompt answer into a failure.
    tag_RELAY_TIMING t;
    t.dwHandshakeReadMs = 3000;
    t.dwRefusalLingerMs = 300;
    t.dwPublishConnectMs = 1000;
    t.dwPublishAnswerMs = 1000;
    t.dwPublishRetryMs = 250;
    return t;
}

relaywire::Request RequestFor(uint32_t streamId, uint32_t receiverId) {
    relaywire::Request r;
    r.streamId = streamId;
    r.receiverId = receiverId;
    return r;
}

class LocalSource : public ::testing::Test {
protected:
    void StartManager(const tag_RELAY_TIMING& t) {
        manager = new VideoMCUManager(t);
        ASSERT_TRUE(manager->Start(0, 0, 0, 1));
        port = manager->GetListenPort();
        ASSERT_NE(port, 0);
        IVideoLocalSource* ls = nullptr;
        ASSERT_TRUE(manager->CreateLocalSource(kStreamId, &ls));
        source = static_cast<VideoLocalSource*>(ls);
        ASSERT_TRUE(source->Open(kStreamId, &context, &sink));
    }
    void SetUp() override { StartManager(ShortLimits()); }
    void TearDown() override {
        if (manager != nullptr) {
            if (source != nullptr) {
                source->Close();
                manager->DestroyLocalSource(kStreamId);
            }
            manager->Stop();
        }
    }
    // After the test's own Close: from then on the upkeep may delete the source.
    void Forget() {
        source = nullptr;
        manager->DestroyLocalSource(kStreamId);
    }
    // Subscribes peer as receiverId from the loopback host `from` (null: 127.0.0.1); the
    // answer byte.
    int Subscribe(RelayPeerClient& peer, uint32_t receiverId, uint32_t streamId = kStreamId,
                  const char* from = nullptr) {
        if (!peer.Connect(port, "127.0.0.1", from)) return -100;
        if (!peer.Send(relaywire::SubscribeHandshake(RequestFor(streamId, receiverId)))) {
            return -101;
        }
        return peer.ReadAnswer(3000);
    }
    // Sends the mode as the subscriber (the opener's code) and waits for the sender to take it.
    bool SetMode(RelayPeerClient& peer, uint8_t mode) {
        const size_t before = sink.Count(LOCAL_LINK_MODE_CHANGED);
        if (!peer.Send(relaywire::Command(115, 1, {mode}))) return false;
        return WaitFor([&] { return sink.Count(LOCAL_LINK_MODE_CHANGED) > before; }, 3000);
    }
    bool Frame(uint8_t type, bool key, uint32_t ts, uint32_t bytes = 32) {
        Bytes data(bytes, static_cast<uint8_t>(ts));
        return source->SendFrame(data.data(), bytes, type, key ? 1 : 0, 25, ts);
    }

    VideoMCUManager* manager = nullptr;  // deletes itself in Stop
    VideoLocalSource* source = nullptr;
    RecordingSink sink;
    int context = 0;
    uint16_t port = 0;
};

struct Sent {
    uint8_t type;
    bool key;
};
const Sent kMix[] = {{kVideo, true}, {kAudio, false}, {kVideo, false}, {kAudio, false}};

struct ModeCase {
    const char* name;
    uint8_t mode;
    std::vector<uint8_t> expectTypes;  // in order
};

// Subscribers that come up at different moments get their heart-beats from one upkeep pass
// a period (the pass queues the round first and wakes the send workers after it): each still
// gets one every period, never sooner, and the passes do not grow with the subscribers.
TEST_F(LocalSource, SubscribersShareTheHeartbeatPassAndEachGetsItsPeriod) {
    tag_RELAY_TIMING t = ShortLimits();
    t.dwHeartbeatMs = 200;
    TearDown();
    source = nullptr;
    StartManager(t);
    constexpr size_t kPeers = 4;
    std::vector<std::unique_ptr<RelayPeerClient>> peers;
    for (uint32_t i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<RelayPeerClient>());
        ASSERT_EQ(Subscribe(*peers.back(), 40 + i), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    const uint64_t passes0 = manager->GetUpkeepPasses();
    const auto start = SteadyClock::now();
    std::vector<std::vector<uint32_t>> ticks(kPeers);
    // Five periods of each subscriber's heart-beats, read in turn.
    while (MsSince(start) < 1100) {
        for (size_t i = 0; i < kPeers; ++i) {
            relaywire::Header h{};
            std::vector<uint8_t> payload;
            while (peers[i]->ReadPacket(&h, &payload, 5)) {
                if (h.type == relaywire::kControlType && h.seq == 3 && payload.size() == 4) {
                    ticks[i].push_back(relaywire::Get32(payload.data()));
                }
            }
        }
    }
    const uint64_t passes = manager->GetUpkeepPasses() - passes0;
    for (size_t i = 0; i < kPeers; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(ticks[i].size(), 4u) << "heart-beats stopped coming";
        for (size_t k = 1; k < ticks[i].size(); ++k) {
            EXPECT_GE(ticks[i][k] - ticks[i][k - 1], 200u);
        }
    }
    // One pass a period for all four, and the rates once a second (a pass each for
    // separate subscribers would be 20 or more).
    EXPECT_LE(passes, 12u);
}

TEST_F(LocalSource, ModeDecidesWhatTheSubscriberGets) {
    const ModeCase cases[] = {
        {"none", STREAM_MODE_NONE, {}},
        {"all", STREAM_MODE_ALL, {kVideo, kAudio, kVideo, kAudio}},
        {"video", STREAM_MODE_VIDEO, {kVideo, kVideo}},
        {"audio", STREAM_MODE_AUDIO, {kAudio, kAudio}},
    };
    uint32_t receiver = 1;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RelayPeerClient peer;
        ASSERT_EQ(Subscribe(peer, receiver++), 0);
        ASSERT_TRUE(SetMode(peer, c.mode));
        uint32_t ts = 1000;
        for (const Sent& s : kMix) ASSERT_TRUE(Frame(s.type, s.key, ts += 40));
        const std::vector<Media> got = ReadMediaThenQuiet(peer, c.expectTypes.size(), 400);
        std::vector<uint8_t> types;
        for (const Media& m : got) types.push_back(m.header.type);
        EXPECT_EQ(types, c.expectTypes);
        for (const Media& m : got) {
            // [u32 12 + len][header][data] without the prefix: flags rate × 8 | 6 | key.
            EXPECT_EQ(m.header.length, 32u);
            EXPECT_EQ(m.header.flags & ~1, (25 << 3) | 6);
        }
        peer.Close();
    }
}

TEST_F(LocalSource, VideoStartsAndResumesAtAKeyFrame) {
    RelayPeerClient peer;
    ASSERT_EQ(Subscribe(peer, 9), 0);
    // A new subscriber: the non-key frame before the first key frame is not sent.
    ASSERT_TRUE(Frame(kVideo, false, 100));
    ASSERT_TRUE(Frame(kVideo, true, 140));
    std::vector<Media> got = ReadMedia(peer, 1, 2000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header.timestamp, 140u);
    EXPECT_EQ(got[0].header.flags & 1, 1);
    // Audio only: video is held back; back to all: video resumes at the next key frame.
    ASSERT_TRUE(SetMode(peer, STREAM_MODE_AUDIO));
    ASSERT_TRUE(Frame(kVideo, true, 180));
    ASSERT_TRUE(Frame(kAudio, false, 200));
    ASSERT_TRUE(SetMode(peer, STREAM_MODE_ALL));
    ASSERT_TRUE(Frame(kVideo, false, 220));
    ASSERT_TRUE(Frame(kAudio, false, 240));
    ASSERT_TRUE(Frame(kVideo, true, 260));
    ASSERT_TRUE(Frame(kVideo, false, 300));
    got = ReadMediaThenQuiet(peer, 4, 400);
    std::vector<uint32_t> stamps;
    for (const Media& m : got) stamps.push_back(m.header.timestamp);
    EXPECT_EQ(stamps, (std::vector<uint32_t>{200, 240, 260, 300}));
}

TEST_F(LocalSource, SequenceNumbersCountAudioAndVideoApart) {
    RelayPeerClient peer;
    ASSERT_EQ(Subscribe(peer, 3), 0);
    ASSERT_TRUE(Frame(kVideo, true, 10));
    ASSERT_TRUE(Frame(kAudio, false, 20));
    ASSERT_TRUE(Frame(kVideo, false, 30));
    ASSERT_TRUE(Frame(kAudio, false, 40));
    ASSERT_TRUE(Frame(kAudio, false, 50));
    const std::vector<Media> got = ReadMedia(peer, 5, 2000);
    ASSERT_EQ(got.size(), 5u);
    std::vector<uint16_t> seqs;
    for (const Media& m : got) seqs.push_back(m.header.seq);
    // The source's counters start at 0 for each kind.
    EXPECT_EQ(seqs, (std::vector<uint16_t>{0, 0, 1, 1, 2}));
}

TEST_F(LocalSource, SubscribeAnswersAndTheSameReceiverReplacesTheFirst) {
    RelayPeerClient unknown;
    EXPECT_EQ(Subscribe(unknown, 5, kStreamId + 1), RELAY_ANSWER_NO_SOURCE);

    RelayPeerClient first;
    ASSERT_EQ(Subscribe(first, 5), 0);
    EXPECT_TRUE(sink.WaitEvent(LOCAL_LINK_CONNECTED, 0, 2000));
    // The key-frame request can follow the connected event by a moment.
    EXPECT_TRUE(WaitFor([&] { return sink.keyRequests.load() >= 1; }, 2000))
        << "a new subscriber asks for a key frame";
    RelayPeerClient second;
    ASSERT_EQ(Subscribe(second, 5), 0);
    EXPECT_TRUE(first.WaitClosed(3000));
    EXPECT_EQ(source->GetStreamCount(), 1u);
    ASSERT_TRUE(Frame(kVideo, true, 77));
    const std::vector<Media> got = ReadMedia(second, 1, 2000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header.timestamp, 77u);
}

// Subscribes that reuse a served receiver id from loopback hosts other than its subscriber's.
class LocalSourceTakeover : public LocalSource {
protected:
    static constexpr int kSilenceMs = takeovertest::kSilenceMs;
    void SetUp() override {
        tag_RELAY_TIMING t = ShortLimits();
        t.dwTakeoverSilenceMs = kSilenceMs;
        StartManager(t);
    }
};

TEST_F(LocalSourceTakeover, ReusedReceiverIdIsTakenOnlyFromTheSameHostOrASilentOne) {
    uint32_t ts = 0;
    for (size_t i = 0; i < std::size(takeovertest::kCases); ++i) {
        const takeovertest::Case& row = takeovertest::kCases[i];
        SCOPED_TRACE(row.Name());
        const uint32_t receiver = 40 + static_cast<uint32_t>(i);
        RelayPeerClient first;
        ASSERT_EQ(Subscribe(first, receiver), 0);
        ASSERT_TRUE(Frame(kVideo, true, ++ts));
        ASSERT_EQ(ReadMedia(first, 1, 3000).size(), 1u);
        manager->SetTakeoverCheck(row.check);
        if (row.silent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * kSilenceMs + 100));
        } else {
            // The subscriber's keep-alive, as a receive source sends it.
            ASSERT_TRUE(first.Send(relaywire::Command(114, ts, relaywire::U32Payload(ts))));
        }

        RelayPeerClient second;
        const int answer = Subscribe(second, receiver, kStreamId, row.host);
        manager->SetTakeoverCheck(true);
        ASSERT_TRUE(Frame(kVideo, true, ++ts));
        RelayPeerClient& served = row.replaced ? second : first;
        const std::vector<Media> got = ReadMedia(served, 1, 3000);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].header.timestamp, ts);
        if (row.replaced) {
            EXPECT_EQ(answer, 0);
            EXPECT_TRUE(first.WaitClosed(3000));
        } else {
            EXPECT_EQ(answer, RELAY_ANSWER_ID_IN_USE);
            EXPECT_FALSE(first.WaitClosed(0));
        }
        first.Close();
        second.Close();
    }
}

TEST_F(LocalSource, FrameWithoutSenderIsDropped) {
    EXPECT_FALSE(Frame(kVideo, true, 1));
    RelayPeerClient peer;
    ASSERT_EQ(Subscribe(peer, 4), 0);
    EXPECT_TRUE(Frame(kVideo, true, 2));
    source->Close();
    EXPECT_TRUE(peer.WaitClosed(3000));
    // From its close on the manager's upkeep may delete a registered source at any moment,
    // so the closed source asked for a frame is one of the test's own.
    Forget();
    VideoLocalSource own(manager);
    ASSERT_TRUE(own.Open(kStreamId + 1, nullptr, nullptr));
    own.Close();
    Bytes data(32, 3);
    EXPECT_FALSE(own.SendFrame(data.data(), 32, kVideo, 1, 25, 3))
        << "a closed source takes no frame";
}

// A job that holds the pool's only worker.
class BusyJob : public IZRThreadProxyEvent {
public:
    int32_t OnThreadProxyRun(uint32_t, uint32_t) override { return 5; }
};

TEST_F(LocalSource, SubscribersNeedNoPoolWorkerButAPublishDoes) {
    ZRThreadPool* pool = nullptr;
    ASSERT_TRUE(manager->GetThreadPool(&pool));
    // No more workers are started on demand, and the one there is stays busy.
    pool->Create(0, 0, 0);
    BusyJob busy;
    ASSERT_NE(pool->Attach(&busy), 0u);
    // Subscribers are written by the send workers, not the pool.
    RelayPeerClient peer;
    ASSERT_EQ(Subscribe(peer, 6), 0);
    EXPECT_TRUE(Frame(kVideo, true, 1));
    EXPECT_EQ(ReadMediaThenQuiet(peer, 1, 200).size(), 1u);
    IVideoLocalSource* other = nullptr;
    ASSERT_TRUE(manager->CreateLocalSource(701, &other));
    ASSERT_TRUE(other->Open(701, nullptr, nullptr));
    const char addresses[1][RELAY_ADDRESS_SIZE] = {"127.0.0.1"};
    EXPECT_FALSE(other->PublishToRelay(0, 1, addresses, 1, 9)) << "no worker: not published";
    pool->Detach(&busy);
    other->Close();
    manager->DestroyLocalSource(701);
}

TEST_F(LocalSource, TwoHundredSubscribersTakeOnlyTheFixedSendWorkers) {
    const int before = relaytest::CountThreads();
    constexpr int kPeers = 200;
    std::vector<std::unique_ptr<RelayPeerClient>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<RelayPeerClient>());
        ASSERT_EQ(Subscribe(*peers.back(), 1000 + i), 0) << "subscriber " << i;
    }
    ASSERT_TRUE(Frame(kVideo, true, 1));
    for (int i = 0; i < kPeers; ++i) {
        ASSERT_EQ(ReadMedia(*peers[i], 1, 5000).size(), 1u) << "subscriber " << i;
    }
    const size_t workers = RelaySendWorkers::DefaultWorkerCount();
    EXPECT_LE(manager->GetSendWorkers().GetRunningWorkers(), workers);
    // The send workers, and the select thread pairs (one per 64 sockets) whose receive
    // threads read the subscribers' commands.
    const int selects = 2 * ((kPeers + 63) / 64);
    EXPECT_LE(relaytest::CountThreads() - before, static_cast<int>(workers) + selects)
        << "threads grew with the subscribers";
}

TEST_F(LocalSource, OneStalledSubscriberDoesNotHoldBackTheOthers) {
    RelayPeerClient stalled, a, b;
    ASSERT_EQ(Subscribe(stalled, 1), 0);
    ASSERT_EQ(Subscribe(a, 2), 0);
    ASSERT_EQ(Subscribe(b, 3), 0);
    // Far more than the socket buffers hold: the stalled subscriber's sender blocks.
    constexpr int kFrames = 600;
    std::thread readers[2];
    std::vector<Media> got[2];
    RelayPeerClient* peers[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        readers[i] = std::thread([&, i] { got[i] = ReadMedia(*peers[i], kFrames, 20000); });
    }
    for (int f = 0; f < kFrames; ++f) {
        ASSERT_TRUE(Frame(kVideo, f == 0, 1000 + static_cast<uint32_t>(f), 2000));
        if (f % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& r : readers) r.join();
    for (const auto& g : got) {
        ASSERT_EQ(g.size(), static_cast<size_t>(kFrames));
        for (int f = 0; f < kFrames; ++f) {
            ASSERT_EQ(g[static_cast<size_t>(f)].header.timestamp, 1000u + f) << f;
        }
    }
}

TEST_F(LocalSource, CloseDuringACommandCallbackReturnsAfterItAndNoCallFollows) {
    RelayPeerClient peer;
    ASSERT_EQ(Subscribe(peer, 8), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.calls.load() >= 2; }, 2000));  // event 2, key frame
    sink.holdMs.store(300);
    ASSERT_TRUE(peer.Send(relaywire::Command(117, 1)));
    ASSERT_TRUE(WaitFor([&] { return sink.inside.load(); }, 3000));
    const auto start = SteadyClock::now();
    source->Close();
    EXPECT_FALSE(sink.inside.load()) << "Close returned while the callback ran";
    EXPECT_GE(MsSince(start), 100);
    const int after = sink.calls.load();
    // Commands and the upkeep go on trying to reach the sink; none does.
    peer.Send(relaywire::Command(117, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sink.calls.load(), after);
    Forget();
}

TEST_F(LocalSource, CloseDuringTheUpkeepsReceiversCallbackReturnsAfterIt) {
    // The upkeep reports receivers present without holding a lock of the source.
    sink.holdReceiversMs.store(300);
    RelayPeerClient peer;
    ASSERT_EQ(Subscribe(peer, 8), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.inside.load(); }, 3000));
    source->Close();
    EXPECT_FALSE(sink.inside.load()) << "Close returned while the callback ran";
    const int after = sink.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sink.calls.load(), after);
    Forget();
}

// Publishing against the fake relay.
class Publishing : public LocalSource {
protected:
    void SetUp() override {
        LocalSource::SetUp();
        ASSERT_TRUE(relay.Start());
    }
    bool Publish(uint32_t key, uint16_t relayPort, const char* address = "127.0.0.1") {
        char addresses[2][RELAY_ADDRESS_SIZE] = {};
        strncpy(addresses[0], address, RELAY_ADDRESS_SIZE - 1);
        return source->PublishToRelay(0, key, addresses, 1, relayPort);
    }
    FakeRelayPublishServer relay;
};

TEST_F(Publishing, HandshakeThenModeThenMedia) {
    FakeRelayPublishServer::Script script;
    script.mode = STREAM_MODE_ALL;
    script.keyFrameRequest = true;
    relay.SetScript(script);
    ASSERT_TRUE(Publish(42, relay.GetPort()));
    const Bytes hs = relay.GetHandshake(0);
    // The word 0xFEFE0830 then the source's stream id, both little-endian.
    EXPECT_EQ(hs, (Bytes{0x30, 0x08, 0xFE, 0xFE, 0xBC, 0x02, 0x00, 0x00}));
    EXPECT_TRUE(sink.WaitEvent(LOCAL_LINK_CONNECTING, 0, 2000));
    EXPECT_TRUE(sink.WaitEvent(LOCAL_LINK_CONNECTED, 0, 2000));
    EXPECT_TRUE(sink.WaitEvent(LOCAL_LINK_MODE_CHANGED, STREAM_MODE_ALL, 2000));
    EXPECT_TRUE(WaitFor([&] { return sink.keyRequests.load() >= 1; }, 2000));
    const std::vector<Event> events = sink.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].ip, 0x7F000001u);
    EXPECT_EQ(events[0].port, relay.GetPort());
    EXPECT_EQ(events[0].context, &context);
    ASSERT_TRUE(WaitFor([&] { return Frame(kVideo, true, 500); }, 2000));
    ASSERT_TRUE(Frame(kAudio, false, 520));
    EXPECT_TRUE(relay.WaitPackets(0, [](const std::vector<FakeRelayPublishServer::Packet>& ps) {
        int media = 0;
        for (const auto& p : ps) media += p.header.type != relaywire::kControlType ? 1 : 0;
        return media >= 2;
    }, 3000));
    // Heart-beats in the publisher's form.
    EXPECT_TRUE(relay.WaitPackets(0, [](const std::vector<FakeRelayPublishServer::Packet>& ps) {
        for (const auto& p : ps) {
            if (p.header.type == relaywire::kControlType && p.header.seq == 103 &&
                p.payload.size() == 4) {
                return true;
            }
        }
        return false;
    }, 3000));
    // Twice to the same address: still one link.
    EXPECT_TRUE(Publish(43, relay.GetPort()));
    EXPECT_TRUE(Publish(42, relay.GetPort()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(relay.GetConnectionCount(), 1u);
    EXPECT_EQ(source->GetStreamCount(), 1u);
}

TEST_F(Publishing, NothingFlowsBeforeTheRelaySetsAMode) {
    ASSERT_TRUE(Publish(42, relay.GetPort()));
    ASSERT_TRUE(sink.WaitEvent(LOCAL_LINK_CONNECTED, 0, 2000));
    for (uint32_t ts = 1; ts < 10; ++ts) Frame(kVideo, true, ts);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& p : relay.GetPackets(0)) {
        EXPECT_EQ(p.header.type, relaywire::kControlType);
    }
}

struct FailCase {
    const char* name;
    int answer;          // the relay's script; 0 with no listener at all
    bool listening;
    uint32_t value;      // of event 3
};

TEST_F(Publishing, FailuresAreReportedAndRetriedAfterThePause) {
    const FailCase cases[] = {
        {"refused with 10", RELAY_ANSWER_NOT_SERVED, true, RELAY_ANSWER_NOT_SERVED},
        {"no answer", FakeRelayPublishServer::kSilent, true, PUBLISH_FAIL_NO_ANSWER},
        {"closed before answering", FakeRelayPublishServer::kClose, true,
         PUBLISH_FAIL_NO_ANSWER},
        {"nobody listens", 0, false, PUBLISH_FAIL_UNREACHABLE},
    };
    uint32_t key = 1;
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRelayPublishServer server;
        ASSERT_TRUE(server.Start());
        server.SetAnswers({c.answer});
        uint16_t p = server.GetPort();
        if (!c.listening) server.Stop();
        {
            std::lock_guard<std::mutex> lock(sink.m);
            sink.events.clear();
        }
        ASSERT_TRUE(Publish(key, p));
        EXPECT_TRUE(WaitFor([&] { return sink.Count(LOCAL_LINK_FAILED) >= 2; }, 10000));
        EXPECT_TRUE(sink.Has(LOCAL_LINK_FAILED, c.value));
        EXPECT_EQ(sink.Count(LOCAL_LINK_CONNECTED), 0u);
        if (c.listening) {
            ASSERT_TRUE(server.WaitConnections(2, 3000));
            // The next attempt one pause (250 ms here) after the failure.
            const int64_t gap = server.GetAcceptedAtMs(1) - server.GetAcceptedAtMs(0);
            EXPECT_GE(gap, 240);
            EXPECT_LT(gap, 5000);
        }
        source->RemoveStream(key);
        ++key;
    }
}

TEST_F(Publishing, ClearWhileWaitingForAnAnswerReturnsPromptly) {
    const tag_RELAY_TIMING defaults;
    manager->Stop();
    manager = nullptr;
    source = nullptr;
    // The system's limits: the answer would be waited for 15 s.
    StartManager(defaults);
    relay.SetAnswers({FakeRelayPublishServer::kSilent});
    const int threads = relaytest::CountThreads();
    ASSERT_TRUE(Publish(42, relay.GetPort()));
    ASSERT_FALSE(relay.GetHandshake(0).empty());
    const auto start = SteadyClock::now();
    source->Clear();
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(source->GetStreamCount(), 0u);
    EXPECT_LE(relaytest::CountThreads(), threads + 1);
}

TEST_F(Publishing, SilentRelayIsReportedWithItsAddressAndReconnected) {
    tag_RELAY_TIMING t = ShortLimits();
    t.dwSilenceMs = 300;
    manager->Stop();
    manager = nullptr;
    source = nullptr;
    StartManager(t);
    FakeRelayPublishServer::Script script;
    script.keepAliveMs = 0;
    script.echoHeartbeats = false;
    relay.SetScript(script);
    ASSERT_TRUE(Publish(42, relay.GetPort()));
    ASSERT_TRUE(sink.WaitEvent(LOCAL_LINK_TIMEOUT, 0, 3000));
    for (const Event& e : sink.Events()) {
        if (e.code == LOCAL_LINK_TIMEOUT) {
            EXPECT_EQ(e.ip, 0x7F000001u);
            EXPECT_EQ(e.port, relay.GetPort());
        }
    }
    EXPECT_TRUE(relay.WaitConnections(2, 3000)) << "the send loop connects again";
}

TEST(LocalSourceLifetime, ThreadsAndDescriptorsComeBackToTheirBaseline) {
    const int threads = relaytest::ThreadBaseline();
    const int fds = nettest::CountOpenFds();
    {
        FakeRelayPublishServer relay;
        ASSERT_TRUE(relay.Start());
        FakeRelayPublishServer::Script script;
        script.mode = 1;
        relay.SetScript(script);
        auto* manager = new VideoMCUManager(ShortLimits());
        ASSERT_TRUE(manager->Start(0, 0, 0, 1));
        IVideoLocalSource* ls = nullptr;
        ASSERT_TRUE(manager->CreateLocalSource(kStreamId, &ls));
        ASSERT_TRUE(ls->Open(kStreamId, nullptr, nullptr));
        const char addresses[1][RELAY_ADDRESS_SIZE] = {"127.0.0.1"};
        // Keys and receiver ids share the sender map: the subscriber's id is another one.
        ASSERT_TRUE(ls->PublishToRelay(0, 100, addresses, 1, relay.GetPort()));
        RelayPeerClient peer;
        ASSERT_TRUE(peer.Connect(manager->GetListenPort()));
        ASSERT_TRUE(peer.Send(relaywire::SubscribeHandshake(RequestFor(kStreamId, 1))));
        ASSERT_EQ(peer.ReadAnswer(3000), 0);
        ASSERT_TRUE(relay.WaitConnections(1, 3000));
        Bytes frame(100, 1);
        ls->SendFrame(frame.data(), 100, kVideo, 1, 25, 1);
        ls->Close();
        manager->DestroyLocalSource(kStreamId);
        manager->Stop();
    }
    // Joined threads leave the task list a moment after their join; under the thread
    // sanitizer on a loaded machine that moment can last seconds.
    EXPECT_TRUE(WaitFor([&] { return relaytest::CountThreads() <= threads; }, 15000))
        << relaytest::CountThreads() << " threads, " << threads << " before";
    EXPECT_LE(nettest::CountOpenFds(), fds);
}

}  // namespace
