#include "media/relay/VideoReceiveSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/net/NetTestUtil.h"
#include "media/relay/RelayTestUtil.h"
#include "media/relay/VideoMCUManager.h"
#include "media/relay/VideoReceiveManager.h"
#include "peers/FakeRelayServer.h"
#include "peers/RelayWire.h"

namespace {

// Under ThreadSanitizer the process runs several times slower than real time needs: frames
// delayed by the machine come closer together when they catch up, so the spacing of single
// frames is left to the other builds (their mean interval is checked in all).
#if defined(__SANITIZE_THREAD__)
constexpr bool kRealTimeFigures = false;
#else
constexpr bool kRealTimeFigures = true;
#endif

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A tiny recorder of what a receive source reports.
class RecordingSink : public IVideoReceiveSourceEvent {
public:
    struct Event {
        uint32_t code, ip;
        uint16_t port;
        uint32_t value;
    };
    struct Frame {
        uint8_t type;
        uint32_t timestamp;
        int64_t atMs;
    };

    bool OnReceiveFrame(const uint8_t*, uint32_t, uint8_t type, uint8_t, uint8_t,
                        uint32_t timestamp) override {
        if (onFrame) onFrame();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_Frames.push_back(Frame{type, timestamp, MsSince(m_start)});
        m_cond.notify_all();
        return type >= 100 || playAudio.load();
    }
    void OnFirstKeyFrame(const uint8_t*, uint32_t, uint8_t type, uint32_t timestamp) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_FirstKeys.push_back(FirstKey{type, timestamp, m_Frames.size(), MsSince(m_start)});
    }
    struct FirstKey {
        uint8_t type;
        uint32_t timestamp;
        size_t framesBefore;  // frames delivered before it
        int64_t atMs;
    };
    std::vector<FirstKey> FirstKeys() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_FirstKeys;
    }
    void OnReceiveSourceEvent(uint32_t code, uint32_t ip, uint16_t port, uint32_t value,
                              uint32_t) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_Events.push_back(Event{code, ip, port, value});
        m_cond.notify_all();
    }
    std::vector<uint32_t> Codes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<uint32_t> out;
        for (const Event& e : m_Events) out.push_back(e.code);
        return out;
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_Events;
    }
    std::vector<Frame> Frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_Frames;
    }
    // Waits until code has been reported n times.
    bool WaitEvent(uint32_t code, size_t n, int ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            size_t k = 0;
            for (const Event& e : m_Events) k += e.code == code;
            return k >= n;
        });
    }
    bool WaitFrames(size_t n, int ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms),
                               [&] { return m_Frames.size() >= n; });
    }

    std::atomic<bool> playAudio{true};
    std::function<void()> onFrame;

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Event> m_Events;
    std::vector<Frame> m_Frames;
    std::vector<FirstKey> m_FirstKeys;
    Clock::time_point m_start = Clock::now();
};

tag_RELAY_TIMING ShortTiming() {
    tag_RELAY_TIMING t;
    t.dwConnectMs = 1000;
    // Long enough for a live relay's answer on a machine loaded by the sanitizer suites.
    t.dwAnswerMs = 1000;
    t.dwRetryMs = 200;
    t.dwPayloadMs = 2000;
    t.dwModeRepeatMs = 200;
    t.dwModeRefreshMs = 300;
    t.dwKeepAliveMs = 300;
    return t;
}

tag_RELAY_SERVER Entry(const std::vector<std::string>& a, const std::vector<std::string>& b,
                       uint16_t portA, uint16_t portB) {
    const Bytes bytes = relaywire::RelayServerBytes(a, b, portA, portB);
    tag_RELAY_SERVER e;
    static_assert(sizeof(e) == relaywire::kRelayServerSize);
    memcpy(&e, bytes.data(), sizeof(e));
    return e;
}

tag_RELAY_SERVER Direct(uint16_t port) { return Entry({"127.0.0.1"}, {}, port, 0); }

