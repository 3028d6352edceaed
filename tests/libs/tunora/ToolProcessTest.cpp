// The stand-in tool as the settings pages run it, on an X server of the test's own, its
// microphone a WAV file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include "app/NuvroMessages.h"
#include "app/frame/PrivateXServer.h"
#include "libs/tunora/ToolHarness.h"

namespace {

using tunoratest::ToolHarness;

// Passed to the tool as the page, and in audio mode as the preview too. It must come back in
// dwWindow of the records.
constexpr uint32_t kPage = 4194311;

// Counts by dwWParam alone, which tells the kinds of notification apart; the message number is
// checked separately.
size_t Count(const std::vector<tag_SETTING_TOOL_RECORD>& rs, uint32_t wParam) {
    size_t n = 0;
    for (const auto& r : rs) n += r.dwWParam == wParam ? 1 : 0;
    return n;
}

// Keeps an X connection open for the whole test and offers one ready harness. Tests that need
// several tool runs build a fresh harness for each run instead.
class ToolProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frametest::PrivateXServerRunning());
        // The X server starts over whenever its last client leaves, and refuses connections
        // meanwhile: the test stays connected, so one tool's end never fails the next start.
        m_x = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error state has to be asked
        // for.
        ASSERT_EQ(xcb_connection_has_error(m_x), 0);
        // The file must be in place before the tool starts. Channel 2 in the argument goes with
        // the section audio_2.
        tool.WriteIni("[audio_2]\nWaveInIndex=0\n");
    }
    void TearDown() override { xcb_disconnect(m_x); }
    xcb_connection_t* m_x = nullptr;
    // Starts the microphone test of channel 2 and waits for its greeting.
    void StartAudio() {
        ASSERT_TRUE(tool.Start("1;" + std::to_string(kPage) + ";" + std::to_string(kPage) + ";2;"));
        ASSERT_TRUE(tool.Accept());
        ASSERT_TRUE(tool.ReadUntil([](const auto& rs) { return !rs.empty(); }, 10000));
    }
    ToolHarness tool;
};

TEST_F(ToolProcess, AudioModeGreetsOnceThenSendsTheInputLevelTenTimesASecond) {
    StartAudio();
    // A copy, not a reference: later reads append to the vector and may move its elements.
    const tag_SETTING_TOOL_RECORD first = tool.records[0];
    EXPECT_EQ(first.dwMessage, WM_SETTING_TOOL_NOTIFY);
    EXPECT_EQ(first.dwWParam, 0u);
    EXPECT_NE(first.dwLParam, 0u) << "a window id, so the page sees a running tool";
    // Two seconds of levels (the first may still be silence while the capture starts).
    const DWORD start = GetTickCount();
    // The condition is never met, so this collects records for the full two seconds as long as the
    // link stays open.
    tool.ReadUntil([](const auto&) { return false; }, 2000);
    const double seconds = TickElapsed(start, GetTickCount()) / 1000.0;
    const size_t levels = Count(tool.records, 3);
    // The bounds are wide because timing varies on a busy machine. For exactly 2.0 s about 20
    // levels are due, and 12 to 32 pass. The measured time is used, so a late wake-up shifts both
    // bounds.
    EXPECT_GE(levels, static_cast<size_t>(seconds * 10 * 0.6)) << "in " << seconds << " s";
    EXPECT_LE(levels, static_cast<size_t>(seconds * 10 * 1.5) + 2) << "in " << seconds << " s";
    EXPECT_EQ(Count(tool.records, 0), 1u);
    uint32_t highest = 0;
    for (const auto& r : tool.records) {
        EXPECT_EQ(r.dwMessage, WM_SETTING_TOOL_NOTIFY);
        EXPECT_EQ(r.dwWindow, kPage) << "addressed to the page of the argument";
        if (r.dwWParam == 3) {
            EXPECT_LE(r.dwLParam, 32768u);
            highest = std::max(highest, r.dwLParam);
        }
    }
    // The WAV file's tone peaks at 16000, so the threshold is half of that peak.
    EXPECT_GT(highest, 8000u) << "a half-scale tone reads well above silence";
}

enum class EndBy { QuitRecord, Sigterm, ClosedSocket };

