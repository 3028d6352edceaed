/*
 * Drives the relay manager from outside, as peers and the terminal would: tests connect over TCP
 * to the port it listens on, send handshakes whole, cut short or not at all, and check the answer
 * byte and when the connection closes. Others check its start with held ports, its source
 * registry, its upkeep, and the threads and descriptors left after it stops. The fixture starts a
 * manager before a test and stops it after; tests that need another start, probe or CPU mask make
 * their own. Stop must be the last call on a manager, since it deletes the object, and what runs
 * in the background is polled with a deadline.
 */
#include "media/relay/VideoMCUManager.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/runtime/ZRBitrate.h"
#include "media/relay/IVideoLocalSource.h"
#include "media/relay/IVideoReceiveSource.h"
#include "media/relay/RelayTestUtil.h"
#include "media/relay/VideoLocalManager.h"
#include "media/relay/VideoReceiveManager.h"
#include "media/relay/VideoReceiveSource.h"
#include "peers/PortProbe.h"
#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The manager's own probe, repeated until the port it gives is free for TCP too: beside the
// suite's other tests, which hold thousands of connections, a port the system gave for UDP
// is often taken for TCP, and the cases with held ports leave the manager two probes only.
uint16_t ProbeFreeForBoth(uint16_t port) {
    for (int i = 0; i < 100; ++i) {
        const uint16_t p = ProbeUdpPort(port);
        // A given port goes back as probed, without the TCP check, so that a caller asking for a
        // held port sees that port fail. For port 0 the loop goes on until TCP is free too; a
        // probe that yields 0 ends it at once.
        if (p == 0 || port != 0 || peers::TcpPortFree(p)) return p;
    }
    // A hundred ports taken for TCP look to the manager like a probe that found nothing.
    return 0;
}