// A receive source whose link cannot be opened the first n times a relay accepts it, as when
// no select thread can take another send channel.
class LinkFailingSource : public VideoReceiveSource {
public:
    LinkFailingSource(VideoMCUManager* owner, int failures)
        : VideoReceiveSource(owner), m_failures(failures) {}
    bool CreateSendChannel() override {
        if (m_failures.fetch_sub(1) > 0) return false;
        return VideoReceiveSource::CreateSendChannel();
    }

private:
    std::atomic<int> m_failures;
};

class RelayReceive : public ::testing::Test {
protected:
    void StartWith(const tag_RELAY_TIMING& t) {
        manager = new VideoMCUManager(t);
        ASSERT_TRUE(manager->Start(0, 0, 0, 1));
        IVideoReceiveSource* s = nullptr;
        ASSERT_TRUE(manager->CreateReceiveSource(77, &s));
        source = s;
    }
    void SetUp() override { StartWith(ShortTiming()); }
    void TearDown() override {
        if (source != nullptr) source->Close();
        if (manager != nullptr) manager->Stop();
    }
    bool ConnectTo(const std::vector<tag_RELAY_SERVER>& entries) {
        return source->Connect(0, 1, entries.data(), static_cast<int>(entries.size()), 4242, 77,
                               &sink);
    }
    std::vector<uint16_t> CodesOf(FakeRelayServer& s, size_t connection) {
        std::vector<uint16_t> codes;
        for (const auto& c : s.GetCommands(connection)) codes.push_back(c.code);
        return codes;
    }

    VideoMCUManager* manager = nullptr;
    IVideoReceiveSource* source = nullptr;
    RecordingSink sink;
};

TEST_F(RelayReceive, RequestBytesSitAtTheirOffsets) {
    FakeRelayServer relay;
    ASSERT_TRUE(relay.Start());
    struct Case {
        const char* name;
        tag_RELAY_SERVER entry;
        relaywire::Request want;
    } cases[] = {
        {"direct: no upstream named", Direct(relay.GetPort()), {}},
        {"cascade: A's addresses and port", Entry({"10.9.8.7", "relay-a.example"}, {"127.0.0.1"}, 9906, relay.GetPort()), {}},
    };
    cases[1].want.address[0] = "10.9.8.7";
    cases[1].want.address[1] = "relay-a.example";
    cases[1].want.port = 9906;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        cases[i].want.streamId = 4242;
        cases[i].want.receiverId = 77;
        IVideoReceiveSource* s = nullptr;
        ASSERT_TRUE(manager->CreateReceiveSource(100 + static_cast<uint32_t>(i), &s));
        ASSERT_TRUE(s->Connect(0, 1, &cases[i].entry, 1, 4242, 77, &sink));
        const Bytes hs = relay.GetHandshake(i);
        ASSERT_EQ(hs.size(), 140u);
        EXPECT_EQ(relaywire::Get32(hs.data()), relaywire::kSubscribeWord);
        EXPECT_EQ(Bytes(hs.begin() + 4, hs.end()), relaywire::RequestBytes(cases[i].want));
        s->Close();
    }
}

TEST_F(RelayReceive, OpensWithKeyFrameModeAllKeyFrameAndReportsConnecting) {
    FakeRelayServer relay;
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTED, 1, 3000));
    ASSERT_TRUE(relay.WaitCommands(0, 3, 3000));
    const auto commands = relay.GetCommands(0);
    EXPECT_EQ(commands[0].code, 117);
    EXPECT_EQ(commands[1].code, 115);
    EXPECT_EQ(commands[1].payload, Bytes{1});
    EXPECT_EQ(commands[2].code, 117);
    const auto events = sink.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].code, RECEIVE_LINK_CONNECTING);
    EXPECT_EQ(events[0].ip, 0x7F000001u);
    EXPECT_EQ(events[0].port, relay.GetPort());
    EXPECT_EQ(events[1].code, RECEIVE_LINK_CONNECTED);
    EXPECT_EQ(events[1].value, 0u);
    EXPECT_TRUE(source->IsConnected());
}

