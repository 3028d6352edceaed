#include "framework/net/ZRTeamSession.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "NetTestUtil.h"
#include "TeamTestUtil.h"
#include "framework/runtime/MsgHeader.h"

using namespace nettest;
typedef std::vector<uint8_t> Bytes;

namespace {

// Bytes the C heap hands out, large (mapped) blocks included.
size_t HeapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

std::atomic<DWORD> g_now{1000000};
DWORD FakeClock() { return g_now.load(); }

class TeamSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000000;
        ASSERT_TRUE(session.Connect(pair.Take(), true, true));
    }
    IdleManager manager;
    SocketPair pair;
    RecordingSession session{&manager, &FakeClock};
};

// Messages of the sizes around the header and chunk boundaries, and their expected delivery.
struct Stream {
    Bytes bytes;
    std::vector<Received> expect;
};
Stream MakeStream() {
    Stream s;
    const size_t sizes[] = {0, 1, 15, 16, 17, 1000, 5000};
    uint32_t i = 0;
    for (size_t n : sizes) {
        const Bytes payload = Pattern(n, static_cast<uint8_t>(i * 31));
        const Bytes f = Frame(100 + i, 7 * i, payload);
        s.bytes.insert(s.bytes.end(), f.begin(), f.end());
        s.expect.push_back({100 + i, 7 * i, payload, n == 0});
        ++i;
    }
    return s;
}

TEST_F(TeamSessionTest, EverySplitPointGivesTheSameMessages) {
    const Stream s = MakeStream();
    for (size_t cut = 0; cut <= s.bytes.size(); ++cut) {
        if (cut > 0) session.PushChunk(s.bytes.data(), cut);
        if (cut < s.bytes.size()) session.PushChunk(s.bytes.data() + cut, s.bytes.size() - cut);
        session.ProcessReceiveData();
        ASSERT_EQ(session.received, s.expect) << "cut at " << cut;
        session.received.clear();
    }
}

TEST_F(TeamSessionTest, RandomChunkingsGiveTheSameMessages) {
    const Stream s = MakeStream();
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        // Chunks of 1 to 1024 bytes, as the receive thread makes them; parsed now and then.
        std::uniform_int_distribution<size_t> size(1, round % 2 ? 1024 : 20);
        size_t pos = 0;
        while (pos < s.bytes.size()) {
            const size_t n = std::min(size(rng), s.bytes.size() - pos);
            session.PushChunk(s.bytes.data() + pos, n);
            pos += n;
            if (rng() % 3 == 0) session.ProcessReceiveData();
        }
        session.ProcessReceiveData();
        ASSERT_EQ(session.received, s.expect) << "round " << round;
        session.received.clear();
    }
}

struct RefusedHeaderCase {
    const char* name;
    Bytes first;  // a chunk whose header is refused
};

TEST_F(TeamSessionTest, RefusedHeaderDropsTheChunkAndTheNextStartsANewHeader) {
    const Bytes good = Frame(9, 1, {0xAA});
    Bytes badMagic = Frame(5, 0, {1, 2}, 0x12345678);
    badMagic.insert(badMagic.end(), good.begin(), good.end());  // dropped with its chunk
    Bytes bigEndian = Frame(5, 0, {});
    bigEndian[0] = 0x64;
    bigEndian[1] = 0x61;
    bigEndian[2] = 0x01;
    bigEndian[3] = 0xBB;
    const RefusedHeaderCase cases[] = {
        {"WrongMagic", badMagic},
        {"BigEndianMagic", bigEndian},
        {"LengthOneAboveTheCap", Header(5, 0, 40960001)},
    };
    for (const auto& c : cases) {
        session.PushChunk(c.first);
        session.PushChunk(good);
        session.ProcessReceiveData();
        ASSERT_EQ(session.received.size(), 1u) << c.name;
        EXPECT_EQ(session.received[0].cmd, 9u) << c.name;
        EXPECT_EQ(session.received[0].payload, Bytes{0xAA}) << c.name;
        session.received.clear();
    }
    // A refused header leaves the link open.
    EXPECT_FALSE(session.IsClosed());
}

