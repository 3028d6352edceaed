/*
 * Checks a session's timing against the real clock, with live select threads and a socket pair
 * whose far end the test holds. The test thread itself plays the owner's part: it calls
 * SendHeartbeat, IsTimeout and ProcessReceiveData, since the manager's own pass does nothing. One
 * test measures heart-beats and the silence limit, the other counts select passes at rest and then
 * sends one message each way.
 */
#include "framework/net/ZRTeamSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "NetTestUtil.h"
#include "TeamTestUtil.h"
#include "framework/net/ZRTeamChannelManager.h"

using namespace nettest;

namespace {

class RunningManager : public ZRTeamManager {
public:
    // Disconnects while the object is still a RunningManager; by the time the base destructor
    // runs, virtual calls no longer reach this ProcessData.
    ~RunningManager() override { Disconnect(); }
    bool ProcessData() override { return false; }
};

// The real 5 s heart-beat and 15 s silence limit, on a session whose peer sends nothing.
TEST(ZRTeamSessionRealTime, KeepAliveEveryFiveSecondsAndTimeOutAfterFifteen) {
    RunningManager m;
    ASSERT_TRUE(m.Connect(0, 0, 0, 1, false));
    int fd[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0);
    RecordingSession s(&m);
    ASSERT_TRUE(s.Connect(fd[0], true, true));
    const uint64_t start = NowMs();
    std::atomic<bool> done{false};
    // Only the peer thread touches this until the join below, so it needs no lock.
    std::vector<uint64_t> keepAlives;
    std::thread peer([&] {
        const std::vector<uint8_t> expect = Frame(1, 0, {});
        uint8_t buf[16];
        while (!done.load()) {
            if (ReadAll(fd[1], buf, 16, 200)) {
                EXPECT_EQ(std::vector<uint8_t>(buf, buf + 16), expect);
                keepAlives.push_back(NowMs() - start);
            }
        }
    });
    // Stays 0 if the loop runs its full 20 s, which then fails the 15000 lower bound.
    uint64_t timedOutAt = 0;
    // The first call starts the silence clock, so it belongs right after the connect.
    EXPECT_FALSE(s.IsTimeout());
    while (NowMs() - start < 20000) {
        s.SendHeartbeat();
        s.ProcessReceiveData();
        if (s.IsTimeout()) {
            timedOutAt = NowMs() - start;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Must come before the join: the peer loop ends only on this flag.
    done = true;
    peer.join();
    EXPECT_GE(timedOutAt, 15000u);
    EXPECT_LT(timedOutAt, 16500u);
    ASSERT_GE(keepAlives.size(), 2u);
    EXPECT_GE(keepAlives[0], 5000u);
    EXPECT_LT(keepAlives[0], 6000u);
    // A late stamp on the first keep-alive shortens the measured gap, hence 4900 rather than 5000.
    EXPECT_GE(keepAlives[1] - keepAlives[0], 4900u);
    EXPECT_LT(keepAlives[1] - keepAlives[0], 6000u);
    s.Close();
    close(fd[1]);
}

// Select threads at rest sleep until there is work: over half a second with an idle
// session, a pair begins only a handful of waits (it began about 50 each at 10 ms a look);
// a message still goes through at once.
TEST(ZRTeamSessionRealTime, IdleSelectThreadsSleepUntilThereIsWork) {
    RunningManager m;
    ASSERT_TRUE(m.Connect(0, 0, 0, 1, false));
    SocketPair p;
    RecordingSession s(&m);
    ASSERT_TRUE(s.Connect(p.Take(), true, true));
    // Lets the passes caused by connecting finish before the counts are taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t recvBefore = m.GetReceiveThread(0)->GetPassCount();
    const uint64_t sendBefore = m.GetSendThread(0)->GetPassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(m.GetReceiveThread(0)->GetPassCount() - recvBefore, 5u);
    EXPECT_LE(m.GetSendThread(0)->GetPassCount() - sendBefore, 5u);
    ASSERT_TRUE(s.SendPacket(4, 0, "hi", 2));
    const std::vector<uint8_t> expect = Frame(4, 0, {'h', 'i'});
    std::vector<uint8_t> got(expect.size());
    ASSERT_TRUE(ReadAll(p.fd[1], got.data(), got.size(), 5000));
    EXPECT_EQ(got, expect);
    ASSERT_TRUE(WriteAll(p.fd[1], expect.data(), expect.size()));
    // The receive thread fills the channel on its own time, so parsing waits for it, for 5000
    // looks at most.
    for (int i = 0; i < 5000 && s.ReceiveChannel()->GetCount() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s.ProcessReceiveData();
    ASSERT_EQ(s.received.size(), 1u);
    EXPECT_EQ(s.received[0].cmd, 4u);
    s.Close();
    m.Disconnect();
}

}  // namespace