TEST_F(RelayReceive, RefusalIsReportedAndRetriedAfterOnePause) {
    FakeRelayServer relay;
    relay.SetAnswers({3, 0});
    ASSERT_TRUE(relay.Start());
    const auto start = Clock::now();
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTED, 1, 5000));
    EXPECT_GE(MsSince(start), 200 - 20);
    const std::vector<uint32_t> want = {11, 13, 11, 12};
    EXPECT_EQ(sink.Codes(), want);
    EXPECT_EQ(sink.Events()[1].value, 3u);
}

TEST_F(RelayReceive, FailsOverAfterThreeFailuresOnAnEntry) {
    struct Case {
        const char* name;
        int first;  // the first entry's answer
        int failedOpens;  // links that cannot be opened after an accepting answer
        std::vector<uint32_t> codes;
        size_t attemptsOnFirst;
        int64_t minGapMs;  // between attempts on the first entry: what fails, then the pause
    } cases[] = {
        {"silent", FakeRelayServer::kSilent, 0, {11, 11, 11, 11, 12}, 3,
         static_cast<int64_t>(ShortTiming().dwAnswerMs + ShortTiming().dwRetryMs)},
        {"refuses 3", 3, 0, {11, 13, 11, 13, 11, 13, 11, 12}, 3, 200},
        {"accepts but the link does not open", 0, 3, {11, 11, 11, 11, 12}, 3, 200},
        {"live", 0, 0, {11, 12}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink caseSink;
        FakeRelayServer first, second;
        first.SetAnswers({c.first});
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(second.Start());
        auto* failing = new LinkFailingSource(manager, c.failedOpens);
        VideoReceiveManager::SourcePtr owned(failing);
        if (!manager->GetReceiveManager()->Register(200, owned)) {
            FAIL() << "id 200 in use";
        }
        IVideoReceiveSource* s = failing;
        const tag_RELAY_SERVER entries[] = {Direct(first.GetPort()), Direct(second.GetPort())};
        ASSERT_TRUE(s->Connect(0, 1, entries, 2, 4242, 77, &caseSink));
        ASSERT_TRUE(caseSink.WaitEvent(RECEIVE_LINK_CONNECTED, 1, 10000));
        EXPECT_EQ(caseSink.Codes(), c.codes);
        EXPECT_EQ(first.GetConnectionCount(), c.attemptsOnFirst);
        EXPECT_EQ(second.GetConnectionCount(), c.attemptsOnFirst == 1 ? 0u : 1u);
        // One retry pause apart (after the answer's time limit for the silent relay): never
        // sooner; later only by what a loaded machine adds.
        for (size_t i = 1; i < c.attemptsOnFirst; ++i) {
            const int64_t gap = first.GetAcceptedAtMs(i) - first.GetAcceptedAtMs(i - 1);
            EXPECT_GE(gap, c.minGapMs - 20) << "attempt " << i;
            EXPECT_LT(gap, c.minGapMs + 200 + 1500) << "attempt " << i;
        }
        if (c.failedOpens > 0) {
            // A link that could not be opened was closed at once and never sent a command.
            for (size_t i = 0; i < c.attemptsOnFirst; ++i) {
                EXPECT_TRUE(first.WaitEnded(i, 1000)) << "attempt " << i;
                EXPECT_TRUE(first.GetCommands(i).empty()) << "attempt " << i;
            }
            EXPECT_TRUE(second.WaitCommands(0, 3, 3000));
        }
        s->Close();
        // The next case registers the same id once the upkeep has deleted this one.
        for (int i = 0; i < 200 && manager->GetReceiveManager()->Contains(200); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

class RelayReceiveQuickRetry : public RelayReceive {
protected:
    void SetUp() override {
        tag_RELAY_TIMING t = ShortTiming();
        t.dwRetryMs = 30;
        StartWith(t);
    }
};

TEST_F(RelayReceiveQuickRetry, KeepsAtMostEightEntriesAndWrapsToTheFirst) {
    std::vector<tag_RELAY_SERVER> entries;
    std::vector<uint16_t> ports;
    for (int i = 0; i < 12; ++i) {
        // A port that refuses at once: bound for a moment to learn a free number.
        ports.push_back(nettest::ClosedPort());
        entries.push_back(Direct(ports.back()));
    }
    ASSERT_TRUE(ConnectTo(entries));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTING, 8 * 3 + 1, 10000));
    source->Close();
    source = nullptr;
    std::vector<uint16_t> tried;
    for (const auto& e : sink.Events()) {
        if (e.code == RECEIVE_LINK_CONNECTING) tried.push_back(e.port);
    }
    for (size_t i = 0; i < 8 * 3; ++i) {
        EXPECT_EQ(tried[i], ports[i / 3]) << "attempt " << i;
    }
    EXPECT_EQ(tried[8 * 3], ports[0]);
}

TEST_F(RelayReceive, EchoesHeartbeatsWithTheirCodeAndKeepsTheLinkAlive) {
    FakeRelayServer relay;
    relay.SetHeartbeat(100);
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTED, 1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_GE(relay.GetEchoes(0), 5);
    std::vector<int64_t> keepAlives;
    for (const auto& c : relay.GetCommands(0)) {
        if (c.code == 114) {
            EXPECT_EQ(c.payload.size(), 4u);
            keepAlives.push_back(c.atMs);
        }
    }
    ASSERT_GE(keepAlives.size(), 2u);
    for (size_t i = 1; i < keepAlives.size(); ++i) {
        EXPECT_GE(keepAlives[i] - keepAlives[i - 1], 300 - 30);
    }
}

TEST_F(RelayReceive, MutedRelayGetsAtMostOneModeRefreshPerPeriod) {
    FakeRelayServer relay;
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTED, 1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int refreshes = 0;
    for (const auto& c : relay.GetCommands(0)) refreshes += c.code == 115;
    // The opening 115, then one per 300 ms after the first 300 ms of silence.
    EXPECT_GE(refreshes, 2);
    EXPECT_LE(refreshes, 1 + 1500 / 300 + 1);
}

// The upkeep of a connected source sleeps until its next keep-alive or mode refresh (it
// looked every 10 ms, about 150 passes here), and still sends both on their periods from the
// link coming up.
TEST_F(RelayReceive, UpkeepSleepsBetweenTheKeepAlivesAndRefreshesOfALink) {
    FakeRelayServer relay;
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTED, 1, 3000));
    const uint64_t before = manager->GetUpkeepPasses();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_LE(manager->GetUpkeepPasses() - before, 40u) << "the upkeep polled";
    const auto commands = relay.GetCommands(0);
    for (uint16_t code : {114, 115}) {
        SCOPED_TRACE(code);
        std::vector<int64_t> at;
        // The opening 115 is not the upkeep's.
        for (size_t i = 3; i < commands.size(); ++i) {
            if (commands[i].code == code) at.push_back(commands[i].atMs);
        }
        ASSERT_GE(at.size(), 3u);
        // The first within a period and some slack of the link coming up.
        EXPECT_LE(at[0], 300 + 200);
        for (size_t i = 1; i < at.size(); ++i) {
            EXPECT_GE(at[i] - at[i - 1], 300 - 30);
            EXPECT_LE(at[i] - at[i - 1], 300 + 200);
        }
    }
}