// Waits up to ms for cond; its last value.
template <typename F>
bool WaitFor(F cond, int ms) {
    const auto start = Clock::now();
    while (!cond()) {
        // The condition is asked once more after the deadline, so a change during the last sleep
        // still counts.
        if (MsSince(start) > ms) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Limits short enough for a test to sit through; the fields not set here keep their defaults.
tag_RELAY_TIMING ShortLimits() {
    tag_RELAY_TIMING t;
    // The minimum times in the handshake table are worked out from this 400, so the two must
    // change together.
    t.dwHandshakeReadMs = 400;
    t.dwRefusalLingerMs = 400;
    t.dwRateMs = 100;
    return t;
}

// A manager started as the terminal starts it: port 0, client mode, one worker.
class RelayManager : public ::testing::Test {
protected:
    void StartManager(const tag_RELAY_TIMING& t) {
        manager = new VideoMCUManager(t);
        // A failed assertion here leaves only this helper, but gtest then skips the test body and
        // still runs TearDown, which stops the manager already made.
        ASSERT_TRUE(manager->Start(0, 0, 0, 1));
        port = manager->GetListenPort();
        ASSERT_NE(port, 0);
    }
    void SetUp() override { StartManager(ShortLimits()); }
    void TearDown() override {
        // A test that stops the manager itself has to set the pointer to null, or this would call
        // into a deleted object.
        if (manager != nullptr) manager->Stop();
    }
    // The manager deletes itself in Stop.
    VideoMCUManager* manager = nullptr;
    uint16_t port = 0;
};

relaywire::Request RequestFor(uint32_t streamId, uint32_t receiverId) {
    relaywire::Request r;
    r.streamId = streamId;
    r.receiverId = receiverId;
    return r;
}

// What the peer does after its bytes: Stay keeps the connection open and quiet, so the manager's
// limits must end it; HalfClose ends the sending side, so the manager sees the end of the stream
// in the middle of a handshake.
enum class After { Stay, HalfClose };

struct HandshakeCase {
    const char* name;
    Bytes bytes;
    // SIZE_MAX stands for the whole handshake.
    size_t send;  // bytes of it sent
    After after;
    int answer;   // the byte, or RelayPeerClient::kClosed
    // With a refusal the connection closes once the linger ends; without a byte, once the
    // read limit ends (at least minMs after the connect).
    int64_t minMs;
};

// Answer 10 refuses a publish or an unknown word, and 6 a subscribe whose stream id has no source.
// Handshakes that never become complete get no byte at all, just the close. The row with 139 bytes
// is the 4-byte word plus 135 request bytes: the read limit runs once for the word and again for
// the request, so the close may not come before 2 * 400 - 100 = 700 ms.
TEST_F(RelayManager, AnswersEveryHandshakeAsTheTableSays) {
    const Bytes subscribe = relaywire::SubscribeHandshake(RequestFor(4242, 9));
    const HandshakeCase cases[] = {
        {"publish to a terminal", relaywire::PublishHandshake(5), SIZE_MAX, After::Stay, 10, 0},
        {"subscribe for an unknown id", subscribe, SIZE_MAX, After::Stay, 6, 0},
        {"control word", relaywire::Word(0xFEFE0832), SIZE_MAX, After::Stay, 10, 0},
        {"any other word", relaywire::Word(0x00000001), SIZE_MAX, After::Stay, 10, 0},
        {"word one below the publish word", relaywire::Word(0xFEFE082F), SIZE_MAX, After::Stay,
         10, 0},
        {"two bytes then close", subscribe, 2, After::HalfClose, RelayPeerClient::kClosed, 0},
        {"publish without its stream id, then close", relaywire::PublishHandshake(5), 6,
         After::HalfClose, RelayPeerClient::kClosed, 0},
        {"subscribe with 135 request bytes then silence", subscribe, 139, After::Stay,
         RelayPeerClient::kClosed, 2 * 400 - 100},
        {"silence", subscribe, 0, After::Stay, RelayPeerClient::kClosed, 400 - 100},
    };
    for (const HandshakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RelayPeerClient peer;
        ASSERT_TRUE(peer.Connect(port));
        // The clock starts after the connect has returned, when the manager's own limit may
        // already be running; the 100 ms taken off in the table allows for that.
        const auto start = Clock::now();
        if (c.after == After::HalfClose) {
            ASSERT_TRUE(peer.SendThenHalfClose(c.bytes, c.send));
        } else {
            ASSERT_TRUE(peer.SendThenStall(c.bytes, c.send));
        }
        // The answer is read before the close is awaited, so that a refusal is shown to deliver
        // its byte first. The time checked below covers both waits.
        EXPECT_EQ(peer.ReadAnswer(5000), c.answer);
        EXPECT_TRUE(peer.WaitClosed(5000));
        EXPECT_GE(MsSince(start), c.minMs);
    }
}

TEST_F(RelayManager, RefusedPeerThatClosesIsLetGoAtOnce) {
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(peer.Send(relaywire::PublishHandshake(5)));
    ASSERT_EQ(peer.ReadAnswer(5000), 10);
    peer.Close();
    // The 200 ms allowed is half of the 400 ms linger, so a manager that merely sat the linger out
    // would fail here.
    EXPECT_TRUE(WaitFor([&] { return manager->GetHandshakes().GetWaitingCount() == 0; }, 200));
}

// Stalled peers keep the default limits here, so that they stay stalled through the test.
class RelayManagerDefaultLimits : public RelayManager {
protected:
    void SetUp() override { StartManager(tag_RELAY_TIMING()); }
};

// Checks that waiting handshakes do not hold each other up: 41 peers are stuck, one silent and 40
// partway through, while a further one is served.
TEST_F(RelayManagerDefaultLimits, StalledPeersDoNotDelayAnotherPeersAnswer) {
    const Bytes subscribe = relaywire::SubscribeHandshake(RequestFor(1, 2));
    std::vector<std::unique_ptr<RelayPeerClient>> stalled;
    stalled.push_back(std::make_unique<RelayPeerClient>());  // connects and says nothing
    ASSERT_TRUE(stalled.back()->Connect(port));
    for (int i = 0; i < 40; ++i) {
        // Half a handshake, then nothing more.
        stalled.push_back(std::make_unique<RelayPeerClient>());
        ASSERT_TRUE(stalled.back()->Connect(port));
        // The 4-byte word and 60 bytes of the request, so these peers wait in the request stage,
        // unlike the silent one, which still owes its word.
        ASSERT_TRUE(stalled.back()->SendThenStall(subscribe, 4 + 60));
    }
    // Every stalled peer is accepted and waiting before the measured one connects.
    ASSERT_TRUE(WaitFor([&] { return manager->GetHandshakes().GetWaitingCount() == 41; }, 5000));
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(port));
    const auto start = Clock::now();
    ASSERT_TRUE(peer.Send(subscribe));
    EXPECT_EQ(peer.ReadAnswer(5000), 6);
    // No source exists for stream 1, so the answer is 6; what matters is that it comes within a
    // second although none of the stalled peers has moved.
    EXPECT_LT(MsSince(start), 1000);
}

TEST_F(RelayManagerDefaultLimits, StopReturnsPromptlyMidHandshakeAndInLinger) {
    RelayPeerClient silent;
    ASSERT_TRUE(silent.Connect(port));
    // Twenty bytes are the word and 16 bytes of the request, which leaves this connection waiting
    // for the rest.
    ASSERT_TRUE(silent.SendThenStall(relaywire::SubscribeHandshake(RequestFor(1, 2)), 20));
    RelayPeerClient lingering;
    ASSERT_TRUE(lingering.Connect(port));
    ASSERT_TRUE(lingering.Send(relaywire::PublishHandshake(3)));
    ASSERT_EQ(lingering.ReadAnswer(5000), 10);
    // Both connections must be counted before Stop, or it might run before the silent peer was
    // even accepted and prove nothing about a handshake in progress.
    ASSERT_TRUE(WaitFor([&] { return manager->GetHandshakes().GetWaitingCount() == 2; }, 2000));
    const auto start = Clock::now();
    manager->Stop();
    // Keeps TearDown from stopping the deleted manager again.
    manager = nullptr;
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_TRUE(silent.WaitClosed(1000));
    EXPECT_TRUE(lingering.WaitClosed(1000));
}

TEST(RelayManagerLifetime, ThreadsAndDescriptorsComeBackToTheirBaseline) {
    // Both baselines are taken before the manager exists; anything created ahead of them would
    // hide in the count.
    const int threads = relaytest::ThreadBaseline();
    const int fds = nettest::CountOpenFds();
    {
        auto* manager = new VideoMCUManager();
        ASSERT_TRUE(manager->Start(0, 0, 0, 1));
        // Declared inside the block so that the peers' own sockets are closed before the
        // descriptors are counted.
        RelayPeerClient silent, lingering;
        ASSERT_TRUE(silent.Connect(manager->GetListenPort()));
        ASSERT_TRUE(lingering.Connect(manager->GetListenPort()));
        ASSERT_TRUE(lingering.Send(relaywire::Word(7)));
        ASSERT_EQ(lingering.ReadAnswer(5000), 10);
        IVideoReceiveSource* rs = nullptr;
        ASSERT_TRUE(manager->CreateReceiveSource(1, &rs));
        IVideoLocalSource* ls = nullptr;
        ASSERT_TRUE(manager->CreateLocalSource(1, &ls));
        // Neither source has been closed or destroyed, one peer is mid-handshake and one was just
        // refused, so Stop has to clear up all of it by itself.
        manager->Stop();
    }
    // Threads may take a moment to disappear, so their count is polled; the descriptors are
    // compared once, after that wait.
    EXPECT_TRUE(WaitFor([&] { return relaytest::CountThreads() == threads; }, 15000))
        << relaytest::CountThreads() << " threads, " << threads << " before";
    EXPECT_EQ(nettest::CountOpenFds(), fds);
}

// The send workers follow the CPUs the relay may run on: confined to two, six subscribers are
// written by at most two workers; with every CPU of this machine they spread over six.
TEST(RelayManagerSendWorkers, NoMoreWorkersThanTheCpusTheRelayMayRunOn) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    // The second row expects six workers, which a smaller machine or a narrower mask could not
    // give.
    if (CPU_COUNT(&all) < 6 || RelaySendWorkers::DefaultWorkerCount() < 6) {
        GTEST_SKIP() << "needs six CPUs";
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the two lowest CPUs this thread may use, which need not be 0 and 1: with 2, 3 and 5
    // allowed, it picks 2 and 3.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    struct Case {
        const char* name;
        const cpu_set_t* mask;
        size_t workers;
    };
    for (const Case& c : {Case{"two CPUs", &two, 2}, Case{"every CPU", &all, 6}}) {
        SCOPED_TRACE(c.name);
        // The mask counts when the manager is made; the thread gets its own back at once.
        ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), c.mask), 0);
        auto* manager = new VideoMCUManager();
        // Restored before Start, because new threads inherit the mask of the thread that creates
        // them.
        ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
        ASSERT_TRUE(manager->Start(0, 0, 0, 1));
        IVideoLocalSource* ls = nullptr;
        ASSERT_TRUE(manager->CreateLocalSource(31, &ls));
        // The source must be open under this id before the peers subscribe, so that they are
        // answered 0.
        ASSERT_TRUE(ls->Open(31, nullptr, nullptr));
        std::vector<std::unique_ptr<RelayPeerClient>> peers;
        for (uint32_t i = 0; i < 6; ++i) {
            peers.push_back(std::make_unique<RelayPeerClient>());
            ASSERT_TRUE(peers.back()->Connect(manager->GetListenPort()));
            relaywire::Request request;
            request.streamId = 31;
            request.receiverId = 100 + i;
            ASSERT_TRUE(peers.back()->Send(relaywire::SubscribeHandshake(request)));
            // Waiting for each answer in turn means that all six subscriptions have been accepted
            // before the workers are counted.
            ASSERT_EQ(peers.back()->ReadAnswer(3000), 0);
        }
        EXPECT_EQ(manager->GetSendWorkers().GetAttached(), 6u);
        // Six attached in both rows, but two workers run under the narrow mask and six under the
        // full one.
        EXPECT_EQ(manager->GetSendWorkers().GetRunningWorkers(), c.workers);
        ls->Close();
        manager->DestroyLocalSource(31);
        manager->Stop();
    }
}

