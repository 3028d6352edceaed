/*
 * Runs the uploader against a fake server on loopback and checks what reaches the wire, which
 * results a job can have and how Stop behaves. A job goes from AddJob through the queue to the
 * uploader's thread, which reads and deletes the picture, queries the server for an upload host
 * and port, then sends the picture there. SendJob takes the same path on the caller's thread. The
 * server's script must be set before a job is added, since the thread may take it at once; the
 * tests then wait on server events instead of guessing at delays.
 */
#include "media/upload/CSendJPGManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unistd.h>

#include "media/upload/UploadSettings.h"
#include "media/upload/UploadTestUtil.h"
#include "peers/FakeUploadServer.h"
#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"
#include "platform/Tick.h"

namespace {

// Short limits so that the ordinary tests do not wait for the real ones.
tag_JPG_UPLOAD_TIMING ShortTiming() {
    // Stop's own limit, dwStopMs, is not set here and keeps its default; the test that needs
    // another value sets it on the returned copy.
    tag_JPG_UPLOAD_TIMING t;
    t.dwConnectMs = 1000;
    t.dwQueryReplyMs = 400;
    t.dwAckMs = 400;
    t.dwIdlePollMs = 20;
    return t;
}

// Each test gets its own directory and running server, so server indexes start at 0. An uploader
// made by a test is local to the test body and is therefore destroyed before the server and
// directory it uses.
class UploadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }

    // The seed shifts the whole byte pattern: seed 3 starts 3, 10, 17 and seed 9 starts 9, 16, 23.
    // Passing the same size and seed to PictureBytes gives the expected content.
    std::string Picture(const std::string& name, size_t bytes = 3000, uint8_t seed = 1) {
        const std::string path = m_dir.File(name);
        WritePicture(path, PictureBytes(bytes, seed));
        return path;
    }
    std::unique_ptr<CSendJPGManager> Uploader(
        const tag_JPG_UPLOAD_TIMING& timing = ShortTiming()) {
        auto up = std::make_unique<CSendJPGManager>();
        up->SetTiming(timing);
        // EXPECT, because the ASSERT macros need a function that returns void. A failed start is
        // recorded, but the test goes on with the uploader.
        EXPECT_TRUE(up->Start("127.0.0.1", m_server.GetQueryPort()));
        return up;
    }

    TestTempDir m_dir;
    FakeUploadServer m_server;
};

TEST_F(UploadTest, QueryThenUploadCarryTheTableBytesAndTheNextJobRuns) {
    const std::vector<uint8_t> first = PictureBytes(5000, 3);
    const std::string path1 = Picture("a.jpg", 5000, 3);
    const std::string path2 = Picture("b.jpg", 10, 9);
    auto up = Uploader();
    tag_JPG_UPLOAD_JOB job = SampleJob(path1);
    ASSERT_TRUE(up->AddJob(&job));
    // The struct is refilled right after AddJob, so the test relies on the queue holding its own
    // copy. It also relies on jobs going out in the order added, as index 0 below is taken to be
    // a.jpg.
    job = SampleJob(path2);
    ASSERT_TRUE(up->AddJob(&job));

    ASSERT_TRUE(m_server.WaitForUploads(2, 5000));
    ASSERT_TRUE(m_server.WaitForUploadClosed(0, 5000));
    ASSERT_TRUE(m_server.WaitForUploadClosed(1, 5000));
    // Both queries are the same four bytes although the jobs differ, so the query carries nothing
    // of the job.
    EXPECT_EQ(m_server.GetQueryBytes(0), (std::vector<uint8_t>{0x05, 0x88, 0xFC, 0xED}));
    EXPECT_EQ(m_server.GetQueryBytes(1), (std::vector<uint8_t>{0x05, 0x88, 0xFC, 0xED}));

    // An upload is a 4-byte header, the 284-byte record, a 4-byte length with the low byte first,
    // then the picture: 4 + 284 + 4 + 5000 = 5292 bytes here.
    std::vector<uint8_t> want{0x32, 0x02, 0xFF, 0xEE};
    const std::vector<uint8_t> wire = SampleJobWire();
    want.insert(want.end(), wire.begin(), wire.end());
    const uint8_t length[] = {0x88, 0x13, 0x00, 0x00};  // 5000
    want.insert(want.end(), length, length + 4);
    want.insert(want.end(), first.begin(), first.end());
    EXPECT_EQ(m_server.GetUploadBytes(0), want);
    const std::vector<uint8_t> second = m_server.GetUploadBytes(1);
    ASSERT_EQ(second.size(), 4u + 284 + 4 + 10);
    // Offset 288 is 4 + 284, the low byte of the picture length.
    EXPECT_EQ(second[288], 10);
    EXPECT_FALSE(FileExists(path1));
    EXPECT_FALSE(FileExists(path2));
    up->Stop();
}

