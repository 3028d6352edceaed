/*
 * Exercises a TCP socket wrapper and two helpers, one that tries a list of addresses and one that
 * resolves a host name, against real loopback peers. Most tests connect to a local listener, drive
 * the peer end with raw descriptors, then check return values. Blocking calls are also timed, with
 * a lower bound to show they waited and an upper bound to show they stopped. Descriptor counts
 * taken before and after show whether a failed, repeated or interrupted operation left a socket
 * open.
 */
#include "framework/net/ZRTcpSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "NetTestUtil.h"

using namespace nettest;

namespace {

// A client ZRTcpSocket connected to a test listener, with the accepted peer descriptor.
struct Pair {
    Listener listener;
    ZRTcpSocket sock;
    int peer = -1;
    Pair() {
        EXPECT_TRUE(sock.Connect("127.0.0.1", listener.port, 5));
        peer = listener.Accept();
        EXPECT_GE(peer, 0);
    }
    // A test that closes the peer itself must set it to -1. Otherwise this would close the same
    // number twice, and by then it could belong to another socket.
    ~Pair() {
        if (peer >= 0) close(peer);
    }
};

TEST(ZRTcpSocket, RecvAllDeadlineReturnsTheHalfHeaderReadSoFar) {
    Pair p;
    const std::vector<uint8_t> header = Header(7, 0, 0);
    // Only 8 of the 16 header bytes are sent, so the read below can end only by its 300 ms
    // deadline and must report the partial count. The check for 290 ms leaves a little room for
    // clock rounding.
    ASSERT_TRUE(WriteAll(p.peer, header.data(), 8));
    uint8_t buf[16] = {};
    const uint64_t start = NowMs();
    EXPECT_EQ(p.sock.RecvAllDeadlineMs(buf, 16, 300, 50), 8u);
    const uint64_t took = NowMs() - start;
    EXPECT_GE(took, 290u);
    EXPECT_LT(took, 3000u);
    EXPECT_EQ(memcmp(buf, header.data(), 8), 0);
    // The rest arrives later and is read by the next call.
    ASSERT_TRUE(WriteAll(p.peer, header.data() + 8, 8));
    EXPECT_EQ(p.sock.RecvAllTimeout(buf + 8, 8, 5), 8u);
    EXPECT_EQ(memcmp(buf, header.data(), 16), 0);
}

TEST(ZRTcpSocket, RecvWaitUsTellsIdleDataAndPeerClose) {
    Pair p;
    uint8_t buf[8];
    const uint64_t start = NowMs();
    EXPECT_EQ(p.sock.RecvWaitUs(buf, sizeof(buf), 50000), 0);  // idle: 0 after the wait
    EXPECT_GE(NowMs() - start, 45u);
    ASSERT_TRUE(WriteAll(p.peer, "abc", 3));
    EXPECT_EQ(p.sock.RecvWaitUs(buf, sizeof(buf), 1000000), 3);
    close(p.peer);
    p.peer = -1;
    // A peer close has its own code, -3, which keeps it apart from 0 for an idle wait and from -1,
    // which the same call gives once the socket has been closed locally.
    EXPECT_EQ(p.sock.RecvWaitUs(buf, sizeof(buf), 1000000), -3);
    // RecvWait folds a peer close into -1.
    EXPECT_EQ(p.sock.RecvWait(buf, sizeof(buf), 1), -1);
    p.sock.Close();
    EXPECT_EQ(p.sock.RecvWaitUs(buf, sizeof(buf), 1000), -1);
}

TEST(ZRTcpSocket, LoopsReturnZeroForNoLengthOrNoSocket) {
    ZRTcpSocket none;
    uint8_t buf[4] = {};
    EXPECT_EQ(none.RecvAll(buf, 4), 0u);
    EXPECT_EQ(none.RecvAllPoll(buf, 4), 0u);
    EXPECT_EQ(none.RecvAllTimeout(buf, 4, 1), 0u);
    EXPECT_EQ(none.SendAll(buf, 4), 0u);
    EXPECT_EQ(none.SendAllPoll(buf, 4), 0u);
    EXPECT_EQ(none.Recv(buf, 4), -1);
    EXPECT_EQ(none.GetHandle(), -1);
    Pair p;
    EXPECT_EQ(p.sock.RecvAll(buf, 0), 0u);
    EXPECT_EQ(p.sock.SendAll(buf, -1), 0u);
}

TEST(ZRTcpSocket, RecvAllEndsOnPeerCloseWithZero) {
    Pair p;
    ASSERT_TRUE(WriteAll(p.peer, "xy", 2));
    close(p.peer);
    p.peer = -1;
    uint8_t buf[4];
    // Two bytes did arrive, yet the result is 0 and not 2: this loop reports all or nothing,
    // unlike the deadline variant, which returns what it has read so far.
    EXPECT_EQ(p.sock.RecvAllPoll(buf, 4), 0u);
}

TEST(ZRTcpSocket, SendLoopsMoveLargeBuffersWhole) {
    for (bool poll : {false, true}) {
        Pair p;
        const std::vector<uint8_t> data = Pattern(4 << 20, poll ? 3 : 5);
        std::vector<uint8_t> got(data.size());
        // The reader has to run alongside the send. 4 << 20 is 4194304 bytes, more than the socket
        // buffers can be relied on to hold, so a sender with nobody draining the other end could
        // block.
        std::thread reader([&] { EXPECT_TRUE(ReadAll(p.peer, got.data(), got.size(), 20000)); });
        const uint32_t sent = poll ? p.sock.SendAllPoll(data.data(), static_cast<int32_t>(data.size()))
                                   : p.sock.SendAll(data.data(), static_cast<int32_t>(data.size()));
        reader.join();
        EXPECT_EQ(sent, data.size());
        EXPECT_EQ(got, data);
    }
}

TEST(ZRTcpSocket, SendAfterPeerResetReportsBytesWrittenWithoutSignal) {
    Pair p;
    // Linger switched on with a time of zero makes close abort the connection with a reset instead
    // of ending it in order. The sleep afterwards gives the reset time to reach the sending side.
    linger lg{1, 0};
    setsockopt(p.peer, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
    close(p.peer);  // reset
    p.peer = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<uint8_t> data(1 << 20, 1);
    // Would end the process with SIGPIPE without MSG_NOSIGNAL.
    EXPECT_LT(p.sock.SendAll(data.data(), static_cast<int32_t>(data.size())), data.size());
}

struct ConnectCase {
    const char* name;
    int kind;  // 0 listening, 1 closed port, 2 silent host, 3 unresolvable name
    bool connects;
    uint64_t minMs;
    uint64_t maxMs;
};
// Found by gtest through argument-dependent lookup, so it has to stay in the same namespace as
// ConnectCase. Failures then show the case name instead of raw bytes.
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

class ZRTcpSocketConnect : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ZRTcpSocketConnect, OutcomeAndTime) {
    const ConnectCase& c = GetParam();
    Listener live;
    SilentPort silent;
    ASSERT_TRUE(silent.ok());
    // Kind 3 also takes the silent port, but its host name never resolves, so that port is not
    // reached.
    const uint16_t port = c.kind == 0 ? live.port : c.kind == 1 ? ClosedPort() : silent.port();
    const char* host = c.kind == 3 ? "no-such-host.invalid" : "127.0.0.1";
    // Counted after both helper ports are open, so they are part of the baseline. Any difference
    // at the end comes from the socket under test.
    const int fdsBefore = CountOpenFds();
    ZRTcpSocket s;
    const uint64_t start = NowMs();
    EXPECT_EQ(s.Connect(host, port, 1), c.connects) << c.name;
    const uint64_t took = NowMs() - start;
    EXPECT_GE(took, c.minMs) << c.name;
    EXPECT_LE(took, c.maxMs) << c.name;
    EXPECT_EQ(s.GetHandle() >= 0, c.connects);
    s.Close();
    EXPECT_EQ(CountOpenFds(), fdsBefore) << c.name;
}

// Each connect has a limit of 1 s, so the silent host must take at least 950 ms while a refusal
// must end within 500 ms. The case names become part of the test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZRTcpSocketConnect,
    ::testing::Values(ConnectCase{"Listening", 0, true, 0, 500},
                      // On Linux a refused connect is writable too: it must still fail,
                      // and at once rather than after the limit.
                      ConnectCase{"ClosedPortFailsAtOnce", 1, false, 0, 500},
                      ConnectCase{"SilentHostWaitsTheLimit", 2, false, 950, 3000},
                      ConnectCase{"UnresolvableName", 3, false, 0, 10000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZRTcpSocket, ConnectingAgainWithoutCloseDoesNotLeakTheEarlierSocket) {
    Listener l;
    ZRTcpSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", l.port, 5));
    // The baseline already includes the first connection. Nothing is accepted on the listener, so
    // a higher count after the second connect can only be the first socket left open.
    const int before = CountOpenFds();
    ASSERT_TRUE(s.Connect("127.0.0.1", l.port, 5));
    EXPECT_EQ(CountOpenFds(), before);
    s.Close();
}

TEST(ZRTcpSocket, CloseFromAnotherThreadEndsABlockedRecvAll) {
    Pair p;
    const int fdsBefore = CountOpenFds();
    // RecvAll into 16 bytes cannot return 99, so reading 0 later proves that the thread stored a
    // result.
    std::atomic<uint32_t> result{99};
    std::atomic<uint64_t> endedAt{0};
    std::thread t([&] {
        uint8_t buf[16];
        result = p.sock.RecvAll(buf, 16);
        endedAt = NowMs();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Taken before Close. The later subtraction is unsigned, so a reader that had ended earlier
    // would give a huge difference and fail the check.
    const uint64_t closedAt = NowMs();
    p.sock.Close();
    t.join();
    EXPECT_EQ(result.load(), 0u);
    // Woken by the shutdown, not by the end of its 1 s slice.
    EXPECT_LT(endedAt.load() - closedAt, 500u);
    // One fewer than before, because the baseline counted the pair's connected socket. The
    // listener and the accepted peer are still open here.
    EXPECT_EQ(CountOpenFds(), fdsBefore - 1);
}

TEST(ZRTcpSocket, CloseFromAnotherThreadFailsAPendingConnectLeavingNoSocket) {
    SilentPort silent;
    ASSERT_TRUE(silent.ok());
    const int fdsBefore = CountOpenFds();
    ZRTcpSocket s;
    std::atomic<int> result{-1};
    std::atomic<uint64_t> endedAt{0};
    std::thread t([&] {
        // With a limit of 30 s, an end within 1 s of Close cannot be the connect timing out.
        result = s.Connect("127.0.0.1", silent.port(), 30) ? 1 : 0;
        endedAt = NowMs();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const uint64_t closedAt = NowMs();
    s.Close();
    t.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_LT(endedAt.load() - closedAt, 1000u);
    EXPECT_EQ(s.GetHandle(), -1);
    EXPECT_EQ(CountOpenFds(), fdsBefore);
}

TEST(ZRTcpSocket, CloseWhileManyLoopsRunNeverLeaksOrReusesTheDescriptor) {
    // Repeated races of Close against a reader in every phase of its loop: each round
    // must end the reader and leave no descriptor behind (the sanitizer builds watch the
    // hand-over of the descriptor).
    const int fdsBefore = CountOpenFds();
    for (int round = 0; round < 50; ++round) {
        Pair p;
        std::thread t([&] {
            uint8_t buf[64];
            while (p.sock.RecvAllPoll(buf, sizeof(buf)) == sizeof(buf)) {
            }
        });
        // 640 bytes fill the 64-byte buffer ten times, so the eleventh read waits until Close ends
        // it. The pause before Close steps through 0, 200, 400, 600 and 800 microseconds to hit
        // different moments of the loop.
        const std::vector<uint8_t> data(640, static_cast<uint8_t>(round));
        WriteAll(p.peer, data.data(), data.size());
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
        p.sock.Close();
        // The thread uses the pair's socket by reference, so it must be joined before the pair is
        // destroyed at the end of the round.
        t.join();
    }
    EXPECT_EQ(CountOpenFds(), fdsBefore);
}

TEST(ZRTcpSocket, DescriptorZeroIsAValidSocket) {
    // Tests run with no standard input in CI; make descriptor 0 a socket here.
    const int saved = dup(0);
    Listener l;
    const int c = ConnectTo(l.port);
    ASSERT_GE(c, 0);
    ASSERT_EQ(dup2(c, 0), 0);
    close(c);
    {
        ZRTcpSocket s;
        s.Attach(0);
        EXPECT_EQ(s.GetHandle(), 0);
        const int peer = l.Accept();
        ASSERT_GE(peer, 0);
        EXPECT_EQ(s.SendAll("hi", 2), 2u);
        char buf[2];
        EXPECT_TRUE(ReadAll(peer, buf, 2));
        // Detach hands descriptor 0 back, leaving the code after this block to restore or close
        // it.
        EXPECT_EQ(s.Detach(), 0);
        close(peer);
    }
    if (saved >= 0) {
        dup2(saved, 0);
        close(saved);
    } else {
        close(0);
    }
}

TEST(ConnectFirstReachable, CountAboveTenLeavesTheIndexUntouched) {
    ZRTcpSocket socks[11];
    uint32_t addrs[11] = {};
    int index = 77;
    EXPECT_EQ(ConnectFirstReachable(socks, addrs, 11, 1, nullptr, &index), -1);
    EXPECT_EQ(index, 77);
    // An empty list also fails, but it does reset the index to 0, unlike a count above ten.
    EXPECT_EQ(ConnectFirstReachable(socks, addrs, 0, 1, nullptr, &index), -1);
    EXPECT_EQ(index, 0);
}

TEST(ConnectFirstReachable, SkipsZeroWaitsOutTheSilentAndTakesTheLive) {
    // The same port on two loopback addresses: silent on 127.0.0.2, live on 127.0.0.1.
    // Other tests bind loopback ports meanwhile: take the first port free on both addresses.
    std::unique_ptr<SilentPort> silentPort;
    std::unique_ptr<Listener> livePort;
    for (int attempt = 0; attempt < 50; ++attempt) {
        silentPort = std::make_unique<SilentPort>("127.0.0.2");
        if (!silentPort->ok()) continue;
        livePort = std::make_unique<Listener>("127.0.0.1", 16, silentPort->port());
        if (livePort->ok) break;
    }
    ASSERT_TRUE(silentPort && silentPort->ok());
    ASSERT_TRUE(livePort && livePort->ok);
    SilentPort& silent = *silentPort;
    Listener& live = *livePort;
    ZRTcpSocket socks[3];
    // Addresses are numbers with the first octet in the highest byte: 0x7F000002 is 127.0.0.2. The
    // index counts skipped entries too, so the live address is reported as 2.
    const uint32_t addrs[3] = {0, 0x7F000002, 0x7F000001};
    int index = -1;
    const int fdsBefore = CountOpenFds();
    const uint64_t start = NowMs();
    const int fd = ConnectFirstReachable(socks, addrs, 3, silent.port(), nullptr, &index, 1);
    const uint64_t took = NowMs() - start;
    ASSERT_GE(fd, 0);
    EXPECT_EQ(index, 2);
    EXPECT_GE(took, 950u);  // one attempt at the silent address
    EXPECT_LT(took, 4000u);
    for (auto& s : socks) EXPECT_EQ(s.GetHandle(), -1);  // the caller owns the descriptor
    // The one extra descriptor is the returned connection. The count is taken before Accept, which
    // would add another, and it shows that the silent attempt left nothing open.
    EXPECT_EQ(CountOpenFds(), fdsBefore + 1);
    const int peer = live.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(WriteAll(fd, "ok", 2));
    char buf[2];
    EXPECT_TRUE(ReadAll(peer, buf, 2));
    close(peer);
    close(fd);
}

TEST(ConnectFirstReachable, NoneReachableReturnsMinusOne) {
    ZRTcpSocket socks[2];
    const uint32_t addrs[2] = {0, 0x7F000001};
    int index = -1;
    EXPECT_EQ(ConnectFirstReachable(socks, addrs, 2, ClosedPort(), nullptr, &index, 1), -1);
    // The index is overwritten with 0 even on failure, so only the return value tells whether an
    // address was reached.
    EXPECT_EQ(index, 0);
    for (auto& s : socks) EXPECT_EQ(s.GetHandle(), -1);
}

TEST(ResolveHostIP, DottedTextAndUnknownNames) {
    // 16 bytes hold the longest dotted address, 15 characters, and its terminator.
    char out[16] = {};
    EXPECT_TRUE(ResolveHostIP("127.0.0.1", out));
    EXPECT_STREQ(out, "127.0.0.1");
    EXPECT_TRUE(ResolveHostIP("localhost", out));
    EXPECT_EQ(std::string(out).rfind("127.", 0), 0u);
    EXPECT_FALSE(ResolveHostIP("no-such-host.invalid", out));
    EXPECT_FALSE(ResolveHostIP("", out));
}

}  // namespace
