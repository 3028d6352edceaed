// The stand-in tool as the settings pages run it, on an X server of the test's own, its
// microphone a WAV file.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "app/NuvroMessages.h"
#include "app/frame/PrivateXServer.h"
#include "libs/tunora/ToolHarness.h"

namespace {

using tunoratest::ToolHarness;

constexpr uint32_t kPage = 4194311;

size_t Count(const std::vector<tag_SETTING_TOOL_RECORD>& rs, uint32_t wParam) {
    size_t n = 0;
    for (const auto& r : rs) n += r.dwWParam == wParam ? 1 : 0;
    return n;
}

class ToolProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frametest::PrivateXServerRunning());
        tool.WriteIni("[audio_2]\nWaveInIndex=0\n");
    }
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
    const tag_SETTING_TOOL_RECORD first = tool.records[0];
    EXPECT_EQ(first.dwMessage, WM_SETTING_TOOL_NOTIFY);
    EXPECT_EQ(first.dwWParam, 0u);
    EXPECT_NE(first.dwLParam, 0u) << "a window id, so the page sees a running tool";
    // Two seconds of levels (the first may still be silence while the capture starts).
    const DWORD start = GetTickCount();
    tool.ReadUntil([](const auto&) { return false; }, 2000);
    const double seconds = TickElapsed(start, GetTickCount()) / 1000.0;
    const size_t levels = Count(tool.records, 3);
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
    EXPECT_GT(highest, 8000u) << "a half-scale tone reads well above silence";
}

enum class EndBy { QuitRecord, Sigterm, ClosedSocket };

TEST_F(ToolProcess, EndsOnQuitRecordOnSigtermAndOnAClosedSocket) {
    for (EndBy how : {EndBy::QuitRecord, EndBy::Sigterm, EndBy::ClosedSocket}) {
        SCOPED_TRACE(static_cast<int>(how));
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
        ASSERT_TRUE(one.Start(c.argument, c.withSocket)) << c.what;
        int status = -1;
        ASSERT_TRUE(one.WaitExit(10000, &status)) << c.what << ": still running";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode)
            << c.what << ": status " << status;
    }
}

}  // namespace