TEST(RelayManagerStart, ListenPortIsOneThatListens) {
    struct Case {
        const char* name;
        // Serves as a flag: the 1 in the last row is never used as a port number.
        uint16_t port;       // non-zero: Start is given the held port
        int heldProbes;      // how many first probes return the held port
        bool listens;
        int probes;          // probes made
    } cases[] = {
        {"free port of the system's choice", 0, 0, true, 1},
        {"first probed port held by a TCP listener", 0, 1, true, 2},
        {"three probed ports held", 0, 3, true, 4},
        {"every probed port held", 0, 100, false, 5},
        {"a given port that is held", 1, 100, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps a TCP port occupied for the whole row, so the manager cannot listen on it.
        nettest::Listener held("0.0.0.0", 4);
        ASSERT_TRUE(held.ok);
        auto* manager = new VideoMCUManager(ShortLimits());
        int probes = 0;
        // Counts its calls and hands out the held port for the first heldProbes of them. With 3,
        // calls 0, 1 and 2 return the held port and the next one looks for a free port, which
        // makes four probes. It captures locals by reference, so the manager must be stopped
        // before the row ends.
        manager->SetPortProbe([&](uint16_t p) -> uint16_t {
            return probes++ < c.heldProbes ? held.port : ProbeFreeForBoth(p);
        });
        // Start succeeds even in the rows where nothing can listen; the failure shows as a listen
        // port of 0.
        ASSERT_TRUE(manager->Start(c.port != 0 ? held.port : 0, 0, 0, 1));
        const uint16_t listen = manager->GetListenPort();
        if (c.listens) {
            // A port the system gave for UDP may be taken for TCP by another process too,
            // which costs a further probe.
            EXPECT_GE(probes, c.probes);
            EXPECT_LE(probes, VideoMCUManager::kListenAttempts);
            ASSERT_NE(listen, 0);
            EXPECT_NE(listen, held.port);
            RelayPeerClient peer;
            ASSERT_TRUE(peer.Connect(listen));
            ASSERT_TRUE(peer.Send(relaywire::Word(1)));
            EXPECT_EQ(peer.ReadAnswer(5000), 10);
        } else {
            // The count is exact here because each probe returned the held port, so no other
            // process can add an attempt: five tries for port 0, a single one for a given port.
            EXPECT_EQ(probes, c.probes);
            EXPECT_EQ(listen, 0);
        }
        manager->Stop();
    }
}

TEST(RelayManagerStart, FailedClientStartLeavesNoManagersButRuns) {
    auto* manager = new VideoMCUManager(ShortLimits());
    // A probe that returns 0 offers no port at all, in contrast to a held port, where listening
    // fails.
    manager->SetPortProbe([](uint16_t) -> uint16_t { return 0; });
    EXPECT_TRUE(manager->Start(0, 0, 0, 1));
    EXPECT_EQ(manager->GetListenPort(), 0);
    IVideoReceiveSource* rs = nullptr;
    IVideoLocalSource* ls = nullptr;
    // Without a listening port, sources of both kinds are refused, although Start has returned
    // true.
    EXPECT_FALSE(manager->CreateReceiveSource(1, &rs));
    EXPECT_FALSE(manager->CreateLocalSource(1, &ls));
    EXPECT_FALSE(manager->HasLocalSource(1));
    manager->Stop();
}

TEST(RelayManagerFactory, RefusesNullOut) {
    EXPECT_FALSE(CreateIVideoMCUManager(nullptr));
    IVideoMCUManager* relay = nullptr;
    ASSERT_TRUE(CreateIVideoMCUManager(&relay));
    ASSERT_NE(relay, nullptr);
    // Created stopped: nothing to create sources in yet.
    IVideoLocalSource* ls = nullptr;
    EXPECT_FALSE(relay->CreateLocalSource(1, &ls));
    EXPECT_EQ(relay->GetListenPort(), 0);
    // Stop is also what frees a manager that was never started.
    relay->Stop();
}

// The terminal's relay takes [Relay] TakeoverCheck from its settings file; on when missing.
TEST(RelayManagerFactory, TakeoverCheckFollowsTheTerminalSetting) {
    TestTempDir dir;
    SetDataRootOverride(dir.Path());
    const struct {
        const char* file;  // null: no settings file
        bool on;
    } rows[] = {
        {nullptr, true},
        {"[Relay]\nTakeoverCheck=0\n", false},
        {"[Relay]\nTakeoverCheck=1\n", true},
        {"[Relay]\nWorkers=2\n", true},
    };
    // The rows share one directory, so the one without a file has to come first: later rows leave
    // theirs behind, and each write replaces the text before it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file ? row.file : "no file");
        if (row.file != nullptr) {
            // An ofstream does not create missing directories.
            ASSERT_TRUE(CreateParentDirs(ResolvePath("data\\nuvro.ini")));
            // The temporary stream closes at the end of the statement, so the text is on file
            // before the manager is created.
            std::ofstream(ResolvePath("data\\nuvro.ini")) << row.file;
        }
        IVideoMCUManager* relay = nullptr;
        ASSERT_TRUE(CreateIVideoMCUManager(&relay));
        // The setting is already in effect when the factory returns, without a Start.
        EXPECT_EQ(static_cast<VideoMCUManager*>(relay)->IsTakeoverCheckOn(), row.on);
        relay->Stop();
    }
    SetDataRootOverride("");
}