struct ReplyCase {
    const char* name;
    FakeUploadScript script;
    bool uploads;
};

// One uploader goes through all the cases in turn, so a reply that ended or blocked its thread
// would also fail the case after it.
TEST_F(UploadTest, QueryRepliesDecideWhetherTheUploadHappens) {
    FakeUploadScript n0;
    n0.replyLength = 0;
    FakeUploadScript n20;
    // Twenty host bytes really are sent here, so the refusal comes from the length itself, one
    // above the accepted maximum of 19, and not from missing data.
    n20.host = "12345678901234567890";
    n20.replyLength = 20;
    FakeUploadScript split3;
    split3.replyCuts = {1, 5};  // length byte, part of the host, the rest and the port
    split3.gapMs = 50;
    FakeUploadScript splitPort;
    // The default reply is a length byte, 9 host bytes and 2 port bytes. Offset 10 is thus the end
    // of the host, and 11 falls between the two port bytes.
    splitPort.replyCuts = {10, 11};  // between the host and the port, and inside the port
    splitPort.gapMs = 50;
    FakeUploadScript shortHost;
    // The reader takes the 9 host bytes and the 2 port bytes all as host, still lacks 19 - 11 = 8,
    // and gives up at the 400 ms query limit.
    shortHost.replyLength = 19;  // says 19 host bytes, sends 9 and the port, then waits
    FakeUploadScript closes;
    closes.query = FakeUploadScript::QUERY_CLOSE;
    FakeUploadScript silent;
    silent.query = FakeUploadScript::QUERY_SILENT;
    FakeUploadScript nobodyThere;
    nobodyThere.port = 1;  // no upload server on the named port
    FakeUploadScript named;
    named.host = "localhost";

    const ReplyCase cases[] = {
        {"LengthZero", n0, false},          {"LengthTwenty", n20, false},
        {"SplitInThree", split3, true},     {"SplitAroundThePort", splitPort, true},
        {"HostShorterThanSaid", shortHost, false}, {"ClosesAfterQuery", closes, false},
        {"Silent", silent, false},          {"UploadServerAbsent", nobodyThere, false},
        {"HostByName", named, true},
    };
    auto up = Uploader();
    size_t queries = 0;
    size_t uploads = 0;
    for (const ReplyCase& c : cases) {
        m_server.SetScript(c.script);
        const std::string path = Picture(std::string(c.name) + ".jpg");
        tag_JPG_UPLOAD_JOB job = SampleJob(path);
        ASSERT_TRUE(up->AddJob(&job)) << c.name;
        // The waits for a number of connections take a count, while the close waits and getters
        // take an index from 0. That is why queries + 1 is paired with queries, and the counters
        // advance only afterwards.
        ASSERT_TRUE(m_server.WaitForQueries(queries + 1, 5000)) << c.name;
        ASSERT_TRUE(m_server.WaitForQueryClosed(queries, 5000)) << c.name;
        if (c.uploads) {
            ASSERT_TRUE(m_server.WaitForUploads(uploads + 1, 5000)) << c.name;
            ASSERT_TRUE(m_server.WaitForUploadClosed(uploads, 5000)) << c.name;
            EXPECT_EQ(m_server.GetUploadBytes(uploads).size(), 4u + 284 + 4 + 3000) << c.name;
            ++uploads;
        }
        ++queries;
        // The picture is deleted whether or not the upload took place, so a failed job leaves
        // nothing on disk to send again.
        EXPECT_FALSE(FileExists(path)) << c.name;
    }
    // A job after the last case proves the thread went on; no other upload was made.
    m_server.SetScript(FakeUploadScript());
    const std::string last = Picture("last.jpg");
    tag_JPG_UPLOAD_JOB job = SampleJob(last);
    ASSERT_TRUE(up->AddJob(&job));
    ASSERT_TRUE(m_server.WaitForUploads(uploads + 1, 5000));
    // Three of the cases upload, so the last job must be the fourth. A stray upload from a case
    // expected to fail would make the count higher.
    EXPECT_EQ(m_server.GetUploadCount(), uploads + 1);
    up->Stop();
}

