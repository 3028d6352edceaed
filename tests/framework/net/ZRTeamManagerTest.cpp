#include "framework/net/ZRTeamManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "EchoServer.h"
#include "ListenerScenario.h"
#include "NetTestUtil.h"
#include "TeamTestUtil.h"
#include "framework/net/ZRTeamChannel.h"
#include "framework/net/ZRTeamChannelManager.h"
#include "framework/runtime/ZROwnerCheck.h"

using namespace nettest;
typedef std::vector<uint8_t> Bytes;

namespace {

struct EchoCase {
    const char* name;
    int32_t pairs;  // started by Connect
    int clients;
};

// Sum of the channels the started threads of one kind hold, and how many threads hold any.
template <typename Get>
std::pair<int, int> ChannelSpread(Get get) {
    int sum = 0, used = 0;
    for (int i = 0; i < ZRTeamManager::kMaxThreads; ++i) {
        if (auto* t = get(i)) {
            const int n = t->GetChannelCount();
            EXPECT_LE(n, TEAM_CHANNELS_PER_THREAD) << "slot " << i;
            sum += n;
            used += n > 0;
        }
    }
    return {sum, used};
}

TEST(ZRTeamManager, EchoesManyClientsAcrossSeveralSelectThreads) {
    const EchoCase cases[] = {
        {"TwoPairsHundredClients", 2, 100},
        // More than one pair holds: the first thread's poll set grows to its full size with
        // real sockets, then a further pair starts.
        {"OnePairMoreClientsThanAThreadHolds", 1, TEAM_CHANNELS_PER_THREAD + 30},
    };
    for (const EchoCase& c : cases) {
        EchoManager server;
        const uint16_t port = ClosedPort();
        ASSERT_TRUE(server.Connect(port, 1000, 1000, c.pairs, true)) << c.name;
        ASSERT_TRUE(server.IsListening()) << c.name;
        constexpr int kMessages = 20;
        std::vector<int> clients;
        for (int i = 0; i < c.clients; ++i) {
            const int fd = ConnectTo(port);
            ASSERT_GE(fd, 0) << c.name;
            clients.push_back(fd);
        }
        std::atomic<int> good{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back([&, w] {
                for (int i = w; i < c.clients; i += 4) {
                    bool ok = true;
                    for (int m = 0; m < kMessages && ok; ++m) {
                        // Sizes across the 1024-byte read chunks, including empty payloads.
                        const size_t size =
                            static_cast<size_t>((i * 131 + m * 977) % 3000) * (m % 5 != 0);
                        const Bytes payload = Pattern(size, static_cast<uint8_t>(i + m));
                        const Bytes f = Frame(1000 + m, static_cast<uint32_t>(i), payload);
                        ok = WriteAll(clients[i], f.data(), f.size());
                        uint32_t cmd = 0, param = 0;
                        Bytes back;
                        ok = ok && ReadMessage(clients[i], &cmd, &param, &back);
                        ok = ok && cmd == 1000u + m && param == static_cast<uint32_t>(i) &&
                             back == payload;
                    }
                    if (ok) good.fetch_add(1);
                }
            });
        }
        for (auto& t : workers) t.join();
        EXPECT_EQ(good.load(), c.clients) << c.name;
        EXPECT_EQ(server.accepted.load(), c.clients) << c.name;
        const int needed = (c.clients + TEAM_CHANNELS_PER_THREAD - 1) / TEAM_CHANNELS_PER_THREAD;
        const auto recv = ChannelSpread([&](int i) { return server.GetReceiveThread(i); });
        const auto send = ChannelSpread([&](int i) { return server.GetSendThread(i); });
        EXPECT_EQ(recv.first, c.clients) << c.name;
        EXPECT_EQ(send.first, c.clients) << c.name;
        EXPECT_GE(recv.second, needed) << c.name;
        EXPECT_GE(send.second, needed) << c.name;
        EXPECT_EQ(server.GetThreadCount(), c.pairs) << c.name;
        // Closed peers are noticed by the receive threads and their sessions end.
        for (int fd : clients) close(fd);
        const uint64_t deadline = NowMs() + 10000;
        while (server.ended.load() < c.clients && NowMs() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(server.ended.load(), c.clients) << c.name;
        const uint64_t start = NowMs();
        server.Disconnect();
        EXPECT_LT(NowMs() - start, 2000u) << c.name;
    }
}

TEST(ZRTeamManager, TheProcessingThreadSleepsAtRestAndWakesForData) {
    EchoManager server;
    const uint16_t port = ClosedPort();
    ASSERT_TRUE(server.Connect(port, 1000, 1000, 1, true));
    const int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    const auto echo = [&](uint32_t param) {
        const Bytes payload = Pattern(100, static_cast<uint8_t>(param));
        const Bytes f = Frame(1000, param, payload);
        uint32_t cmd = 0, got = 0;
        Bytes back;
        return WriteAll(fd, f.data(), f.size()) && ReadMessage(fd, &cmd, &got, &back) &&
               got == param && back == payload;
    };
    // Each round: data is answered at once, then the thread looks a few times (the receive
    // buffer's idle count) and sleeps; it looked every 10 ms, about 50 times in 500 ms.
    for (uint32_t round = 1; round <= 3; ++round) {
        ASSERT_TRUE(echo(round)) << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const uint64_t before = server.GetProcessPasses();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_LE(server.GetProcessPasses() - before, 2u) << round;
    }
    close(fd);
    server.Disconnect();
}

TEST(ZRTeamManager, LinksThatEndWhileTheProcessingThreadSleepsEndTheirSessions) {
    // Connected links that sent nothing: the processing thread has no data to wake for and
    // sleeps, so the end of a link (no byte read) has to wake it for its session to end.
    struct EndCase {
        const char* name;
        int clients;
        bool reset;  // the peer aborts (a read error) instead of closing (a read of 0)
    };
    const EndCase cases[] = {
        {"OneLinkClosed", 1, false},
        {"OneLinkReset", 1, true},
        {"MoreLinksThanAThreadHolds", TEAM_CHANNELS_PER_THREAD + 10, false},
    };
    for (const EndCase& c : cases) {
        EchoManager server;
        const uint16_t port = ClosedPort();
        ASSERT_TRUE(server.Connect(port, 1000, 1000, 1, true)) << c.name;
        std::vector<int> clients;
        for (int i = 0; i < c.clients; ++i) {
            clients.push_back(ConnectTo(port));
            ASSERT_GE(clients.back(), 0) << c.name;
        }
        ASSERT_TRUE(WaitFor([&] { return server.accepted.load() == c.clients; }, 30000))
            << c.name << ": " << server.accepted.load() << " accepted";
        // Asleep: no pass for a while (it looks every 10 ms before it sleeps).
        ASSERT_TRUE(WaitFor(
            [&] {
                const uint64_t before = server.GetProcessPasses();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return server.GetProcessPasses() == before;
            },
            30000))
            << c.name;
        for (int fd : clients) {
            if (c.reset) {
                const linger abort{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            close(fd);
        }
        EXPECT_TRUE(WaitFor([&] { return server.ended.load() == c.clients; }, 30000))
            << c.name << ": " << server.ended.load() << " of " << c.clients << " ended";
        server.Disconnect();
    }
}

TEST(ZRTeamManager, GrownPairsEndWhenIdleAndTheConnectedOnesStay) {
    EchoManager server;
    const uint16_t port = ClosedPort();
    ASSERT_TRUE(server.Connect(port, 1000, 1000, 1, true));
    const int base = CountThreads();
    constexpr int kClients = TEAM_CHANNELS_PER_THREAD + 10;
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(ConnectTo(port));
        ASSERT_GE(clients.back(), 0);
    }
    const uint64_t deadline = NowMs() + 30000;
    while (server.accepted.load() < kClients && NowMs() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(server.GetReceiveThread(1), nullptr) << "a second pair for the crowd";
    // Busy pairs are kept however long they have been there.
    server.RetireIdlePairs(0);
    EXPECT_NE(server.GetReceiveThread(1), nullptr);
    for (int fd : clients) close(fd);
    const uint64_t endDeadline = NowMs() + 30000;  // generous: a sanitizer build on a busy machine
    while (server.ended.load() < kClients && NowMs() < endDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(server.ended.load(), kClients);
    // The first call starts the idle time, a later one past the limit ends the pair.
    server.RetireIdlePairs(100);
    EXPECT_NE(server.GetReceiveThread(1), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    server.RetireIdlePairs(100);
    EXPECT_EQ(server.GetReceiveThread(1), nullptr);
    EXPECT_EQ(server.GetSendThread(1), nullptr);
    EXPECT_NE(server.GetReceiveThread(0), nullptr) << "the pair of Connect stays";
    EXPECT_TRUE(WaitFor([&] { return CountThreads() <= base; }, 15000))
        << CountThreads() << " threads, " << base << " before";
    // A new crowd starts a pair in the freed slot again, and is served.
    clients.clear();
    for (int i = 0; i < kClients; ++i) clients.push_back(ConnectTo(port));
    const Bytes f = Frame(1000, 7, Pattern(10, 1));
    ASSERT_TRUE(WriteAll(clients.back(), f.data(), f.size()));
    uint32_t cmd = 0, param = 0;
    Bytes back;
    EXPECT_TRUE(ReadMessage(clients.back(), &cmd, &param, &back));
    EXPECT_EQ(param, 7u);
    EXPECT_NE(server.GetReceiveThread(1), nullptr);
    for (int fd : clients) close(fd);
    server.Disconnect();
}

TEST(ZRTeamManager, DisconnectReturnsPromptlyWithLiveSessions) {
    const int before = CountOpenFds();
    {
        EchoManager server;
        const uint16_t port = ClosedPort();
        ASSERT_TRUE(server.Connect(port, 0, 0, 3, true));
        std::vector<int> clients;
        for (int i = 0; i < 5; ++i) clients.push_back(ConnectTo(port));
        const uint64_t deadline = NowMs() + 5000;
        while (server.accepted.load() < 5 && NowMs() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(server.accepted.load(), 5);
        const uint64_t start = NowMs();
        server.Disconnect();
        EXPECT_LT(NowMs() - start, 2000u);
        for (int fd : clients) close(fd);
    }
    EXPECT_EQ(CountOpenFds(), before);
}

TEST(ZRTeamManager, ThreadCountIsClampedToOneToAHundred) {
    struct Case {
        int32_t asked;
        int32_t pairs;
    };
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{3, 3}, Case{500, 100}}) {
        PlainManager m;
        ASSERT_TRUE(m.Connect(0, 0, 0, c.asked, false));
        EXPECT_EQ(m.GetThreadCount(), c.pairs) << c.asked;
        for (int i = 0; i < ZRTeamManager::kMaxThreads; ++i) {
            EXPECT_EQ(m.GetSendThread(i) != nullptr, i < c.pairs) << c.asked << " slot " << i;
            EXPECT_EQ(m.GetReceiveThread(i) != nullptr, i < c.pairs) << c.asked << " slot " << i;
        }
        EXPECT_FALSE(m.IsListening());  // port 0: no listener
    }
}

// Forgets to call Disconnect in its destructor: the base would stop a processing thread
// that may be inside this class's ProcessData.
class ForgetfulManager : public ZRTeamManager {
public:
    bool ProcessData() override { return false; }
};

TEST(ZRTeamManagerDeathTest, ADerivingClassThatLeavesItsThreadsRunningIsCaught) {
#if !ZR_OWNER_CHECKS
    GTEST_SKIP() << "owner checks are built into debug and sanitizer builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Its select threads still running are caught. It has no processing thread, which
    // would call into the destroyed part before the check (the thread sanitizer would
    // report that first).
    EXPECT_DEATH(
        {
            auto* m = new ForgetfulManager;
            m->Connect(0, 0, 0, 1, false);
            delete m;
        },
        "Disconnect");
    // Stopped first, it is destroyed quietly.
    auto* m = new ForgetfulManager;
    ASSERT_TRUE(m->Connect(0, 0, 0, 1, true));
    m->Disconnect();
    delete m;
#endif
}

TEST(ZRTeamManager, PortInUseIsReportedAndTheManagerStillRuns) {
    Listener taken("0.0.0.0");
    ASSERT_TRUE(taken.ok);
    PlainManager m;
    testing::internal::CaptureStdout();
    const bool ok = m.Connect(taken.port, 0, 0, 1, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(m.IsListening());
    EXPECT_EQ(out, "ZRTeamManager::Connect m_usPort=" + std::to_string(taken.port) + "... failed!\n");
    EXPECT_NE(m.GetSendThread(0), nullptr);
}

TEST(ZRTeamManager, BaseOnAcceptClosesTheSocket) {
    PlainManager m;
    const uint16_t port = ClosedPort();
    ASSERT_TRUE(m.Connect(port, 0, 0, 1, false));
    const int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    char b;
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(recv(fd, &b, 1, 0), 0);  // the server side was closed, not leaked
    close(fd);
}

// A session whose owner can close its socket and leave the channels registered, as a
// session that marks itself closed does until its owner's pass removes it.
class SocketClosingSession : public RecordingSession {
public:
    using RecordingSession::RecordingSession;
    // Closed while the whole object still exists: its channels stay registered until then,
    // and a channel thread calling into it must not meet a half-destroyed session.
    ~SocketClosingSession() override { Close(); }
    void CloseSocketOnly() { m_Socket.Close(); }
    // The receive select thread calls this right after a read that gave bytes: once armed,
    // the next such call holds that thread there until Release, so that the socket can be
    // closed and its number given to a new connection before the thread polls again.
    void UpdateActiveTime() override {
        RecordingSession::UpdateActiveTime();
        if (m_bArmed.exchange(false)) {
            m_bHeld.store(true);
            while (!m_bRelease.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void HoldNextRead() { m_bArmed.store(true); }
    bool WaitHeld() {
        const uint64_t end = NowMs() + 5000;
        while (!m_bHeld.load() && NowMs() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return m_bHeld.load();
    }
    void Release() { m_bRelease.store(true); }

private:
    std::atomic<bool> m_bArmed{false}, m_bHeld{false}, m_bRelease{false};
};

// Runs the session's receive pass until it holds `count` messages or 5 s passed.
bool ReceiveUntil(RecordingSession& s, size_t count) {
    const uint64_t end = NowMs() + 5000;
    while (s.received.size() < count && NowMs() < end) {
        s.ProcessReceiveData();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return s.received.size() == count;
}

// One pair: the new session's channels join the thread that still holds the old ones under
// the same number. Two pairs: they join the other thread, and the old thread still polls
// the number. The old thread is held inside a read while the socket is closed and its
// number reused, so that it has not seen the close when it polls the number again.
class ReusedNumber : public testing::TestWithParam<int32_t> {};

TEST_P(ReusedNumber, IsServedOnlyToTheNewSession) {
    PlainManager m;
    ASSERT_TRUE(m.Connect(0, 0, 0, GetParam(), false));
    Listener l;
    ASSERT_TRUE(l.ok);
    const int oldPeer = ConnectTo(l.port);
    const int number = l.Accept();
    ASSERT_GE(number, 0);
    SocketClosingSession older(&m);
    ASSERT_TRUE(older.Connect(number, true, true));
    const Bytes before = Frame(7, 1, Pattern(100, 1));
    ASSERT_TRUE(WriteAll(oldPeer, before.data(), before.size()));
    ASSERT_TRUE(ReceiveUntil(older, 1));

    // The new peer connects first, so that its own descriptor does not take the number.
    const int newPeer = ConnectTo(l.port);
    ASSERT_GE(newPeer, 0);
    older.HoldNextRead();
    const Bytes held = Frame(7, 2, Pattern(10, 2));
    ASSERT_TRUE(WriteAll(oldPeer, held.data(), held.size()));
    ASSERT_TRUE(older.WaitHeld());
    older.CloseSocketOnly();
    // The number is free once no call uses it any more.
    const uint64_t end = NowMs() + 5000;
    while (fcntl(number, F_GETFD) >= 0 && NowMs() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_LT(fcntl(number, F_GETFD), 0);
    int reused = l.Accept();
    ASSERT_GE(reused, 0);
    if (reused != number) {
        ASSERT_EQ(dup2(reused, number), number);
        close(reused);
        reused = number;
    }
    older.Release();
    ASSERT_TRUE(ReceiveUntil(older, 2));
    RecordingSession newer(&m);
    ASSERT_TRUE(newer.Connect(reused, true, true));

    std::vector<Received> expect;
    Bytes stream;
    for (uint32_t i = 0; i < 50; ++i) {
        const Bytes payload = Pattern(i * 97 % 3000, static_cast<uint8_t>(i));
        const Bytes f = Frame(100 + i, i, payload);
        stream.insert(stream.end(), f.begin(), f.end());
        expect.push_back({100 + i, i, payload, payload.empty()});
    }
    ASSERT_TRUE(WriteAll(newPeer, stream.data(), stream.size()));
    EXPECT_TRUE(ReceiveUntil(newer, expect.size()));
    EXPECT_EQ(newer.received, expect);
    // Sends go to their own peers only: the old session's socket is gone.
    older.SendPacket(8, 0, "old", 3);
    newer.SendPacket(9, 0, "new", 3);
    uint32_t cmd = 0, param = 0;
    Bytes back;
    ASSERT_TRUE(ReadMessage(newPeer, &cmd, &param, &back));
    EXPECT_EQ(cmd, 9u);
    EXPECT_EQ(back, Bytes({'n', 'e', 'w'}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    older.ProcessReceiveData();
    EXPECT_EQ(older.received.size(), 2u);  // its own two, nothing of the new connection's
    pollfd p{newPeer, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);  // and nothing more on the new peer
    close(oldPeer);
    close(newPeer);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ReusedNumber, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int32_t>& i) {
                             return i.param == 1 ? std::string("SameThread")
                                                 : std::string("OtherThread");
                         });

// Channels on descriptors that never become readable.
struct FakeChannels {
    std::vector<int> fds;
    std::vector<std::unique_ptr<ZRTeamReceiveChannel>> recv;
    std::vector<std::unique_ptr<ZRTeamSendChannel>> send;
    void Make(int n) {
        for (int i = 0; i < n; ++i) {
            int sv[2];
            socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
            fds.push_back(sv[0]);
            fds.push_back(sv[1]);
            recv.push_back(std::make_unique<ZRTeamReceiveChannel>());
            recv.back()->Attach(sv[0], nullptr);
            send.push_back(std::make_unique<ZRTeamSendChannel>());
            send.back()->Attach(sv[0], nullptr);
        }
    }
    ~FakeChannels() {
        for (int fd : fds) close(fd);
    }
};

TEST(ZRTeamManager, NewChannelsGoToTheLeastLoadedThreadOrNowhere) {
    FakeChannels ch;  // outlives the manager's threads
    ch.Make(9 + 1);
    PlainManager m;
    ASSERT_TRUE(m.Connect(0, 0, 0, 3, false));
    const int load[3] = {5, 2, 2};
    int next = 0;
    for (int t = 0; t < 3; ++t) {
        for (int i = 0; i < load[t]; ++i, ++next) {
            ASSERT_TRUE(m.GetReceiveThread(t)->AddChannel(ch.recv[next].get()));
            ASSERT_TRUE(m.GetSendThread(t)->AddChannel(ch.send[next].get()));
        }
    }
    EXPECT_EQ(m.GetIdleReceiveChannelManager(), m.GetReceiveThread(1));
    EXPECT_EQ(m.GetIdleSendChannelManager(), m.GetSendThread(1));
    m.AddReceiveChannel(ch.recv[next].get());
    m.AddSendChannel(ch.send[next].get());
    EXPECT_EQ(m.GetReceiveThread(1)->GetChannelCount(), 3);
    EXPECT_EQ(m.GetSendThread(1)->GetChannelCount(), 3);
    // Now the third is the least loaded.
    EXPECT_EQ(m.GetIdleReceiveChannelManager(), m.GetReceiveThread(2));
    m.RemoveReceiveChannel(ch.recv[0].get());
    m.RemoveSendChannel(ch.send[0].get());
    EXPECT_EQ(m.GetReceiveThread(0)->GetChannelCount(), 4);
    EXPECT_EQ(m.GetSendThread(0)->GetChannelCount(), 4);
}

TEST(ZRTeamManager, FullThreadsStartAFurtherPairUpToAHundredThenRefuse) {
    // One thread's worth of descriptors serves every thread: a thread refuses only a socket
    // it already holds, and each new thread takes them all in order.
    FakeChannels ch;
    ch.Make(TEAM_CHANNELS_PER_THREAD);
    constexpr int kAll = ZRTeamManager::kMaxThreads * TEAM_CHANNELS_PER_THREAD;
    std::vector<std::unique_ptr<ZRTeamReceiveChannel>> recv;
    std::vector<std::unique_ptr<ZRTeamSendChannel>> send;
    for (int i = 0; i <= kAll; ++i) {
        const int fd = ch.recv[i % TEAM_CHANNELS_PER_THREAD]->GetSocket();
        recv.push_back(std::make_unique<ZRTeamReceiveChannel>());
        recv.back()->Attach(fd, nullptr);
        send.push_back(std::make_unique<ZRTeamSendChannel>());
        send.back()->Attach(fd, nullptr);
    }
    PlainManager m;
    // Not connected: no thread serves anything, and adding is not a failure.
    EXPECT_TRUE(m.AddReceiveChannel(recv[0].get()));
    EXPECT_EQ(m.GetReceiveThread(0), nullptr);
    // One pair to start with, so that the threads fill one after another.
    ASSERT_TRUE(m.Connect(0, 0, 0, 1, false));
    for (int i = 0; i < kAll; ++i) {
        ASSERT_TRUE(m.AddReceiveChannel(recv[i].get())) << i;
        ASSERT_TRUE(m.AddSendChannel(send[i].get())) << i;
        // A further pair only once every started one is full.
        const int pairs = i / TEAM_CHANNELS_PER_THREAD + 1;
        if (i % TEAM_CHANNELS_PER_THREAD == 0 || i + 1 == kAll) {
            for (int slot : {pairs - 1, pairs}) {
                const bool started = slot < pairs;
                ASSERT_EQ(m.GetReceiveThread(slot) != nullptr, started) << i << " slot " << slot;
                ASSERT_EQ(m.GetSendThread(slot) != nullptr, started) << i << " slot " << slot;
            }
        }
    }
    for (int t = 0; t < ZRTeamManager::kMaxThreads; ++t) {
        EXPECT_EQ(m.GetReceiveThread(t)->GetChannelCount(), TEAM_CHANNELS_PER_THREAD) << t;
        EXPECT_EQ(m.GetSendThread(t)->GetChannelCount(), TEAM_CHANNELS_PER_THREAD) << t;
    }
    EXPECT_EQ(m.GetIdleReceiveChannelManager(), nullptr);
    EXPECT_EQ(m.GetIdleSendChannelManager(), nullptr);
    EXPECT_FALSE(m.AddReceiveChannel(recv.back().get()));
    EXPECT_FALSE(m.AddSendChannel(send.back().get()));
    EXPECT_EQ(m.GetThreadCount(), 1);
    // Room again after a removal: the next channel takes it.
    m.RemoveReceiveChannel(recv[0].get());
    EXPECT_TRUE(m.AddReceiveChannel(recv.back().get()));
    m.Disconnect();
    // After Disconnect nothing starts again.
    EXPECT_TRUE(m.AddReceiveChannel(recv[0].get()));
    EXPECT_EQ(m.GetReceiveThread(0), nullptr);
}

TEST(ZRTeamSession, ConnectFailsWhenNoSelectThreadCanTakeAChannel) {
    FakeChannels ch;
    ch.Make(TEAM_CHANNELS_PER_THREAD);
    PlainManager m;
    ASSERT_TRUE(m.Connect(0, 0, 0, ZRTeamManager::kMaxThreads, false));
    // Every receive thread holds its full count of channels; the send threads stay empty.
    std::vector<std::unique_ptr<ZRTeamReceiveChannel>> recv;
    for (int t = 0; t < ZRTeamManager::kMaxThreads; ++t) {
        for (int i = 0; i < TEAM_CHANNELS_PER_THREAD; ++i) {
            recv.push_back(std::make_unique<ZRTeamReceiveChannel>());
            recv.back()->Attach(ch.recv[i]->GetSocket(), nullptr);
            ASSERT_TRUE(m.GetReceiveThread(t)->AddChannel(recv.back().get()));
        }
    }
    const int before = CountOpenFds();
    {
        SocketPair p;
        RecordingSession s(&m);
        EXPECT_TRUE(s.Connect(p.Take(), true, false));  // a send channel still has room
        s.Close();
        SocketPair q;
        RecordingSession r(&m);
        EXPECT_FALSE(r.Connect(q.Take(), true, true));
        EXPECT_EQ(r.ReceiveChannel(), nullptr);
        r.Close();
    }
    EXPECT_EQ(CountOpenFds(), before);
    m.Disconnect();
}

TEST(ZRTeamChannelManager, TheSameSocketTwiceIsRefused) {
    FakeChannels ch;
    ch.Make(1);
    ZRTeamReceiveChannelManager r;
    ZRTeamSendChannelManager s;
    ZRTeamReceiveChannel again;
    again.Attach(ch.recv[0]->GetSocket(), nullptr);
    EXPECT_TRUE(r.AddChannel(ch.recv[0].get()));
    EXPECT_FALSE(r.AddChannel(&again));
    EXPECT_TRUE(s.AddChannel(ch.send[0].get()));
    EXPECT_FALSE(s.AddChannel(ch.send[0].get()));
    ZRTeamReceiveChannel unattached;
    EXPECT_FALSE(r.AddChannel(&unattached));
    EXPECT_EQ(r.GetChannelCount(), 1);
    EXPECT_FALSE(unattached.Attach(-1, nullptr));
}

TEST(ZRTeamReceiveChannel, ABurstIsReadInWholeChunksAndAPeerCloseMarksTheSession) {
    IdleManager m;
    SocketPair p;
    RecordingSession s(&m);
    ASSERT_TRUE(s.Connect(p.Take(), false, true));
    const Bytes burst = Pattern(3000, 9);
    ASSERT_TRUE(WriteAll(p.fd[1], burst.data(), burst.size()));
    ZRTeamReceiveChannel* ch = s.ReceiveChannel();
    EXPECT_TRUE(ch->DoReceive());
    ASSERT_EQ(ch->GetCount(), 3u);
    Bytes joined;
    for (uint32_t expect : {1024u, 1024u, 952u}) {
        uint8_t* item = ch->Pop();
        uint32_t len;
        memcpy(&len, item, 4);
        EXPECT_EQ(len, expect);
        joined.insert(joined.end(), item + 4, item + 4 + len);
        delete[] item;
    }
    EXPECT_EQ(joined, burst);
    EXPECT_FALSE(ch->DoReceive());  // would block: nothing read, still open
    EXPECT_FALSE(s.IsClosed());
    close(p.fd[1]);
    p.fd[1] = -1;
    EXPECT_FALSE(ch->DoReceive());
    EXPECT_TRUE(s.IsClosed());
    EXPECT_TRUE(ch->IsClosed());
}

// Messages around the chunk, header and buffer boundaries, some larger than the first
// buffer, as one stream.
struct TestStream {
    Bytes bytes;
    std::vector<Received> expect;
};
TestStream MakeLongStream(uint32_t rounds) {
    TestStream t;
    const size_t sizes[] = {0, 1, 1008, 1009, 1024, 3000, 40000, 70000, 200000};
    for (uint32_t round = 0; round < rounds; ++round) {
        for (size_t n : sizes) {
            const Bytes payload = Pattern(n, static_cast<uint8_t>(round * 17 + n));
            const Bytes f = Frame(round, static_cast<uint32_t>(n), payload);
            t.bytes.insert(t.bytes.end(), f.begin(), f.end());
            t.expect.push_back({round, static_cast<uint32_t>(n), payload, n == 0});
        }
    }
    return t;
}

TEST(ZRTeamReceiveChannel, ReadsIntoOneBufferKeepTheStreamIntact) {
    // A stream fed in uneven pieces and parsed now and then, so that messages in progress
    // are moved to the front and the buffer grows under them.
    IdleManager m;
    SocketPair p;
    RecordingSession s(&m);
    ASSERT_TRUE(s.Connect(p.Take(), false, true));
    ZRTeamReceiveChannel* ch = s.ReceiveChannel();
    const TestStream t = MakeLongStream(4);
    // The stream starts with chunks pushed by hand, short ones among them.
    size_t sent = 0;
    for (size_t n : {3, 1024, 90, 1024, 1}) {
        ASSERT_TRUE(s.PushChunk(t.bytes.data() + sent, n));
        sent += n;
    }
    s.ProcessReceiveData();
    const size_t pieces[] = {1, 700, 1024, 5000, 33000, 64 * 1024, 15};
    for (int step = 0; sent < t.bytes.size(); ++step) {
        const size_t want = std::min(pieces[step % 7], t.bytes.size() - sent);
        const ssize_t w =
            send(p.fd[1], t.bytes.data() + sent, want, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (w > 0) sent += static_cast<size_t>(w);
        ch->DoReceive();
        if (step % 3 != 0) s.ProcessReceiveData();
    }
    for (int i = 0; i < 1000 && s.received.size() < t.expect.size(); ++i) {
        ch->DoReceive();
        s.ProcessReceiveData();
    }
    ASSERT_EQ(s.received.size(), t.expect.size());
    for (size_t i = 0; i < t.expect.size(); ++i) {
        ASSERT_EQ(s.received[i], t.expect[i]) << "message " << i;
    }
    EXPECT_FALSE(s.IsClosed());
    EXPECT_GE(ch->GetCapacity(), 200016u);

    // Once the stream pauses, the channel lets go of its buffer.
    for (uint32_t i = 0; i < ZRTeamReceiveChannel::kIdleTakes; ++i) s.ProcessReceiveData();
    EXPECT_EQ(ch->GetCapacity(), 0u);
}

TEST(ZRTeamReceiveChannel, AFullBufferStopsTheReadsUntilTheConsumerMakesRoom) {
    // A manager whose receive thread runs, and a consumer that lags: the thread fills the
    // buffer, leaves the socket alone while it is full (the peer is held back by TCP), and
    // reads on once the parse made room. Nothing is lost or reordered.
    PlainManager m;
    ASSERT_TRUE(m.Connect(0, 0, 0, 1, false));
    SocketPair p;
    RecordingSession s(&m);
    ASSERT_TRUE(s.Connect(p.Take(), false, true));
    ZRTeamReceiveChannel* ch = s.ReceiveChannel();
    Bytes stream;
    std::vector<Received> expect;
    for (uint32_t i = 0; i < 400; ++i) {
        const Bytes payload = Pattern(1500, static_cast<uint8_t>(i));
        const Bytes f = Frame(i, 0, payload);
        stream.insert(stream.end(), f.begin(), f.end());
        expect.push_back({i, 0, payload, false});
    }
    std::thread writer([&] { WriteAll(p.fd[1], stream.data(), stream.size()); });
    for (int i = 0; i < 5000 && !ch->IsFull(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ch->IsFull());
    EXPECT_EQ(ch->GetCapacity(), ZRTeamReceiveChannel::kMinCapacity);
    for (int i = 0; i < 10000 && s.received.size() < expect.size(); ++i) {
        s.ProcessReceiveData();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.join();
    ASSERT_EQ(s.received.size(), expect.size());
    EXPECT_EQ(s.received, expect);
    EXPECT_LE(ch->GetCapacity(), ZRTeamReceiveChannel::kMinCapacity);
    m.Disconnect();
}

TEST(ZRTeamReceiveChannel, QueueKeepsTheOrderOfEveryWayOfPushing) {
    ZRTeamReceiveChannel ch;
    EXPECT_EQ(ch.PeekFront(), nullptr);
    EXPECT_EQ(ch.Pop(), nullptr);
    const uint8_t raw[] = {1, 0, 0, 0, 'x'};
    auto* owned = new uint8_t[5]{1, 0, 0, 0, 'o'};
    ASSERT_TRUE(ch.PushWithLength("ab", 2));
    ASSERT_TRUE(ch.PushCopy(raw, sizeof(raw)));
    ASSERT_TRUE(ch.PushOwned(owned));  // copied and freed (the sanitizer build sees a leak)
    EXPECT_FALSE(ch.PushWithLength("", 0));
    EXPECT_FALSE(ch.PushOwned(nullptr));
    // A block whose prefix claims more bytes than it holds is refused, not read past.
    const uint8_t lying[] = {9, 0, 0, 0, 'y'};
    EXPECT_FALSE(ch.PushCopy(lying, sizeof(lying)));
    EXPECT_EQ(ch.GetCount(), 3u);
    EXPECT_EQ(memcmp(ch.PeekBack(), "\x01\0\0\0o", 5), 0);
    EXPECT_EQ(memcmp(ch.PeekFront(), "\x02\0\0\0ab", 6), 0);
    const char* expect[] = {"\x02\0\0\0ab", "\x01\0\0\0x"};
    const size_t sizes[] = {6, 5};
    for (int i = 0; i < 2; ++i) {
        uint8_t* b = ch.Pop();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(memcmp(b, expect[i], sizes[i]), 0) << i;
        delete[] b;
    }
    EXPECT_EQ(ch.GetCount(), 1u);
    ASSERT_TRUE(ch.PushWithLength("c", 1));
    ch.Clear();  // frees both (the sanitizer build sees a leak otherwise)
    EXPECT_EQ(ch.GetCount(), 0u);
    EXPECT_EQ(ch.PeekBack(), nullptr);
}

}  // namespace