TEST_F(ToolProcess, EndsOnQuitRecordOnSigtermAndOnAClosedSocket) {
    for (EndBy how : {EndBy::QuitRecord, EndBy::Sigterm, EndBy::ClosedSocket}) {
        SCOPED_TRACE(static_cast<int>(how));
        // Each round gets its own home, socket and process, so nothing from the previous ending
        // carries over. If a check fails, the destructor kills the tool that is still running.
        ToolHarness one;
        one.WriteIni("[audio_2]\nWaveInIndex=0\n");
        ASSERT_TRUE(one.Start("1;" + std::to_string(kPage) + ";" + std::to_string(kPage) + ";2;"));
        ASSERT_TRUE(one.Accept());
        ASSERT_TRUE(one.ReadUntil([](const auto& rs) { return !rs.empty(); }, 10000));
        if (how == EndBy::QuitRecord) {
            tag_SETTING_TOOL_RECORD quit;
            quit.dwMessage = WM_QUIT;
            ASSERT_TRUE(one.Send(quit));
        } else if (how == EndBy::Sigterm) {
            kill(one.Pid(), SIGTERM);
        } else {
            one.CloseLink();
        }
        int status = -1;
        ASSERT_TRUE(one.WaitExit(5000, &status)) << "still running";
        // A plain death by SIGTERM would fail here: the tool must catch the signal and leave
        // normally with code 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// A mapped X11 window of the test's own, as the page's preview area is.
class XWindow {
public:
    explicit XWindow(xcb_connection_t* c) : m_c(c) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        id = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, id, screen->root, 10, 10, 320, 240, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_c, id);
        // xcb queues requests on the client side. Without the flush the tool, a separate client,
        // could look for the window before the server has created it.
        xcb_flush(m_c);
    }
    ~XWindow() {
        // Destroy sets the id to zero, so a window the test has already destroyed is not destroyed
        // again.
        if (id != 0) Destroy();
    }
    void Destroy() {
        xcb_destroy_window(m_c, id);
        xcb_flush(m_c);
        id = 0;
    }
    uint32_t id = 0;

private:
    xcb_connection_t* m_c;
};

TEST_F(ToolProcess, VideoModeReportsWindowRateAndPictureAndEndsByItself) {
    for (bool byQuit : {true, false}) {
        SCOPED_TRACE(byQuit ? "WM_QUIT" : "preview window destroyed");
        // Declared before the harness and so destroyed after it: in the WM_QUIT round the window
        // outlives the tool, and its loss cannot be what ended it.
        XWindow preview(m_x);
        ToolHarness one;
        // The synthetic source has the last device index. The harness sets the same variable for
        // the tool, so both count the same devices.
        one.WriteIni("[video_1]\nVideoCaptureDeviceIndex=" +
                     std::to_string(tunoratest::TestSourceIndex()) + "\nVideoCaptureKBPS=768\n");
        ASSERT_TRUE(one.Start("0;" + std::to_string(kPage) + ";" + std::to_string(preview.id) + ";1;"));
        ASSERT_TRUE(one.Accept());
        ASSERT_TRUE(one.ReadUntil([](const auto& rs) { return Count(rs, 2) > 0; }, 20000));
        // Reading stops at the first record of kind 2, and exactly three may have come by then:
        // the window id, the 768 from the ini file, and the final 10, in that order.
        ASSERT_EQ(one.records.size(), 3u);
        EXPECT_EQ(one.records[0].dwWParam, 0u);
        EXPECT_NE(one.records[0].dwLParam, 0u);
        EXPECT_EQ(one.records[1].dwWParam, 1u);
        EXPECT_EQ(one.records[1].dwLParam, 768u);
        EXPECT_EQ(one.records[2].dwWParam, 2u);
        EXPECT_EQ(one.records[2].dwLParam, 10u);
        if (byQuit) {
            tag_SETTING_TOOL_RECORD quit;
            quit.dwMessage = WM_QUIT;
            ASSERT_TRUE(one.Send(quit));
        } else {
            // No record is sent in this round; the tool has to notice by itself that its preview
            // window is gone.
            preview.Destroy();
        }
        int status = -1;
        ASSERT_TRUE(one.WaitExit(5000, &status)) << "still running";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST_F(ToolProcess, RefusesToRunWithoutAUsableArgumentSocketWindowOrDevice) {
    struct Case {
        const char* what;
        std::string argument;
        bool withSocket;
        int exitCode;
    };
    // Code 2 stands for an argument that does not parse. Code 1 stands for one that parses but
    // lacks something it needs: the socket, the preview window or an input device.
    const Case cases[] = {
        {"no argument format", "0;1;2", true, 2},
        {"quoted as on a Windows command line", "\"0;1;2;0;\"", true, 2},
        {"no socket", "1;1;1;2;", false, 1},
        {"no such preview window", "0;1;0;0;", true, 1},
        {"channel without input device", "1;1;1;5;", true, 1},
    };
    tool.WriteIni("[audio_2]\nWaveInIndex=0\n[audio_5]\nWaveInIndex=-1\n");
    for (const Case& c : cases) {
        ToolHarness one;
        one.WriteIni("[audio_5]\nWaveInIndex=-1\n");
        // Start reports that the process was launched, not that the tool accepted its argument.
        // The refusal shows in the exit code, so no connection is awaited.
        ASSERT_TRUE(one.Start(c.argument, c.withSocket)) << c.what;
        int status = -1;
        ASSERT_TRUE(one.WaitExit(10000, &status)) << c.what << ": still running";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode)
            << c.what << ": status " << status;
    }
}

}  // namespace