TEST_F(TeamSessionTest, LengthAtTheCapIsAcceptedAndDelivered) {
    const uint32_t cap = 40960000;
    const size_t heapBefore = HeapInUse();
    session.PushChunk(Header(77, 3, cap));
    // A header-sized chunk now is payload, not a new message.
    const Bytes keepAlive = Frame(1, 0, {});
    session.PushChunk(keepAlive);
    session.ProcessReceiveData();
    EXPECT_TRUE(session.received.empty());
    // The announced length alone allocates nothing near it: the payload grows with the
    // bytes that arrive.
    EXPECT_LT(HeapInUse(), heapBefore + (1u << 20));
    Bytes chunk(1024);
    uint32_t have = static_cast<uint32_t>(keepAlive.size());
    int pushed = 0;
    while (have < cap) {
        const uint32_t n = std::min<uint32_t>(1024, cap - have);
        for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>(have + i);
        session.PushChunk(chunk.data(), n);
        have += n;
        if (++pushed % 1024 == 0) session.ProcessReceiveData();
    }
    session.ProcessReceiveData();
    ASSERT_EQ(session.received.size(), 1u);
    const Received& r = session.received[0];
    EXPECT_EQ(r.cmd, 77u);
    ASSERT_EQ(r.payload.size(), cap);
    EXPECT_EQ(memcmp(r.payload.data(), keepAlive.data(), 16), 0);
    EXPECT_EQ(r.payload[cap - 1], static_cast<uint8_t>(cap - 1));
}

TEST_F(TeamSessionTest, SixtyFourMessagesInOneChunkAllArriveButARunawayChunkIsCut) {
    Bytes full;
    for (int i = 0; i < 64; ++i) {
        const Bytes f = Frame(200 + i, 0, {});
        full.insert(full.end(), f.begin(), f.end());
    }
    ASSERT_EQ(full.size(), 1024u);
    session.PushChunk(full);
    session.ProcessReceiveData();
    EXPECT_EQ(session.received.size(), 64u);
    session.received.clear();

    // 150 messages in one item cannot come from the receive thread: the stream is taken as
    // out of step after 100 passes, and the next chunk starts afresh.
    Bytes runaway;
    for (int i = 0; i < 150; ++i) {
        const Bytes f = Frame(300, 0, {});
        runaway.insert(runaway.end(), f.begin(), f.end());
    }
    session.PushChunk(runaway);
    session.PushChunk(Frame(9, 0, {1}));
    session.ProcessReceiveData();
    ASSERT_GE(session.received.size(), 2u);
    EXPECT_LT(session.received.size(), 151u);
    EXPECT_EQ(session.received.back().cmd, 9u);
}

TEST_F(TeamSessionTest, CloseInsideTheCallbackStopsParsingSafely) {
    // Two whole messages and the start of a third in one chunk, more in a second chunk; the
    // first callback closes the session. Nothing more is delivered and nothing is freed
    // twice (the sanitizer builds check the latter).
    for (bool emptyFirst : {false, true}) {
        IdleManager m;
        SocketPair p;
        RecordingSession s(&m);
        ASSERT_TRUE(s.Connect(p.Take(), true, true));
        Bytes chunk = Frame(1000, 0, emptyFirst ? Bytes{} : Pattern(40, 1));
        const Bytes second = Frame(1001, 0, Pattern(40, 2));
        const Bytes third = Frame(1002, 0, Pattern(40, 3));
        chunk.insert(chunk.end(), second.begin(), second.end());
        chunk.insert(chunk.end(), third.begin(), third.begin() + 10);
        s.PushChunk(chunk);
        s.PushChunk(Bytes(third.begin() + 10, third.end()));
        s.onReceive = [](RecordingSession* self, const Received&) { self->Close(); };
        s.readAfterCallback = true;
        s.ProcessReceiveData();
        EXPECT_EQ(s.received.size(), 1u);
        EXPECT_EQ(s.afterCallback, s.received[0].payload);
        EXPECT_EQ(s.GetSocket(), -1);
        EXPECT_EQ(s.ReceiveChannel(), nullptr);
        s.ProcessReceiveData();
        EXPECT_EQ(s.received.size(), 1u);
    }
}