TEST_F(RelayReceive, ModeNoneIsRepeatedWhileMediaKeepsComing) {
    FakeRelayServer relay;
    FakeRelayServer::Stream stream;
    stream.enabled = true;
    relay.SetStream(stream);
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTED, 1, 3000));
    source->SetMode(STREAM_MODE_NONE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    int zeros = 0;
    for (const auto& c : relay.GetCommands(0)) zeros += c.code == 115 && c.payload == Bytes{0};
    EXPECT_GE(zeros, 1 + 3);
    EXPECT_LE(zeros, 1 + 1000 / 200 + 1);
}

TEST_F(RelayReceive, OversizedLengthIsALostLinkAndReconnects) {
    FakeRelayServer relay;
    FakeRelayServer::Stream stream;
    stream.enabled = true;
    stream.oversizedAfter = 10;
    relay.SetStream(stream);
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_DISCONNECTED, 1, 5000));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTED, 2, 5000));
    EXPECT_GE(relay.GetConnectionCount(), 2u);
}

// The loop reads its socket ahead of the packet in hand: however the relay's bytes are cut
// into writes (several packets in one, a header or payload split across writes, a payload
// larger than the read-ahead with the next header behind it), every packet comes out whole
// and in order.
TEST_F(RelayReceive, PacketsComeOutWholeHoweverTheStreamIsCut) {
    nettest::Listener relay;
    ASSERT_TRUE(relay.ok);
    const std::vector<size_t> sizes = {10, 200, 3000, 1, 40000, 5, 16384, 700};
    Bytes stream;
    std::vector<size_t> starts;  // offset of each packet in the stream
    for (size_t i = 0; i < sizes.size(); ++i) {
        starts.push_back(stream.size());
        const Bytes p = relaywire::Packet(106, MEDIA_FLAG_KEY, static_cast<uint16_t>(i + 1),
                                          1000 + 40 * static_cast<uint32_t>(i),
                                          nettest::Pattern(sizes[i], static_cast<uint8_t>(i)));
        stream.insert(stream.end(), p.begin(), p.end());
    }
    // Cut points: the first three packets go in one write; the fourth is split inside its
    // header; the large one goes in 7000-byte pieces, the last of them carrying part of the
    // next header; the seventh starts byte by byte, and the rest goes in one write.
    std::vector<size_t> cuts = {starts[3], starts[3] + 5, starts[3] + 12};
    for (size_t at = starts[4] + 7000; at < starts[5] + 9; at += 7000) cuts.push_back(at);
    cuts.push_back(starts[5] + 9);
    for (size_t at = starts[6]; at < starts[6] + 20; ++at) cuts.push_back(at);
    cuts.push_back(stream.size());

    source->SetDelay(0);
    const tag_RELAY_SERVER entry = Direct(relay.port);
    ASSERT_TRUE(source->Connect(1, 1, &entry, 1, 4242, 77, &sink));
    const int fd = relay.Accept();
    ASSERT_GE(fd, 0);
    uint8_t handshake[140];  // the subscribe word and the request
    ASSERT_TRUE(nettest::ReadAll(fd, handshake, sizeof(handshake)));
    const uint8_t answer = 0;
    ASSERT_TRUE(nettest::WriteAll(fd, &answer, 1));
    size_t from = 0;
    for (size_t cut : cuts) {
        ASSERT_TRUE(nettest::WriteAll(fd, stream.data() + from, cut - from));
        from = cut;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::vector<Bytes> payloads;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (payloads.size() < sizes.size() && Clock::now() < end) {
        uint8_t type = 0, key = 0, rate = 0;
        uint8_t* packet = nullptr;
        uint32_t length = 0, ts = 0, span = 0;
        if (!source->PopFrame(&type, &packet, &length, &key, &rate, &ts, &span)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        EXPECT_EQ(type, 106);
        EXPECT_EQ(ts, 1000 + 40 * payloads.size());
        payloads.emplace_back(packet + 12, packet + 12 + length);
        delete[] packet;
    }
    EXPECT_TRUE(source->IsConnected());
    close(fd);
    ASSERT_EQ(payloads.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        EXPECT_EQ(payloads[i], nettest::Pattern(sizes[i], static_cast<uint8_t>(i)));
    }
}

class RelayReceiveSilence : public RelayReceive {
protected:
    void SetUp() override {
        tag_RELAY_TIMING t = ShortTiming();
        t.dwSilenceMs = 800;
        StartWith(t);
    }
};

TEST_F(RelayReceiveSilence, SilentRelayTimesOutAndIsReconnected) {
    FakeRelayServer relay;
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_TIMEOUT, 1, 5000));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTED, 2, 5000));
}

