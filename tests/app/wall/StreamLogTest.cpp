// The stream information log of a real cell: lines from a worker thread in order, the box
// emptied past its limit, the lines the cell's queue held before the log existed, hide and
// show again, and the log destroyed and recreated while a channel thread reports.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "WallTestHost.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogVideoInfo.h"

namespace {

class StreamLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = f.AddScreen(1, 1);
        ASSERT_NE(screen, nullptr);
        cell = screen->GetCell(0);
        ASSERT_NE(cell, nullptr);
    }
    CDialogVideoInfo* Log() {
        cell->ShowStreamLog();
        return cell->GetStreamLog();
    }
    std::string Box(CDialogVideoInfo* log) { return log->GetDlgItem(IDC_VIDEO_INFO_LOG)->GetWindowTextString(); }
    // Pumps until the box holds `text` or the wait runs out. The box shows each "\r\n" the
    // log appends as one line break.
    [[nodiscard]] bool WaitForBox(CDialogVideoInfo* log, std::string text) {
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
        for (int i = 0; i < 300 && Box(log) != text; ++i) PumpFor(10);
        return Box(log) == text;
    }

    WallFixture f;
    VideoLayoutManager* screen = nullptr;
    VideoLayoutWindow* cell = nullptr;
};

TEST_F(StreamLogTest, LinesFromAWorkerThreadAppearInOrder) {
    CDialogVideoInfo* log = Log();
    ASSERT_NE(log, nullptr);
    std::string expected;
    for (int i = 1; i <= 200; ++i) expected += std::to_string(i) + "\r\n";
    ASSERT_LE(expected.size(), size_t(VIDEO_INFO_LOG_LIMIT)) << "the lines must fit the box";
    std::thread worker([log] {
        for (int i = 1; i <= 200; ++i) log->AddInfo(std::to_string(i).c_str());
        log->AddInfo("");  // ignored
    });
    worker.join();
    EXPECT_TRUE(WaitForBox(log, expected)) << Box(log);
}

TEST_F(StreamLogTest, LineAfterTheLimitEmptiesTheBoxFirst) {
    CDialogVideoInfo* log = Log();
    ASSERT_NE(log, nullptr);
    const std::string full(1029, 'a');  // 1030 characters with its line break
    log->AddInfo(full.c_str());
    ASSERT_TRUE(WaitForBox(log, full + "\r\n"));
    log->AddInfo("next");
    EXPECT_TRUE(WaitForBox(log, "next\r\n")) << Box(log).size();
    // Exactly at the limit the box keeps its text.
    log->GetDlgItem(IDC_VIDEO_INFO_LOG)->SetWindowText(std::string(VIDEO_INFO_LOG_LIMIT, 'b').c_str());
    log->AddInfo("kept");
    EXPECT_TRUE(WaitForBox(log, std::string(VIDEO_INFO_LOG_LIMIT, 'b') + "kept\r\n"));
}

TEST_F(StreamLogTest, CellFeedsTheLinesItsQueueHeldAndShowsTheLogAgain) {
    cell->OnChannelStatus("link up");
    cell->OnChannelStatus("512 kbps");
    PumpFor(20);
    CDialogVideoInfo* log = Log();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(WaitForBox(log, "link up\r\n512 kbps\r\n"));
    EXPECT_EQ(log->GetVideoWindow(), cell);
    // Lines that come while the log exists go straight to it.
    cell->OnChannelStatus("link down");
    EXPECT_TRUE(WaitForBox(log, "link up\r\n512 kbps\r\nlink down\r\n"));
    // OK hides it, the cell's command 9 shows it again.
    log->OnOK();
    EXPECT_FALSE(log->IsWindowVisible());
    cell->PostMessage(WM_VIDEO_WINDOW_COMMAND, 1, 9);
    PumpFor(30);
    EXPECT_EQ(cell->GetStreamLog(), log);
    EXPECT_TRUE(log->IsWindowVisible());
    // Clear, by the keyboard's first position.
    log->PressControl(0);
    EXPECT_EQ(Box(log), "");
}

TEST_F(StreamLogTest, LogDestroyedAndRecreatedWhileAChannelThreadReports) {
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread channel([&] {
        while (!stop.load()) {
            cell->OnChannelStatus("status");
            ++sent;
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 20; ++round) {
        CDialogVideoInfo* log = Log();
        ASSERT_NE(log, nullptr);
        PumpFor(5);
        cell->CloseStreamLog();
        EXPECT_EQ(cell->GetStreamLog(), nullptr);
        PumpFor(5);
    }
    stop = true;
    channel.join();
    EXPECT_GT(sent.load(), 0);
    // A last log gets what is still queued, and only whole lines.
    CDialogVideoInfo* log = Log();
    ASSERT_NE(log, nullptr);
    cell->OnChannelStatus("last");
    for (int i = 0; i < 300 && Box(log).find("last\n") == std::string::npos; ++i) PumpFor(10);
    // Only whole lines: every one but the last is a channel's.
    std::string box = Box(log);
    ASSERT_GE(box.size(), 5u);
    EXPECT_EQ(box.substr(box.size() - 5), "last\n");
    box.resize(box.size() - 5);
    for (size_t start = 0; start < box.size();) {
        const size_t end = box.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(box.substr(start, end - start), "status");
        start = end + 1;
    }
}

}  // namespace