TEST_F(TeamSessionTest, ProcessingAgainInsideTheCallbackKeepsTheOrder) {
    // Chunks of 10 bytes: more than one batch, and messages end inside chunks.
    const Stream s = MakeStream();
    for (size_t off = 0; off < s.bytes.size(); off += 10) {
        session.PushChunk(s.bytes.data() + off, std::min<size_t>(10, s.bytes.size() - off));
    }
    session.onReceive = [](RecordingSession* self, const Received&) {
        self->ProcessReceiveData();
    };
    session.ProcessReceiveData();
    EXPECT_EQ(session.received, s.expect);
}

TEST_F(TeamSessionTest, TimeOutCountsFromTheLastReceivedBytes) {
    EXPECT_FALSE(session.IsTimeout());  // starts the clock
    g_now += 15000;
    EXPECT_FALSE(session.IsTimeout());
    g_now += 1;
    EXPECT_TRUE(session.IsTimeout());
    // Received bytes refresh the activity time.
    session.PushChunk(Frame(1, 0, {}));
    session.ProcessReceiveData();
    EXPECT_FALSE(session.IsTimeout());
    g_now += 15001;
    EXPECT_TRUE(session.IsTimeout());
}

TEST_F(TeamSessionTest, TimeOutRestartsWhenTheClockWraps) {
    g_now = 0xFFFFF000u;
    EXPECT_FALSE(session.IsTimeout());
    g_now = 0x100;  // wrapped: below the stored time
    EXPECT_FALSE(session.IsTimeout());
    g_now += 15001;
    EXPECT_TRUE(session.IsTimeout());
}

TEST_F(TeamSessionTest, HeartbeatGoesOutEveryFiveSecondsWhateverElseIsSent) {
    std::vector<DWORD> sentAt;
    const DWORD start = g_now;
    for (int step = 0; step <= 600; ++step) {  // 60 s in 100 ms steps
        if (step % 7 == 0) session.SendPacket(50, 0, "x", 1);  // other traffic
        session.SendHeartbeat();
        for (Bytes b = session.PopSent(); !b.empty(); b = session.PopSent()) {
            if (GetLE32(b.data() + 8) == 1) {
                // tag_QUEUED_BUFFER prefix 16, then exactly the 16 keep-alive bytes.
                const Bytes keepAlive = {16, 0,    0,    0,    0xBB, 0x01, 0x61, 0x64, 1, 0,
                                         0,  0,    0,    0,    0,    0,    0,    0,    0, 0};
                EXPECT_EQ(b, keepAlive);
                sentAt.push_back(g_now - start);
            }
        }
        g_now += 100;
    }
    ASSERT_EQ(sentAt.size(), 11u);
    for (size_t i = 0; i < sentAt.size(); ++i) {
        EXPECT_EQ(sentAt[i], 5100u * (i + 1));
    }
}

TEST_F(TeamSessionTest, AfterSetClosedNothingIsQueuedAndTheTimeOutIsImmediate) {
    session.SetClosed();
    EXPECT_TRUE(session.IsClosed());
    EXPECT_TRUE(session.IsTimeout());
    EXPECT_EQ(session.GetLastActiveTime(), 1u);
    session.SendPacket(5, 0, "abc", 3);
    session.SendHeartbeat();
    g_now += 6000;
    session.SendHeartbeat();
    EXPECT_TRUE(session.PopSent().empty());
    EXPECT_EQ(session.SendRaw("abc", 3), 0);
    uint8_t buf[4];
    EXPECT_EQ(session.Recv(buf, 4), 0);
    EXPECT_EQ(session.RecvAll(buf, 4), 0);
}

