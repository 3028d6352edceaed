#include "framework/net/ZRTeamSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "NetTestUtil.h"
#include "TeamTestUtil.h"

using namespace nettest;

namespace {

class RunningManager : public ZRTeamManager {
public:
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
    uint64_t timedOutAt = 0;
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
    done = true;
    peer.join();
    EXPECT_GE(timedOutAt, 15000u);
    EXPECT_LT(timedOutAt, 16500u);
    ASSERT_GE(keepAlives.size(), 2u);
    EXPECT_GE(keepAlives[0], 5000u);
    EXPECT_LT(keepAlives[0], 6000u);
    EXPECT_GE(keepAlives[1] - keepAlives[0], 4900u);
    EXPECT_LT(keepAlives[1] - keepAlives[0], 6000u);
    s.Close();
    close(fd[1]);
}

}  // namespace