TEST_F(RelayManager, SourceIdInUseIsRefusedAndTheExistingEntryStays) {
    IVideoReceiveSource* first = nullptr;
    ASSERT_TRUE(manager->CreateReceiveSource(7, &first));
    // Preset to a known pointer, so that a refused call that wrote to its out parameter would be
    // noticed.
    IVideoReceiveSource* second = first;
    EXPECT_FALSE(manager->CreateReceiveSource(7, &second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(manager->GetReceiveManager()->GetCount(), 1u);
    EXPECT_EQ(static_cast<IVideoReceiveSource*>(manager->GetReceiveManager()->Find(7)), first);

    IVideoLocalSource* local = nullptr;
    // Id 7 is already a receive source, yet it is accepted here: the two kinds keep separate ids.
    ASSERT_TRUE(manager->CreateLocalSource(7, &local));
    ASSERT_TRUE(local->Open(7, nullptr, nullptr));
    IVideoLocalSource* again = local;
    EXPECT_FALSE(manager->CreateLocalSource(7, &again));
    EXPECT_EQ(again, local);
    EXPECT_TRUE(manager->HasLocalSource(7));
    EXPECT_TRUE(manager->IsLocalSource(local));
    EXPECT_EQ(manager->GetLocalManager()->GetCount(), 1u);

    // Id 8 is free, so the null out parameter alone is the reason for the refusal.
    EXPECT_FALSE(manager->CreateReceiveSource(8, nullptr));
    EXPECT_FALSE(manager->CreateLocalSource(8, nullptr));
}

TEST_F(RelayManager, UpkeepDeletesClosedSources) {
    IVideoReceiveSource* rs = nullptr;
    ASSERT_TRUE(manager->CreateReceiveSource(3, &rs));
    IVideoLocalSource* ls = nullptr;
    ASSERT_TRUE(manager->CreateLocalSource(4, &ls));
    // Close only marks the end of use; the manager's upkeep deletes the objects later, so neither
    // pointer may be used after this.
    rs->Close();
    ls->Close();
    EXPECT_TRUE(WaitFor([&] { return !manager->GetReceiveManager()->Contains(3); }, 2000));
    EXPECT_TRUE(WaitFor([&] { return !manager->HasLocalSource(4); }, 2000));
    IVideoLocalSource* again = nullptr;
    // Once the closed source is gone, its id can be taken again.
    EXPECT_TRUE(manager->CreateLocalSource(4, &again));
}

TEST_F(RelayManager, DestroyLocalSourceUnregistersIt) {
    IVideoLocalSource* ls = nullptr;
    ASSERT_TRUE(manager->CreateLocalSource(11, &ls));
    manager->DestroyLocalSource(11);
    // Checked without waiting: unlike a closed source, a destroyed one is unregistered by the time
    // the call returns.
    EXPECT_FALSE(manager->HasLocalSource(11));
    manager->DestroyLocalSource(11);  // nothing left to destroy
}

TEST_F(RelayManager, SubscribeReachesTheSourceWithThatStreamId) {
    IVideoLocalSource* ls = nullptr;
    ASSERT_TRUE(manager->CreateLocalSource(500, &ls));
    ASSERT_TRUE(ls->Open(500, nullptr, nullptr));
    struct Case {
        uint32_t streamId;
        int answer;
    } cases[] = {{500, 0}, {501, 6}};
    // The two requests differ only in their stream id: 500 finds the open source and gets 0, 501
    // finds none and gets 6.
    for (const Case& c : cases) {
        RelayPeerClient peer;
        ASSERT_TRUE(peer.Connect(port));
        ASSERT_TRUE(peer.Send(relaywire::SubscribeHandshake(RequestFor(c.streamId, 1))));
        EXPECT_EQ(peer.ReadAnswer(5000), c.answer) << c.streamId;
    }
}

TEST_F(RelayManager, RatesAreRefreshedByTheUpkeep) {
    // These counters are global to the process and may hold other traffic too, so the test asks
    // only for a rate above zero, not for an exact one.
    g_MediaSendBitrate.AddBytes(125000);
    g_MediaRecvBitrate.AddBytes(250000);
    EXPECT_TRUE(WaitFor([&] { return manager->GetSendBitrate() > 0.0; }, 2000));
    EXPECT_TRUE(WaitFor([&] { return manager->GetReceiveBitrate() > 0.0; }, 2000));
}

TEST_F(RelayManager, ProxySettingsGoToTheProxyBase) {
    EXPECT_TRUE(manager->SetProxyServer(3, "192.0.2.9", 1080));
    EXPECT_TRUE(manager->SetProxyAuth(1, "user", "pw"));
    const tag_SOCKS_PROXY_SETTINGS& s = manager->GetProxySettings();
    EXPECT_STREQ(s.host, "192.0.2.9");
    EXPECT_EQ(s.port, 1080);
    EXPECT_EQ(s.type, 3u);
    EXPECT_EQ(s.useAuth, 1);
    EXPECT_STREQ(s.user, "user");
    // The name has 31 characters and is refused, and the address set earlier stays in force.
    EXPECT_FALSE(manager->SetProxyServer(3, "a-host-name-longer-than-fifteen", 1080));
    EXPECT_STREQ(manager->GetProxySettings().host, "192.0.2.9");
}

TEST_F(RelayManager, ThreadPoolIsTheManagersOwn) {
    ZRThreadPool* pool = nullptr;
    ASSERT_TRUE(manager->GetThreadPool(&pool));
    // The manager is itself the pool, so the pointer is good only until Stop deletes the manager.
    EXPECT_EQ(pool, static_cast<ZRThreadPool*>(manager));
    EXPECT_GE(pool->GetCount(), 1);
    EXPECT_FALSE(manager->GetThreadPool(nullptr));
}

}  // namespace