TEST_F(TeamSessionTest, SendPacketQueuesHeaderAndPayload) {
    session.SendPacket(0x01020304, 0xA0B0C0D0, "hello", 5);
    const Bytes b = session.PopSent();
    ASSERT_EQ(b.size(), 4u + 16u + 5u);
    EXPECT_EQ(GetLE32(b.data()), 21u);
    const Bytes expect = {0xBB, 0x01, 0x61, 0x64, 0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0,
                          0xA0, 5,    0,    0,    0,    'h',  'e',  'l',  'l',  'o'};
    EXPECT_EQ(Bytes(b.begin() + 4, b.end()), expect);
}

TEST(ZRTeamSession, ConnectRefusesNegativeHandlesAndAcceptsDescriptorZero) {
    IdleManager m;
    RecordingSession s(&m);
    EXPECT_FALSE(s.Connect(-1, true, true));
    SocketPair p;
    const int saved = dup(0);
    ASSERT_EQ(dup2(p.fd[0], 0), 0);
    EXPECT_TRUE(s.Connect(0, true, true));
    EXPECT_EQ(s.GetSocket(), 0);
    EXPECT_NE(s.SendChannel(), nullptr);
    EXPECT_NE(s.ReceiveChannel(), nullptr);
    s.Close();
    EXPECT_EQ(s.GetSocket(), -1);
    if (saved >= 0) {
        dup2(saved, 0);
        close(saved);
    }
}

TEST(ZRTeamSession, ChannelsNeedAManagerAndAreNotCreatedTwice) {
    SocketPair p;
    RecordingSession orphan(nullptr);
    EXPECT_FALSE(orphan.Connect(p.Take(), true, false));
    IdleManager m;
    SocketPair q;
    RecordingSession s(&m);
    ASSERT_TRUE(s.Connect(q.Take(), true, true));
    EXPECT_FALSE(s.CreateSendChannel());
    EXPECT_FALSE(s.CreateReceiveChannel());
}

TEST(ZRTeamSession, DirectReadsRefreshActivityAndMarkAPeerClose) {
    IdleManager m;
    SocketPair p;
    RecordingSession s(&m, &FakeClock);
    g_now = 5000;
    ASSERT_TRUE(s.Connect(p.Take(), false, false));
    uint8_t buf[8];
    EXPECT_EQ(s.Recv(buf, 8), 0);  // nothing there
    ASSERT_TRUE(WriteAll(p.fd[1], "abcdefgh", 8));
    g_now = 6000;
    EXPECT_EQ(s.Recv(buf, 3), 3);
    EXPECT_EQ(s.GetLastActiveTime(), 6000u);
    g_now = 7000;
    EXPECT_EQ(s.RecvAll(buf, 5), 5);
    EXPECT_EQ(s.GetLastActiveTime(), 7000u);
    close(p.fd[1]);
    p.fd[1] = -1;
    EXPECT_EQ(s.Recv(buf, 8), 0);
    EXPECT_TRUE(s.IsClosed());
}

TEST(ZRTeamSession, DestructorClosesAConnectionStillOpen) {
    const int before = CountOpenFds();
    {
        IdleManager m;
        SocketPair p;
        auto* s = new RecordingSession(&m);
        ASSERT_TRUE(s->Connect(p.Take(), true, true));
        s->SendPacket(3, 0, "abc", 3);
        s->PushChunk(Frame(3, 0, {}));
        // Deleted through the base with channels and queued data: nothing may leak.
        ZRTeamSession* base = s;
        delete base;
    }
    EXPECT_EQ(CountOpenFds(), before);
}

// A session whose socket writes fail or succeed on request.
class FlakySendSession : public RecordingSession {
public:
    using RecordingSession::RecordingSession;
    int32_t SendRaw(const void*, int32_t len) override {
        ++calls;
        return fail ? -1 : len;
    }
    bool fail = true;
    int calls = 0;
};