// Limits shortened: a silent query server holds the job only for the query limit, and a
// missing acknowledgement ends the job after the acknowledgement limit.
TEST_F(UploadTest, SilentQueryAndMissingAckEndAtTheirLimits) {
    struct LimitCase {
        const char* name;
        FakeUploadScript script;
        bool upload;  // the limit runs on the upload connection
    };
    FakeUploadScript silent;
    silent.query = FakeUploadScript::QUERY_SILENT;
    FakeUploadScript noAck;
    noAck.ack = FakeUploadScript::ACK_NONE;
    const LimitCase cases[] = {{"SilentQuery", silent, false}, {"NoAck", noAck, true}};
    for (const LimitCase& c : cases) {
        // A new server for each case keeps its first query and upload at index 0.
        FakeUploadServer server;
        ASSERT_TRUE(server.Start());
        server.SetScript(c.script);
        auto up = std::make_unique<CSendJPGManager>();
        up->SetTiming(ShortTiming());
        ASSERT_TRUE(up->Start("127.0.0.1", server.GetQueryPort()));
        tag_JPG_UPLOAD_JOB job = SampleJob(Picture(std::string(c.name) + ".jpg"));
        ASSERT_TRUE(up->AddJob(&job));
        uint32_t opened, closed;
        if (c.upload) {
            ASSERT_TRUE(server.WaitForUploadDone(0, 5000)) << c.name;
            // The acknowledgement wait starts once the picture is sent, so the time runs from the
            // whole upload's arrival and not from its accept. This tick is read after the wait
            // returns and may be slightly late, which shortens the measured time.
            opened = GetTickCount();
            ASSERT_TRUE(server.WaitForUploadClosed(0, 5000)) << c.name;
            closed = server.GetUploadCloseTick(0);
        } else {
            ASSERT_TRUE(server.WaitForQueries(1, 5000)) << c.name;
            opened = server.GetQueryAcceptTick(0);
            ASSERT_TRUE(server.WaitForQueryClosed(0, 5000)) << c.name;
            closed = server.GetQueryCloseTick(0);
            EXPECT_EQ(server.GetUploadCount(), 0u) << c.name;
        }
        // The limit is 400 ms; 50 ms are allowed for the ticks being taken on the server's side or
        // a little late.
        EXPECT_GE(TickElapsed(opened, closed), 350u) << c.name;
        // The next job runs.
        server.SetScript(FakeUploadScript());
        job = SampleJob(Picture(std::string(c.name) + "-next.jpg"));
        ASSERT_TRUE(up->AddJob(&job));
        // The case without an acknowledgement has already made one upload, so its next job makes
        // the second. The silent query made none.
        ASSERT_TRUE(server.WaitForUploads(c.upload ? 2 : 1, 5000)) << c.name;
        up->Stop();
    }
}

TEST_F(UploadTest, AckWithinTheLimitEndsTheJobAtOnce) {
    FakeUploadScript lateAck;
    lateAck.ack = FakeUploadScript::ACK_LATE;
    lateAck.ackDelayMs = 100;
    m_server.SetScript(lateAck);
    tag_JPG_UPLOAD_TIMING t = ShortTiming();
    // The acknowledgement comes after 100 ms. With a 5000 ms limit, closing within 2500 ms shows
    // that its arrival ended the wait, not the limit.
    t.dwAckMs = 5000;
    auto up = Uploader(t);
    tag_JPG_UPLOAD_JOB job = SampleJob(Picture("ack.jpg"));
    ASSERT_TRUE(up->AddJob(&job));
    ASSERT_TRUE(m_server.WaitForUploadDone(0, 5000));
    const uint32_t done = GetTickCount();
    ASSERT_TRUE(m_server.WaitForUploadClosed(0, 5000));
    EXPECT_LT(TickElapsed(done, m_server.GetUploadCloseTick(0)), 2500u);
    up->Stop();
}