// Pacing: 25 fps video and 50/s audio; the video frames reach the sink about 40 ms apart
// whether or not the audio is played.
TEST_F(RelayReceive, VideoIsPacedAtItsOwnRateWhetherOrNotAudioIsPlayed) {
    for (bool playAudio : {true, false}) {
        SCOPED_TRACE(playAudio ? "audio played" : "audio not played");
        RecordingSink caseSink;
        caseSink.playAudio.store(playAudio);
        FakeRelayServer relay;
        FakeRelayServer::Stream stream;
        stream.enabled = true;
        relay.SetStream(stream);
        ASSERT_TRUE(relay.Start());
        IVideoReceiveSource* s = nullptr;
        ASSERT_TRUE(manager->CreateReceiveSource(300 + playAudio, &s));
        s->SetDelay(100);
        const tag_RELAY_SERVER entry = Direct(relay.GetPort());
        ASSERT_TRUE(s->Connect(0, 1, &entry, 1, 4242, 77, &caseSink));
        ASSERT_TRUE(caseSink.WaitFrames(150, 10000));
        s->Close();
        std::vector<int64_t> video;
        for (const auto& f : caseSink.Frames()) {
            if (f.type >= 100) video.push_back(f.atMs);
        }
        ASSERT_GE(video.size(), 40u);
        // Skip the start-up burst; then the mean gap is the frame interval.
        const size_t from = 10;
        const double mean = double(video.back() - video[from]) / double(video.size() - 1 - from);
        EXPECT_GT(mean, 30.0);
        EXPECT_LT(mean, 50.0);
        // Played at twice the rate, the buffer runs dry, waits for its target again and
        // bursts: many frames come much closer together than the frame interval.
        size_t close = 0;
        for (size_t i = from + 1; i < video.size(); ++i) close += video[i] - video[i - 1] < 25;
        if (kRealTimeFigures) {
            EXPECT_LT(close, (video.size() - from) / 5);
        }
    }
}