TEST(ZRTeamSendChannel, DoSendReportsProgressOnlyWhenBytesWereWritten) {
    IdleManager m;
    SocketPair p;
    FlakySendSession s(&m);
    ASSERT_TRUE(s.Connect(p.Take(), true, false));
    s.SendPacket(5, 0, "abc", 3);
    ZRTeamSendChannel* ch = s.SendChannel();
    // A failing socket: no progress (the thread then waits instead of spinning), and the
    // message stays queued.
    EXPECT_FALSE(ch->DoSend());
    EXPECT_FALSE(ch->DoSend());
    EXPECT_TRUE(ch->HasPending());
    s.fail = false;
    EXPECT_TRUE(ch->DoSend());
    EXPECT_FALSE(ch->HasPending());
    EXPECT_FALSE(ch->DoSend());  // nothing left
    EXPECT_EQ(s.calls, 3);
}

// Records each write its SendRaw is asked for and writes only that block.
class OneBlockSession : public RecordingSession {
public:
    using RecordingSession::RecordingSession;
    int32_t SendRaw(const void*, int32_t len) override {
        lengths.push_back(len);
        return len;
    }
    std::vector<int32_t> lengths;
};

TEST(ZRTeamSendChannel, AnOverriddenSendRawStillSeesEveryBlockOnItsOwn) {
    IdleManager m;
    SocketPair p;
    OneBlockSession s(&m);
    ASSERT_TRUE(s.Connect(p.Take(), true, false));
    for (uint32_t len : {3u, 0u, 500u}) s.SendPacket(5, 0, Bytes(len, 1).data(), len);
    ZRTeamSendChannel* ch = s.SendChannel();
    while (ch->DoSend()) {
    }
    EXPECT_EQ(s.lengths, (std::vector<int32_t>{19, 16, 516}));
    EXPECT_FALSE(ch->HasPending());
}

TEST(ZRTeamSendChannel, GatheredWritesKeepTheStreamWholeAcrossShortWrites) {
    // Many queued messages, small and large, through a socket whose peer reads slowly: the
    // writes take several blocks at once and stop anywhere inside one, and the peer must
    // still see exactly the framed stream, in order.
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
    };
    const Case cases[] = {
        {"SmallMessages", {0, 1, 7, 100, 1000}},
        {"AroundTheGatherLimits", {0, 60000, 1, 70000, 300000, 5}},
    };
    for (const Case& c : cases) {
        PlainManager m;
        ASSERT_TRUE(m.Connect(0, 0, 0, 1, false));
        SocketPair p;
        int small = 4096;
        setsockopt(p.fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
        RecordingSession s(&m);
        ASSERT_TRUE(s.Connect(p.Take(), true, false));
        Bytes expect;
        for (uint32_t i = 0; i < 400; ++i) {
            const size_t n = c.sizes[i % c.sizes.size()];
            const Bytes payload = Pattern(n, static_cast<uint8_t>(i));
            // A message the full queue refuses is not on the wire; every other one is.
            if (s.SendPacket(i, 0, payload.data(), static_cast<uint32_t>(n))) {
                const Bytes f = Frame(i, 0, payload);
                expect.insert(expect.end(), f.begin(), f.end());
            }
        }
        Bytes got;
        std::vector<uint8_t> buf(3000);
        const uint64_t end = NowMs() + 20000;
        while (got.size() < expect.size() && NowMs() < end) {
            pollfd pf{p.fd[1], POLLIN, 0};
            if (poll(&pf, 1, 100) <= 0) continue;
            const ssize_t r = recv(p.fd[1], buf.data(), buf.size(), MSG_DONTWAIT);
            if (r > 0) got.insert(got.end(), buf.begin(), buf.begin() + r);
        }
        ASSERT_EQ(got.size(), expect.size()) << c.name;
        EXPECT_TRUE(got == expect) << c.name;
        s.Close();
        m.Disconnect();
    }
}

// Drains what the session's end of the pair has been sent, until want bytes came or 10 s.
Bytes ReadPeer(int fd, size_t want) {
    Bytes got;
    std::vector<uint8_t> buf(65536);
    const uint64_t end = NowMs() + 10000;
    while (got.size() < want && NowMs() < end) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 100) <= 0) continue;
        const ssize_t r = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (r > 0) got.insert(got.end(), buf.begin(), buf.begin() + r);
    }
    return got;
}