TEST_F(UploadTest, AddJobRefusesMalformedAndQueuedPaths) {
    CSendJPGManager up;  // not started: jobs stay queued
    const std::string queued = m_dir.File("queued.jpg");
    tag_JPG_UPLOAD_JOB first = SampleJob(queued);
    ASSERT_TRUE(up.AddJob(&first));

    tag_JPG_UPLOAD_JOB empty = SampleJob("");
    tag_JPG_UPLOAD_JOB full = SampleJob("");
    memset(full.FilePath, 'p', sizeof(full.FilePath));  // 128 characters, no terminator
    tag_JPG_UPLOAD_JOB noSource = SampleJob(m_dir.File("x.jpg"));
    noSource.SourceID = 0;
    tag_JPG_UPLOAD_JOB again = SampleJob(queued);
    // Another event type with the same path is still refused: a duplicate is judged by path alone.
    again.EventType = 9;
    tag_JPG_UPLOAD_JOB longest = SampleJob("");
    // SampleJob zeroes the struct, so byte 127 stays 0 and ends the longest path that fits.
    memset(longest.FilePath, 'q', 127);
    tag_JPG_UPLOAD_JOB caseDiffers = SampleJob(queued);
    // The third character from the end is the j of jpg, giving queued.Jpg, which counts as a
    // different path.
    caseDiffers.FilePath[strlen(caseDiffers.FilePath) - 3] = 'J';

    struct AddCase {
        const char* name;
        const tag_JPG_UPLOAD_JOB* job;
        bool added;
    };
    const AddCase cases[] = {
        {"Null", nullptr, false},
        {"EmptyPath", &empty, false},
        {"Path128", &full, false},
        {"SourceZero", &noSource, false},
        {"PathAlreadyQueued", &again, false},
        {"Path127", &longest, true},
        {"PathComparedByByte", &caseDiffers, true},
    };
    // The first queued job is already counted. A refused job must leave the count alone, and the
    // two accepted ones bring it to 3.
    size_t count = 1;
    for (const AddCase& c : cases) {
        EXPECT_EQ(up.AddJob(c.job), c.added) << c.name;
        count += c.added ? 1 : 0;
        EXPECT_EQ(up.GetJobCount(), count) << c.name;
    }
    // Stop empties the queue even when the uploader was never started.
    up.Stop();
    EXPECT_EQ(up.GetJobCount(), 0u);
}

TEST_F(UploadTest, StartRefusesAMissingServer) {
    const std::string longHost(128, 'h');
    struct StartCase {
        const char* name;
        const char* host;
        uint16_t port;
    };
    const StartCase cases[] = {
        {"NullHost", nullptr, 9910}, {"EmptyHost", "", 9910}, {"PortZero", "127.0.0.1", 0},
        {"Host128", longHost.c_str(), 9910}};
    for (const StartCase& c : cases) {
        CSendJPGManager up;
        EXPECT_FALSE(up.Start(c.host, c.port)) << c.name;
        EXPECT_FALSE(up.IsRunning()) << c.name;
    }
}

// SendJob's results, one job at a time on the test's thread.
TEST_F(UploadTest, SendJobResults) {
    // Without a server set, SendJob returns before it touches the picture, so the file is still
    // there.
    CSendJPGManager notSet;
    tag_JPG_UPLOAD_JOB job = SampleJob(Picture("unset.jpg"));
    EXPECT_EQ(notSet.SendJob(&job), JPG_SEND_NOTHING);
    EXPECT_TRUE(FileExists(job.FilePath));  // never opened

    auto up = Uploader();
    tag_JPG_UPLOAD_JOB noSource = SampleJob(Picture("nosource.jpg"));
    noSource.SourceID = 0;
    tag_JPG_UPLOAD_JOB missing = SampleJob(m_dir.File("missing.jpg"));
    tag_JPG_UPLOAD_JOB empty = SampleJob(Picture("empty.jpg", 0));
    tag_JPG_UPLOAD_JOB good = SampleJob(Picture("good.jpg"));
    tag_JPG_UPLOAD_JOB emptyPath = SampleJob("");
    EXPECT_EQ(up->SendJob(nullptr), JPG_SEND_NOTHING);
    EXPECT_EQ(up->SendJob(&emptyPath), JPG_SEND_NOTHING);
    // A job with source 0 counts as done without being sent, and its picture stays. AddJob refuses
    // such a job, so only a direct call gets here.
    EXPECT_EQ(up->SendJob(&noSource), JPG_SEND_DONE);
    EXPECT_TRUE(FileExists(noSource.FilePath));
    EXPECT_EQ(up->SendJob(&missing), JPG_SEND_NOTHING);
    // An empty picture gives the same result as a missing one, but its file is deleted.
    EXPECT_EQ(up->SendJob(&empty), JPG_SEND_NOTHING);
    EXPECT_FALSE(FileExists(empty.FilePath));
    EXPECT_EQ(up->SendJob(&good), JPG_SEND_DONE);
    FakeUploadScript n0;
    n0.replyLength = 0;
    m_server.SetScript(n0);
    tag_JPG_UPLOAD_JOB bad = SampleJob(Picture("badreply.jpg"));
    EXPECT_EQ(up->SendJob(&bad), JPG_SEND_FAILED);
    FakeUploadScript absent;
    absent.port = 1;
    m_server.SetScript(absent);
    tag_JPG_UPLOAD_JOB gone = SampleJob(Picture("absent.jpg"));
    // JPG_SEND_NO_CONNECT covers both connections: here the query succeeds and the upload host
    // cannot be reached, while further down the query server itself is absent.
    EXPECT_EQ(up->SendJob(&gone), JPG_SEND_NO_CONNECT);
    EXPECT_FALSE(FileExists(gone.FilePath));
    up->Stop();

    CSendJPGManager refused;
    ASSERT_TRUE(refused.Start("127.0.0.1", 1));
    tag_JPG_UPLOAD_JOB lost = SampleJob(Picture("refused.jpg"));
    EXPECT_EQ(refused.SendJob(&lost), JPG_SEND_NO_CONNECT);
    EXPECT_FALSE(FileExists(lost.FilePath));
    refused.Stop();
}

