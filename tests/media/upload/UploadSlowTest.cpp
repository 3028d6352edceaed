// The uploader's real time limits, once each: 3 s per connect, 15 s for the query replies,
// 15 s for the acknowledgement, the 20 ms look at an empty queue, Stop's 3000 ms wait for
// its thread.

#include <gtest/gtest.h>

#include <unistd.h>

#include "media/upload/CSendJPGManager.h"
#include "media/upload/UploadTestUtil.h"
#include "peers/FakeUploadServer.h"
#include "platform/TestTempDir.h"
#include "platform/Tick.h"

namespace {

class UploadRealTime : public ::testing::Test {
protected:
    tag_JPG_UPLOAD_JOB Job(const std::string& name) {
        const std::string path = m_dir.File(name);
        WritePicture(path, PictureBytes(2000));
        return SampleJob(path);
    }
    TestTempDir m_dir;
};

TEST_F(UploadRealTime, ConnectGivesUpAfterThreeSeconds) {
    uint16_t port = 0;
    const int listener = PeerListen("127.0.0.1", 0, 0, &port);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    if (!PeerFillAcceptQueue("127.0.0.1", port, &fillers)) {
        for (int fd : fillers) close(fd);
        close(listener);
        GTEST_SKIP() << "this kernel answers connects past a full accept queue";
    }
    CSendJPGManager up;
    ASSERT_TRUE(up.Start("127.0.0.1", port));
    tag_JPG_UPLOAD_JOB job = Job("connect.jpg");
    const DWORD start = GetTickCount();
    EXPECT_EQ(up.SendJob(&job), JPG_SEND_NO_CONNECT);
    const DWORD took = TickElapsed(start, GetTickCount());
    EXPECT_GE(took, 2900u);
    EXPECT_LT(took, 6000u);
    up.Stop();
    for (int fd : fillers) close(fd);
    close(listener);
}

// The two 15-second limits: a silent query server is left (the job fails), a missing
// acknowledgement still counts as sent.
TEST_F(UploadRealTime, FifteenSecondLimits) {
    FakeUploadScript silent;
    silent.query = FakeUploadScript::QUERY_SILENT;
    FakeUploadScript noAck;
    noAck.ack = FakeUploadScript::ACK_NONE;
    const struct {
        const char* name;
        FakeUploadScript script;
        int result;
        size_t uploads;
    } cases[] = {{"SilentQueryServer", silent, JPG_SEND_FAILED, 0},
                 {"MissingAck", noAck, JPG_SEND_DONE, 1}};
    for (const auto& c : cases) {
        FakeUploadServer server;
        ASSERT_TRUE(server.Start());
        server.SetScript(c.script);
        CSendJPGManager up;
        ASSERT_TRUE(up.Start("127.0.0.1", server.GetQueryPort()));
        tag_JPG_UPLOAD_JOB job = Job(std::string(c.name) + ".jpg");
        const DWORD start = GetTickCount();
        EXPECT_EQ(up.SendJob(&job), c.result) << c.name;
        const DWORD took = TickElapsed(start, GetTickCount());
        EXPECT_GE(took, 14900u) << c.name;
        EXPECT_LT(took, 20000u) << c.name;
        EXPECT_EQ(server.GetUploadCount(), c.uploads) << c.name;
        up.Stop();
    }
}

TEST_F(UploadRealTime, IdleThreadTakesANewJobWithinItsPoll) {
    FakeUploadServer server;
    ASSERT_TRUE(server.Start());
    CSendJPGManager up;
    ASSERT_TRUE(up.Start("127.0.0.1", server.GetQueryPort()));
    DWORD worst = 0;
    for (size_t i = 0; i < 10; ++i) {
        SleepMs(37);  // a different phase of the poll each time
        tag_JPG_UPLOAD_JOB job = Job("idle" + std::to_string(i) + ".jpg");
        const DWORD added = GetTickCount();
        ASSERT_TRUE(up.AddJob(&job));
        ASSERT_TRUE(server.WaitForQueries(i + 1, 5000));
        const DWORD took = TickElapsed(added, server.GetQueryAcceptTick(i));
        worst = took > worst ? took : worst;
        ASSERT_TRUE(server.WaitForUploadClosed(i, 5000));
    }
    // 20 ms and generous slack for a loaded machine.
    EXPECT_LT(worst, 250u);
    up.Stop();
}

// Stop's wait for a thread that no socket close reaches (its picture read does not return):
// the report comes after the 3000 ms, and Stop still returns only once the thread has ended,
// with no thread left and the queued job freed.
TEST_F(UploadRealTime, StopWaitsThreeSecondsForABusyThreadThenJoinsIt) {
    FakeUploadServer server;
    ASSERT_TRUE(server.Start());
    CSendJPGManager up;
    ASSERT_TRUE(up.Start("127.0.0.1", server.GetQueryPort()));
    const StuckStop s = StopWhileStuck(up, m_dir.Path(), -1);
    ASSERT_TRUE(s.stuck);
    ASSERT_TRUE(s.reported);
    EXPECT_GE(s.reportMs, 2900u);
    EXPECT_LT(s.reportMs, 6000u);
    EXPECT_GE(s.stopMs, s.releaseMs);
    EXPECT_LT(s.stopMs, 10000u);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.jobsLeft, 0u);
    EXPECT_TRUE(s.nextKept);
}

}  // namespace
