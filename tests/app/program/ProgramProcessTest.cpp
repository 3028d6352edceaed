// The program as a user starts it: it logs in by itself, shows its main window over the work
// area, ends with 0 from its exit box, refuses a second copy silently and starts again after
// a copy was killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "app/program/ProgramProcess.h"
#include "app/update/RecordingUpdater.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr int kStartMs = 20000;  // generous: the machine is shared
constexpr int kKeyEsc = 27, kKeyRight = 39, kKeyEnter = 13;

// The exit box of the logged-in window, answered "quit".
void QuitFromExitBox(ProgramProcess& p) {
    ASSERT_TRUE(p.SendKey(kKeyEsc));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    ASSERT_TRUE(p.SendKey(kKeyRight));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(p.SendKey(kKeyEnter));
}

TEST(ProgramProcess, LogsInShowsTheMainWindowOnTheWorkAreaAndQuitsWithZero) {
    ProgramProcess p;
    ASSERT_NE(p.GetDisplay(), nullptr) << "needs an X server";
    p.WriteAutoLogin();
    const pid_t pid = p.Start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(p.Server().WaitForLoginPacket(0, kStartMs));
    XWindowInfo main;
    ASSERT_TRUE(p.WaitForWindow("XELT", kStartMs, &main));
    const int screenW = DisplayWidth(p.GetDisplay(), DefaultScreen(p.GetDisplay()));
    const int screenH = DisplayHeight(p.GetDisplay(), DefaultScreen(p.GetDisplay()));
    // Without panels the work area is the whole screen.
    EXPECT_EQ(main.x, 0);
    EXPECT_EQ(main.y, 0);
    EXPECT_EQ(main.width, screenW);
    EXPECT_EQ(main.height, screenH);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The bands of the frame: title 70 px, command bar 65 px, borders 8 and 9 px; inside
    // them the video area: the skin's own black face, or the cells, which paint the screen's
    // background RGB(10,10,10) framed in silver (red for the selected one); on the left the
    // navigation pane's views, RGB(255,255,217).
    auto inVideoArea = [](uint32_t px) {
        return px == 0u || px == 0x0a0a0au || px == 0xc0c0c0u || px == 0xff0000u ||
               px == 0xffffd9u;
    };
    const int W = main.width, H = main.height, x = 300, y = H / 2;
    // Inside the left border the navigation pane stands while the tree is shown (as it is
    // by default): its face is painted, neither black nor the border's colour.
    struct Edge {
        const char* what;
        int skinX, skinY, areaX, areaY;
        bool pane;
    } edges[] = {
        {"left border", 7, y, 8, y, true},
        {"title band", x, 69, x, 70, false},
        {"right border", W - 9, y, W - 10, y, false},
        {"command bar", x, H - 65, x, H - 66, false},
    };
    // Painting follows the mapping: each edge is given time to show.
    for (const Edge& e : edges) {
        bool seen = false;
        for (int i = 0; i < 100 && !seen; ++i) {
            const uint32_t skin = p.ScreenPixel(e.skinX, e.skinY);
            const uint32_t inside = p.ScreenPixel(e.areaX, e.areaY);
            seen = skin != 0u && (e.pane ? inside != 0u && inside != skin : inVideoArea(inside));
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(seen) << e.what << ": skin " << std::hex << p.ScreenPixel(e.skinX, e.skinY)
                          << ", inside " << p.ScreenPixel(e.areaX, e.areaY);
    }

    QuitFromExitBox(p);
    EXPECT_EQ(p.WaitExit(pid, kStartMs), 0);
}

TEST(ProgramProcess, SecondCopyEndsSilentlyWhileTheFirstRuns) {
    ProgramProcess p;
    ASSERT_NE(p.GetDisplay(), nullptr);
    const pid_t first = p.Start();
    ASSERT_GT(first, 0);
    // The first copy holds the lock once it has started up.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const pid_t second = p.Start();
    ASSERT_GT(second, 0);
    EXPECT_EQ(p.WaitExit(second, kStartMs), 0);
    EXPECT_EQ(p.WaitExit(first, 200), -1) << "the first copy still runs";
    p.Kill(first, SIGKILL);
    EXPECT_EQ(p.WaitExit(first, kStartMs), 128 + SIGKILL);
}

TEST(ProgramProcess, StartsAgainAfterACopyWasKilled) {
    ProgramProcess p;
    ASSERT_NE(p.GetDisplay(), nullptr);
    p.WriteAutoLogin();
    const pid_t first = p.Start();
    ASSERT_TRUE(p.Server().WaitForLoginPacket(0, kStartMs));
    p.Kill(first, SIGKILL);
    EXPECT_EQ(p.WaitExit(first, kStartMs), 128 + SIGKILL);
    const pid_t second = p.Start();
    ASSERT_GT(second, 0);
    // The new copy logs in: the lock went with the killed process.
    EXPECT_TRUE(p.Server().WaitForLoginPacket(1, kStartMs));
    XWindowInfo main;
    EXPECT_TRUE(p.WaitForWindow("XELT", kStartMs, &main));
    QuitFromExitBox(p);
    EXPECT_EQ(p.WaitExit(second, kStartMs), 0);
}

// A quit from a box inside another box: the server's new version arrives while the exit box
// runs its nested loop, so the update question runs nested inside it; its OK starts the
// updater placed beside the program (the binary is linked into a folder of the test's own)
// and quits, which ends both boxes' loops and the program with 0. Just before the end no
// thread of the program's own is left: its threads carry the program's name, those of the
// libraries (the X connection's reader, D-Bus) their own.
TEST(ProgramProcess, QuitFromAnUpdateBoxInsideTheExitBoxStartsTheUpdaterBesideTheProgramAndEnds) {
    ProgramProcess p;
    ASSERT_NE(p.GetDisplay(), nullptr);
    const std::string program = p.PlaceProgramCopy();
    ASSERT_FALSE(program.empty());
    const std::string record = p.Home() + "/updater-argv.txt";
    updatetest::WriteRecordingUpdater(
        (std::filesystem::path(program).parent_path() / "ZUZudivive.exe").string(), record);
    p.WriteAutoLogin();
    const pid_t pid = p.StartProgram(program.c_str());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(p.Server().WaitForLoginPacket(0, kStartMs));
    XWindowInfo main;
    ASSERT_TRUE(p.WaitForWindow("XELT", kStartMs, &main));
    ASSERT_TRUE(p.WaitForTopLevelCount(1, kStartMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    ASSERT_TRUE(p.SendKey(kKeyEsc));
    ASSERT_TRUE(p.WaitForTopLevelCount(2, kStartMs)) << "no exit box";
    ASSERT_TRUE(p.Server().SendFrame(0, 80010, 0, {'9', '.', '2', 0, 0x58, 0x1B}));
    ASSERT_TRUE(p.WaitForTopLevelCount(3, kStartMs)) << "no update question over the exit box";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its keyboard pane is set up
    ASSERT_TRUE(p.SendKey(kKeyEnter));  // OK on the update question
    std::vector<std::string> running, threads;
    const auto quit = std::chrono::steady_clock::now();
    EXPECT_EQ(p.WaitExitWatchingThreads(pid, kStartMs, &running, &threads), 0);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit).count();
    RecordProperty("quit_to_end_ms", static_cast<int>(ms));
    const std::string name = std::filesystem::path(program).filename().string();
    EXPECT_GT(std::count(running.begin(), running.end(), name), 0) << "the program's threads were not seen";
    std::string seen;
    for (const std::string& t : threads) seen += t + " ";
    EXPECT_EQ(std::count(threads.begin(), threads.end(), name), 0) << "threads just before the end: " << seen;

    for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(updatetest::ReadRecord(record), "127.0.0.1;7000;nuvroc.exe;\n");
}

}  // namespace