TEST(ZRTeamSendChannel, AFullQueueRefusesTheSendAndLosesNothingItAccepted) {
    IdleManager m;
    m.SetSendQueueLimit(100);
    SocketPair p;
    RecordingSession s(&m);
    ASSERT_TRUE(s.Connect(p.Take(), true, false));
    ZRTeamSendChannel* ch = s.SendChannel();
    const Bytes a = Pattern(30, 1), b = Pattern(30, 2), c = Pattern(30, 3);
    // 46 + 46 bytes fit under 100; a third message would not.
    EXPECT_TRUE(s.SendPacket(1, 0, a.data(), 30));
    EXPECT_TRUE(s.SendPacket(2, 0, b.data(), 30));
    EXPECT_FALSE(s.SendPacket(3, 0, c.data(), 30));
    EXPECT_EQ(ch->GetPendingBytes(), 92u);
    EXPECT_EQ(ch->GetCount(), 2u);
    // Written, the bytes no longer count: the refused message goes now.
    while (ch->DoSend()) {
    }
    EXPECT_EQ(ch->GetPendingBytes(), 0u);
    EXPECT_TRUE(s.SendPacket(3, 0, c.data(), 30));
    // An empty queue takes one message of any size, so that none is refused for good.
    const Bytes big = Pattern(500, 4);
    EXPECT_FALSE(s.SendPacket(4, 0, big.data(), 500));
    while (ch->DoSend()) {
    }
    EXPECT_TRUE(s.SendPacket(4, 0, big.data(), 500));
    while (ch->DoSend()) {
    }
    Bytes expect;
    for (const Bytes& f : {Frame(1, 0, a), Frame(2, 0, b), Frame(3, 0, c), Frame(4, 0, big)}) {
        expect.insert(expect.end(), f.begin(), f.end());
    }
    EXPECT_EQ(ReadPeer(p.fd[1], expect.size()), expect);
    // Blocks queued by hand count the same way: a refused one is freed (the sanitizer build
    // sees a leak otherwise).
    m.SetSendQueueLimit(1);
    RecordingSession t(&m);
    SocketPair q;
    ASSERT_TRUE(t.Connect(q.Take(), true, false));
    EXPECT_TRUE(t.QueueSendBuffer(NewFramedMessage(5, 0, "x", 1, true)));
    EXPECT_FALSE(t.QueueSendBuffer(NewFramedMessage(6, 0, "y", 1, true)));
}

TEST(ZRTeamSendChannel, ASharedPayloadIsWrittenWithoutACopyAndReleasedOnceWritten) {
    IdleManager m;
    SocketPair p;
    RecordingSession s(&m);
    ASSERT_TRUE(s.Connect(p.Take(), true, false));
    ZRTeamSendChannel* ch = s.SendChannel();
    auto payload = std::make_shared<Bytes>(Pattern(5000, 7));
    std::weak_ptr<Bytes> watch = payload;
    const Bytes copy = *payload;
    ASSERT_TRUE(s.SendPacketShared(8, 3, payload, payload->data(), 5000));
    payload.reset();
    EXPECT_FALSE(watch.expired());  // held by the queue until written
    EXPECT_TRUE(s.SendPacket(9, 0, "ab", 2));
    while (ch->DoSend()) {
    }
    EXPECT_TRUE(watch.expired());
    Bytes expect = Frame(8, 3, copy);
    const Bytes second = Frame(9, 0, {'a', 'b'});
    expect.insert(expect.end(), second.begin(), second.end());
    EXPECT_EQ(ReadPeer(p.fd[1], expect.size()), expect);
    // Dropped unwritten, it is released too.
    auto again = std::make_shared<Bytes>(Pattern(10, 1));
    watch = again;
    ASSERT_TRUE(s.SendPacketShared(8, 0, again, again->data(), 10));
    again.reset();
    s.Close();
    EXPECT_TRUE(watch.expired());
}

}  // namespace