TEST_F(RelayReceive, FirstKeyFrameIsHandedOverAtOnceAndStillPlaysOnceAtItsTime) {
    // 25 video and 50 audio frames a second with the channels' 100 ms delay: the key frame
    // that starts the stream reaches the sink as it arrives, long before the buffer lets it
    // play, and then plays once, first, at its time.
    FakeRelayServer relay;
    FakeRelayServer::Stream stream;
    stream.enabled = true;
    relay.SetStream(stream);
    ASSERT_TRUE(relay.Start());
    source->SetDelay(100);
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitFrames(30, 5000));
    const std::vector<RecordingSink::FirstKey> keys = sink.FirstKeys();
    ASSERT_EQ(keys.size(), 1u) << "once a link";
    EXPECT_GE(keys[0].type, 100);
    EXPECT_EQ(keys[0].framesBefore, 0u) << "handed over before anything played";
    std::vector<RecordingSink::Frame> video;
    for (const auto& f : sink.Frames()) {
        if (f.type >= 100) video.push_back(f);
    }
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(video[0].timestamp, keys[0].timestamp) << "the same frame plays first";
    size_t plays = 0;
    for (const auto& f : video) plays += f.timestamp == keys[0].timestamp;
    EXPECT_EQ(plays, 1u);
    // Playout still waits for the buffer's fill (about 100 ms of stream after the key).
    EXPECT_GE(video[0].atMs - keys[0].atMs, 60);
}

TEST_F(RelayReceive, DeliveryWakesOnlyForPushedPacketsNeverOnATimer) {
    // Ten video frames a second with no receive delay: each frame is due the moment it is
    // pushed. A delivery thread that polled for due packets would wake many times between two
    // frames and again while the relay is quiet; one woken by the push wakes once a frame.
    FakeRelayServer relay;
    FakeRelayServer::Stream stream;
    stream.enabled = true;
    stream.videoFps = 10;
    stream.audioPerSecond = 0;
    stream.muteAfterMs = 1000;
    relay.SetStream(stream);
    ASSERT_TRUE(relay.Start());
    source->SetDelay(0);
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitFrames(8, 5000));
    // The relay goes quiet; time passes with nothing to deliver.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    auto* concrete = dynamic_cast<VideoReceiveSource*>(source);
    ASSERT_NE(concrete, nullptr);
    const uint32_t wakeups = concrete->GetDeliveryWakeups();
    const size_t frames = sink.Frames().size();
    // One wake for the link coming up and at most one for each frame pushed.
    EXPECT_LE(wakeups, frames + 1) << frames << " frames";
    EXPECT_GE(wakeups, 1u);
}