// Stop while the thread waits on a peer: the exchange is closed and Stop returns at once.
TEST_F(UploadTest, StopDuringAnExchangeReturnsWithinASecond) {
    FakeUploadScript silent;
    silent.query = FakeUploadScript::QUERY_SILENT;
    FakeUploadScript stall;
    stall.ack = FakeUploadScript::ACK_STALL;
    FakeUploadScript noAck;
    noAck.ack = FakeUploadScript::ACK_NONE;
    struct StopCase {
        const char* name;
        FakeUploadScript script;
        size_t pictureBytes;
        bool upload;  // wait for the upload (whole, when it ends) before stopping
    };
    const StopCase cases[] = {{"SilentQuery", silent, 3000, false},
                              // Larger than what loopback buffers take, so the send stalls.
                              {"StalledUpload", stall, 48u << 20, true},
                              // All sent; the thread waits for the acknowledgement.
                              {"MissingAck", noAck, 3000, true}};
    for (const StopCase& c : cases) {
        FakeUploadServer server;
        ASSERT_TRUE(server.Start());
        server.SetScript(c.script);
        // With limits of 3 and 15 seconds in force, a return within 1000 ms can only come from
        // Stop breaking off the exchange.
        auto up = std::make_unique<CSendJPGManager>();  // the real limits
        ASSERT_TRUE(up->Start("127.0.0.1", server.GetQueryPort()));
        tag_JPG_UPLOAD_JOB job = SampleJob(Picture(std::string(c.name) + ".jpg", c.pictureBytes));
        ASSERT_TRUE(up->AddJob(&job));
        tag_JPG_UPLOAD_JOB next = SampleJob(Picture(std::string(c.name) + "-next.jpg"));
        ASSERT_TRUE(up->AddJob(&next));
        if (c.upload) {
            ASSERT_TRUE(server.WaitForUploads(1, 5000)) << c.name;
            // Only the case that sends everything can wait for the whole upload. The stalled one
            // never completes, so its connection is all there is to wait for.
            if (c.script.ack == FakeUploadScript::ACK_NONE) {
                ASSERT_TRUE(server.WaitForUploadDone(0, 5000)) << c.name;
            }
        } else {
            ASSERT_TRUE(server.WaitForQueries(1, 5000)) << c.name;
        }
        SleepMs(200);  // the thread is inside its wait now
        const DWORD start = GetTickCount();
        up->Stop();
        EXPECT_LT(TickElapsed(start, GetTickCount()), 1000u) << c.name;
        EXPECT_FALSE(up->IsRunning()) << c.name;
        EXPECT_EQ(up->GetJobCount(), 0u) << c.name;
        // The queued job was freed, not sent: its picture is still there.
        EXPECT_TRUE(FileExists(next.FilePath)) << c.name;
    }
}