TEST(ZRTeamSendChannel, AWriterIsLetOnOnceHalfTheBoundOrThePoolsWorthHasDrained) {
    // Where a full queue lets a waiting writer on: half the bound, or the 2 MiB the channel
    // keeps as blocks where that is less, so that a large bound is refilled from kept blocks
    // (6 MiB of the 8 MiB a half of 16 MiB would refill came fresh from the allocator).
    struct LevelCase {
        const char* name;
        uint64_t limit;
        uint64_t roomAt;  // pending bytes at which the writer may go on; one more has none
    };
    const LevelCase cases[] = {
        {"small bound: half", 64 * 1024, 32 * 1024},
        {"4 MiB: half and the pool agree", 4u << 20, 2u << 20},
        {"default 16 MiB: the pool's worth", ZRTeamSendChannel::kDefaultLimit, 14u << 20},
    };
    constexpr uint32_t kMessage = 4 * 1024;  // wire bytes of each message below
    const Bytes payload(kMessage - MSG_HEADER_SIZE, 0x5A);
    for (const LevelCase& c : cases) {
        ZRTeamSendChannel ch;  // no socket: nothing drains but the pops below
        ch.SetLimit(c.limit);
        while (ch.PushMessage(1, 0, payload.data(), static_cast<uint32_t>(payload.size()),
                              nullptr)) {
        }
        ASSERT_EQ(ch.GetPendingBytes(), c.limit) << c.name;
        EXPECT_FALSE(ch.HasRoom()) << c.name;
        while (ch.GetPendingBytes() > c.roomAt + kMessage) {
            delete[] ch.Pop();
            EXPECT_FALSE(ch.HasRoom()) << c.name << " at " << ch.GetPendingBytes();
        }
        delete[] ch.Pop();
        EXPECT_EQ(ch.GetPendingBytes(), c.roomAt) << c.name;
        EXPECT_TRUE(ch.HasRoom()) << c.name;
        ch.Close();
    }
}

TEST(ZRTeamSendChannel, AWriterWaitsForRoomInsteadOfSpinningAndLosesNothing) {
    // A writer that meets the full queue waits for it to drain (to half the bound) and
    // sends on; the peer gets every message whole and in order. The send thread wakes the
    // writer far less often than it writes.
    PlainManager m;
    m.SetSendQueueLimit(64 * 1024);
    ASSERT_TRUE(m.Connect(0, 0, 0, 1, false));
    SocketPair p;
    RecordingSession s(&m);
    ASSERT_TRUE(s.Connect(p.Take(), true, false));
    constexpr uint32_t kMessages = 3000;
    Bytes expect;
    for (uint32_t i = 0; i < kMessages; ++i) {
        const Bytes f = Frame(i, 0, Pattern(1000 + i % 3000, static_cast<uint8_t>(i)));
        expect.insert(expect.end(), f.begin(), f.end());
    }
    int refused = 0, waits = 0;
    std::thread writer([&] {
        for (uint32_t i = 0; i < kMessages; ++i) {
            const Bytes payload = Pattern(1000 + i % 3000, static_cast<uint8_t>(i));
            while (!s.SendPacket(i, 0, payload.data(), static_cast<uint32_t>(payload.size()))) {
                ++refused;
                ASSERT_TRUE(s.WaitSendRoom(5000)) << i;
                ++waits;
                EXPECT_LE(s.SendChannel()->GetPendingBytes(), 32u * 1024) << i;
            }
        }
    });
    EXPECT_EQ(ReadPeer(p.fd[1], expect.size()), expect);
    writer.join();
    EXPECT_GT(refused, 0);
    EXPECT_EQ(waits, refused);

    // A waiter returns false once the session closes under it, and at once without a
    // send channel.
    // The peer reads no more: once a pause lets nothing more in, the queue stays full.
    do {
        while (s.SendPacket(1, 0, expect.data(), 60000)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (s.SendPacket(1, 0, expect.data(), 60000));
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.SetClosed();
    });
    const uint64_t start = NowMs();
    EXPECT_FALSE(s.WaitSendRoom(10000));
    EXPECT_LT(NowMs() - start, 2000u);
    closer.join();
    s.Close();
    EXPECT_FALSE(s.WaitSendRoom(10000));
    m.Disconnect();
}