TEST_F(RelayReceive, CloseDuringACallbackReturnsAfterItAndNoCallFollows) {
    FakeRelayServer relay;
    FakeRelayServer::Stream stream;
    stream.enabled = true;
    relay.SetStream(stream);
    ASSERT_TRUE(relay.Start());
    std::atomic<bool> inside{false}, release{false}, calledAfter{false}, closed{false};
    sink.onFrame = [&] {
        if (closed.load()) calledAfter.store(true);
        inside.store(true);
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    source->SetDelay(0);
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    for (int i = 0; i < 500 && !inside.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(inside.load());
    std::thread closer([&] {
        source->Close();
        closed.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(closed.load());  // waits for the callback
    release.store(true);
    closer.join();
    source = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(calledAfter.load());
}

TEST_F(RelayReceive, ResetReconnectsAskingForTheNewStream) {
    FakeRelayServer relay;
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTED, 1, 3000));
    const auto start = Clock::now();
    source->Reset(5151);
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_DISCONNECTED, 1, 1000));
    EXPECT_LT(MsSince(start), 500);  // the blocked read ended at once
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTED, 2, 3000));
    const Bytes hs = relay.GetHandshake(1);
    ASSERT_EQ(hs.size(), 140u);
    EXPECT_EQ(relaywire::ReadRequest(hs.data() + 4).streamId, 5151u);
}