// A thread that no socket close reaches (its picture read does not return): Stop gives it
// its limit, reports it when it is still busy then, and returns only once it has ended, with
// the queued job freed unsent.
TEST_F(UploadTest, StopJoinsABusyThreadAndReportsItPastItsLimit) {
    const struct {
        const char* name;
        DWORD stopMs;
        int releaseAfterMs;  // negative: once Stop has reported
        bool reported;
    } cases[] = {{"EndsWithinTheLimit", 5000, 300, false}, {"OutlastsTheLimit", 300, -1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // StopWhileStuck uses fixed file names and leaves next.jpg behind, so each case gets its
        // own directory.
        TestTempDir dir;
        tag_JPG_UPLOAD_TIMING t = ShortTiming();
        t.dwStopMs = c.stopMs;
        auto up = Uploader(t);
        const StuckStop s = StopWhileStuck(*up, dir.Path(), c.releaseAfterMs);
        ASSERT_TRUE(s.stuck);
        EXPECT_EQ(s.reported, c.reported);
        if (c.reported) {
            // Generous, yet short of the 3000 ms default, which would mean the limit is unused.
            EXPECT_GE(s.reportMs + 10, c.stopMs);
            // For the 300 ms limit the report must come between 290 and 2300 ms after Stop began.
            EXPECT_LT(s.reportMs, c.stopMs + 2000);
        } else {
            // The read is let go after 300 ms, so Stop must return as soon as the thread ends and
            // not sit out its 5000 ms.
            EXPECT_LT(s.stopMs, c.stopMs);
        }
        // Returning before the release would mean Stop had left a running thread behind.
        EXPECT_GE(s.stopMs, s.releaseMs);
        EXPECT_FALSE(s.running);
        EXPECT_EQ(s.jobsLeft, 0u);
        EXPECT_TRUE(s.nextKept);
        // The released read yields an empty picture, which is deleted like any other empty one.
        EXPECT_TRUE(s.pictureGone);
    }
}

// A query server that never answers the connect: Stop ends the pending connect too.
TEST_F(UploadTest, StopDuringAPendingConnectReturnsWithinASecond) {
    uint16_t port = 0;
    const int listener = PeerListen("127.0.0.1", 0, 0, &port);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    // With the accept queue full, a further connect stays pending. A kernel that answers it anyway
    // cannot show this case, so the test is skipped after closing its sockets.
    if (!PeerFillAcceptQueue("127.0.0.1", port, &fillers)) {
        for (int fd : fillers) close(fd);
        close(listener);
        GTEST_SKIP() << "this kernel answers connects past a full accept queue";
    }
    // The delays let Stop arrive around the start of the connect as well as well inside it, so a
    // stop request that comes just before the wait must not be lost.
    for (DWORD settleMs : {0u, 5u, 300u}) {
        CSendJPGManager up;  // the real 3 s connect limit
        ASSERT_TRUE(up.Start("127.0.0.1", port));
        tag_JPG_UPLOAD_JOB job = SampleJob(Picture("pending" + std::to_string(settleMs) + ".jpg"));
        ASSERT_TRUE(up.AddJob(&job));
        // Wait until the job is taken (its picture is read and deleted), then a little more.
        for (int i = 0; i < 500 && FileExists(job.FilePath); ++i) SleepMs(2);
        SleepMs(settleMs);
        const DWORD start = GetTickCount();
        up.Stop();
        EXPECT_LT(TickElapsed(start, GetTickCount()), 1000u) << settleMs;
    }
    for (int fd : fillers) close(fd);
    close(listener);
}

TEST(UploadPort, SettingOrDefault) {
    TestTempDir dir;
    // The override must come before ResolvePath, so that the ini path lies in the temporary
    // directory. There is no file yet, and the first check gets the default.
    SetDataRootOverride(dir.Path());
    const std::string ini = ResolvePath("data\\nuvro.ini");
    EXPECT_EQ(GetUploadPort(), 9910);
    const struct {
        const char* value;
        uint16_t port;
    } cases[] = {{"9920", 9920}, {"65535", 65535}, {"0", 9910}, {"70000", 9910},
                 {"-5", 9910},   {"abc", 9910}};
    // Values outside 1 to 65535 and text give 9910. 70000 must not be cut to 16 bits, which would
    // give 4464. The port is read again on each call, so a changed file takes effect at once.
    for (const auto& c : cases) {
        ASSERT_TRUE(IniWriteString(ini, "Upload", "Port", c.value));
        EXPECT_EQ(GetUploadPort(), c.port) << c.value;
    }
    // The override would outlast this test and point later ones at a removed directory.
    SetDataRootOverride("");
}

}  // namespace
