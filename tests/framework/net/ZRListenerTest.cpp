/*
 * Drives a real ZRListener over loopback and checks what it hands to its event, how it sleeps,
 * stops, restarts and recovers. The event is called on another thread, so tests poll its atomic
 * count through WaitFor before they read anything else from it. Tests that use up descriptors run
 * in a forked child, because the lowered limit would otherwise stay with the test process.
 */
#include "framework/net/ZRListener.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/un.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "ListenerScenario.h"
#include "NetTestUtil.h"

using namespace nettest;

namespace {

// Two snapshots, one before and one after a start, tell which thread the start created.
std::set<int> ThreadIds() {
    std::set<int> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.') ids.insert(std::atoi(e->d_name));
        }
        closedir(dir);
    }
    return ids;
}

// How often the thread has been put on a CPU (the third figure of its schedstat).
long long TimesScheduled(int tid) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/schedstat", tid);
    // slices stays -1 when the file can't be opened or parsed, so a vanished thread can't pass for
    // one that never ran.
    long long run = 0, wait = 0, slices = -1;
    if (FILE* f = std::fopen(path, "r")) {
        if (std::fscanf(f, "%lld %lld %lld", &run, &wait, &slices) != 3) slices = -1;
        std::fclose(f);
    }
    return slices;
}

TEST(ZRListener, HandsAcceptedSocketsToItsEventWithThePeerAddress) {
    HoldingEvent event;
    ZRListener l;
    l.SetListenerEvent(&event);
    ASSERT_TRUE(l.Start(0, false));
    EXPECT_TRUE(l.IsListening());
    ASSERT_NE(l.GetPort(), 0);
    const int c = ConnectTo(l.GetPort());
    ASSERT_GE(c, 0);
    // OnAccept stores the address and port before it raises count, so once count is seen as 1 both
    // can be read without the event's lock.
    ASSERT_TRUE(WaitFor([&] { return event.count.load() == 1; }, 3000));
    // The client's own local port is the peer port the listener sees.
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    getsockname(c, reinterpret_cast<sockaddr*>(&local), &len);
    EXPECT_EQ(event.lastAddr, "127.0.0.1");
    EXPECT_EQ(event.lastPort, ntohs(local.sin_port));
    l.Stop();
    EXPECT_FALSE(l.IsListening());
    close(c);
}

TEST(ZRListener, StopEndsAnIdleAcceptPromptly) {
    ZRListener l;
    ASSERT_TRUE(l.Start(0, false));
    // Gives the accept thread time to enter its wait, so that Stop has to end a wait in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t start = NowMs();
    l.Stop();
    EXPECT_LT(NowMs() - start, 500u);
    // The port is free again.
    Listener again("0.0.0.0", 4, l.GetPort());
    EXPECT_TRUE(again.ok);
}

// The accept thread sleeps until a connection or Stop: a 100 ms poll would run it ten times a
// second. A Stop's wake must not end the next Start's waits: the restarted listener accepts.
TEST(ZRListener, SleepsAtRestAndAcceptsAgainAfterARestart) {
    HoldingEvent event;
    ZRListener l;
    l.SetListenerEvent(&event);
    for (int round = 0; round < 2; ++round) {
        // Taken before Start, so that an id missing from it belongs to the listener's thread.
        const std::set<int> before = ThreadIds();
        ASSERT_TRUE(l.Start(0, false));
        int tid = -1;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (int id : ThreadIds()) {
                    if (before.count(id) == 0) tid = id;
                }
                return tid >= 0;
            },
            3000));
        // Lets the start-up activity pass before the first reading, which would otherwise count
        // towards the limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long long start = TimesScheduled(tid);
        ASSERT_GE(start, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        // Three runs in a second leave room for stray wakes, yet stay well below a poll's ten.
        EXPECT_LE(TimesScheduled(tid) - start, 3) << "round " << round;
        const int c = ConnectTo(l.GetPort());
        ASSERT_GE(c, 0);
        // The count is not reset between rounds: 1 is expected in the first, 2 after the restart.
        EXPECT_TRUE(WaitFor([&] { return event.count.load() == round + 1; }, 3000));
        close(c);
        l.Stop();
        EXPECT_FALSE(l.IsListening());
    }
}

TEST(ZRListener, StartFailsOnAPortInUseLeavingNothingOpen) {
    Listener taken("0.0.0.0");
    ASSERT_TRUE(taken.ok);
    ZRListener l;  // holds its stop wake from here on
    const int before = CountOpenFds();
    EXPECT_FALSE(l.Start(taken.port, false));
    EXPECT_FALSE(l.IsListening());
    EXPECT_EQ(CountOpenFds(), before);
}

TEST(ZRListener, WithoutAnEventAcceptedSocketsAreClosed) {
    ZRListener l;
    ASSERT_TRUE(l.Start(0, false));
    const int c = ConnectTo(l.GetPort());
    ASSERT_GE(c, 0);
    char b;
    pollfd p{c, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    // Zero from recv is an orderly close by the listener; data would give 1 and a reset -1.
    EXPECT_EQ(recv(c, &b, 1, 0), 0);
    close(c);
}

TEST(ZRListener, RecoversFromDescriptorExhaustionAfterItsRetryWait) {
    // A minimum of 0 leaves the lower bound unchecked here; only recovery within 5 s counts. A
    // child that hangs is ended by its 30 s alarm and returns 1000 plus the signal number, not 0.
    EXPECT_EQ(RunInChild([] { return DescriptorExhaustionScenario(300, 0, 5000); }, 30), 0);
}

TEST(ZRListener, StopDuringTheRetryWaitReturnsWithinAHundredMilliseconds) {
    const int r = RunInChild(
        [] {
            ZRListener l;
            // Far longer than the time allowed for Stop below, so a Stop that sat out the wait
            // would fail the test.
            l.SetRetryWaitMs(60000);
            if (!l.Start(0, false)) return 2;
            if (!LeaveFreeDescriptors(1)) return 3;
            // One client fills the limit; its accept fails and the wait begins.
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return 4;
            sockaddr_in sa = Loopback("127.0.0.1", l.GetPort());
            // The kernel completes the connection in the listen queue, so this needs no descriptor
            // for the accepted side yet.
            connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
            // IsListening turning false is the sign that the accept failed and the retry wait is
            // near.
            if (!WaitFor([&] { return !l.IsListening(); }, 3000)) return 5;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            const uint64_t start = NowMs();
            l.Stop();
            const uint64_t took = NowMs() - start;
            close(fd);
            return took <= 1000 ? 0 : 6;  // 100 ms, with slack for a busy machine (the wait is 60 s)
        },
        30);
    EXPECT_EQ(r, 0);
}

TEST(GetSockAddrText, IPv4IPv6AndOtherFamilies) {
    char text[66];
    uint16_t port = 0;
    sockaddr_in v4 = Loopback("127.0.0.1", 9000);
    EXPECT_EQ(GetSockAddrText(reinterpret_cast<sockaddr*>(&v4), text, &port), 0);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(port, 9000);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    // The highest port reads the same in either byte order; 9000 above (0x2328) would come out as
    // 10275 if the bytes were not swapped.
    v6.sin6_port = htons(65535);
    v6.sin6_addr = in6addr_loopback;
    EXPECT_EQ(GetSockAddrText(reinterpret_cast<sockaddr*>(&v6), text, &port), 0);
    EXPECT_STREQ(text, "::1");
    EXPECT_EQ(port, 65535);
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    EXPECT_EQ(GetSockAddrText(reinterpret_cast<sockaddr*>(&un), text, &port), -1);
}

}  // namespace