TEST_F(RelayReceive, CommandsGoOutInTheOpenersForm) {
    FakeRelayServer relay;
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(ConnectTo({Direct(relay.GetPort())}));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTED, 1, 3000));
    ASSERT_TRUE(relay.WaitCommands(0, 3, 3000));
    source->SetMode(STREAM_MODE_AUDIO);
    source->SetMode(STREAM_MODE_NONE);
    source->RequestKeyFrame();
    const Bytes data(499, 0x42);
    source->SendTransparentData(7, data.data(), 499);
    source->SendTransparentData(7, data.data(), 500);  // type plus 500: dropped
    ASSERT_TRUE(relay.WaitCommands(0, 3 + 5, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<FakeRelayServer::Command> got;
    for (const auto& c : relay.GetCommands(0)) {
        if (c.code != 114 && !(c.code == 115 && c.payload == Bytes{1})) got.push_back(c);
    }
    // After the opening 117, 115 and 117: mode 3 with its key-frame request, mode 0 alone,
    // the key-frame request, the opaque data with its type first.
    ASSERT_EQ(got.size(), 2u + 5u);
    EXPECT_EQ(got[2].code, 115);
    EXPECT_EQ(got[2].payload, Bytes{3});
    EXPECT_EQ(got[3].code, 117);
    EXPECT_EQ(got[4].code, 115);
    EXPECT_EQ(got[4].payload, Bytes{0});
    EXPECT_EQ(got[5].code, 117);
    EXPECT_EQ(got[6].code, 119);
    ASSERT_EQ(got[6].payload.size(), 500u);
    EXPECT_EQ(got[6].payload[0], 7);
    EXPECT_EQ(source->GetMode(), uint32_t(STREAM_MODE_NONE));
}

TEST_F(RelayReceive, CloseWhileConnectingToAFullAcceptQueueReturnsPromptly) {
    nettest::SilentPort silent;
    ASSERT_TRUE(ConnectTo({Direct(silent.port())}));
    ASSERT_TRUE(sink.WaitEvent(RECEIVE_LINK_CONNECTING, 1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    source->Close();
    source = nullptr;
    EXPECT_LT(MsSince(start), 1000);
}

// The time limits as they are in use (seconds long), so that only a close can end a wait.
class RelayReceiveFullTiming : public RelayReceive {
protected:
    void SetUp() override { StartWith(tag_RELAY_TIMING{}); }
};

// Close ends whatever wait the receive loop is in: the source is deleted by the upkeep only
// once the loop's pass has returned, so the time to its removal bounds the loop's wait.
TEST_F(RelayReceiveFullTiming, CloseEndsEveryWaitOfTheReceiveLoopPromptly) {
    enum class Wait { Connect, Answer, Header, Payload, RetryPause };
    const struct Case {
        const char* name;
        Wait wait;
    } cases[] = {
        {"connecting to a full accept queue", Wait::Connect},
        {"waiting for the answer", Wait::Answer},
        {"reading a header", Wait::Header},
        {"reading a payload", Wait::Payload},
        {"pausing before a retry", Wait::RetryPause},
    };
    uint32_t id = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink caseSink;
        nettest::SilentPort silent;
        FakeRelayServer relay;
        relay.SetAnswers({c.wait == Wait::Answer ? FakeRelayServer::kSilent
                          : c.wait == Wait::RetryPause ? 3
                                                       : 0});
        ASSERT_TRUE(relay.Start());
        nettest::Listener raw;
        ASSERT_TRUE(raw.ok);
        const uint16_t port = c.wait == Wait::Connect   ? silent.port()
                              : c.wait == Wait::Payload ? raw.port
                                                        : relay.GetPort();
        IVideoReceiveSource* s = nullptr;
        ++id;
        ASSERT_TRUE(manager->CreateReceiveSource(id, &s));
        const tag_RELAY_SERVER entry = Direct(port);
        ASSERT_TRUE(s->Connect(0, 1, &entry, 1, 4242, 77, &caseSink));
        int peer = -1;
        switch (c.wait) {
            case Wait::Connect:
                ASSERT_TRUE(caseSink.WaitEvent(RECEIVE_LINK_CONNECTING, 1, 3000));
                break;
            case Wait::Answer:
                ASSERT_EQ(relay.GetHandshake(0).size(), 140u);
                break;
            case Wait::Header:
                ASSERT_TRUE(caseSink.WaitEvent(RECEIVE_LINK_CONNECTED, 1, 3000));
                break;
            case Wait::Payload: {
                // Accepted, then a header announcing 100 bytes and only 10 of them.
                peer = raw.Accept(3000);
                ASSERT_GE(peer, 0);
                uint8_t hs[140];
                ASSERT_TRUE(nettest::ReadAll(peer, hs, sizeof(hs)));
                const uint8_t accept = 0;
                ASSERT_TRUE(nettest::WriteAll(peer, &accept, 1));
                const Bytes packet = relaywire::Packet(106, 6, 1, 1000, Bytes(100, 0x11));
                ASSERT_TRUE(nettest::WriteAll(peer, packet.data(), relaywire::kHeaderSize + 10));
                ASSERT_TRUE(caseSink.WaitEvent(RECEIVE_LINK_CONNECTED, 1, 3000));
                break;
            }
            case Wait::RetryPause:
                ASSERT_TRUE(caseSink.WaitEvent(RECEIVE_LINK_FAILED, 1, 3000));
                break;
        }
        // Let the loop settle into its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = Clock::now();
        s->Close();
        while (manager->GetReceiveManager()->Contains(id) && MsSince(start) < 10000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_LT(MsSince(start), 500);
        if (peer >= 0) close(peer);
    }
}

TEST(RelayReceiveLifetime, ThreadsAndDescriptorsComeBackToTheirBaseline) {
    const int threads = relaytest::ThreadBaseline();
    const int fds = nettest::CountOpenFds();
    {
        FakeRelayServer relay;
        FakeRelayServer::Stream stream;
        stream.enabled = true;
        relay.SetStream(stream);
        ASSERT_TRUE(relay.Start());
        RecordingSink sink;
        auto* manager = new VideoMCUManager(ShortTiming());
        ASSERT_TRUE(manager->Start(0, 0, 0, 1));
        IVideoReceiveSource* s = nullptr;
        ASSERT_TRUE(manager->CreateReceiveSource(1, &s));
        const tag_RELAY_SERVER entry = Direct(relay.GetPort());
        ASSERT_TRUE(s->Connect(0, 1, &entry, 1, 4242, 77, &sink));
        ASSERT_TRUE(sink.WaitFrames(5, 5000));
        manager->Stop();  // removes the source too
        relay.Stop();
    }
    for (int i = 0; i < 1500 && relaytest::CountThreads() != threads; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(relaytest::CountThreads(), threads);
    EXPECT_EQ(nettest::CountOpenFds(), fds);
}

}  // namespace
