// Two copies of the program side by side under one X server, each logged in under its own
// account at the stage's fake server: their windows are told apart by pid, a key reaches only
// the copy whose key socket it went to (F4 hides one copy's windows and shows them again),
// each opens its own camera from its own item of the
// user tree, and both end through their exit boxes. A test that fails midway leaves nothing
// running.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/program/ProgramStage.h"
#include "platform/window/XTestPointer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr uint32_t kKeyF4 = 115;
constexpr char kMainWindow[] = "XELT";
// Where the own group and the own item of a terminal's user tree lie on its main window:
// inside the frame's left border (8 px) and title band (70 px), below the pane's tab strip
// (40 px), in the first and second rows (20 px each), on their names.
constexpr int kOwnGroupX = 8 + 22 + 12, kOwnGroupY = 70 + 40 + 10;
constexpr int kOwnItemX = 8 + 19 + 22 + 12, kOwnItemY = 70 + 40 + 20 + 10;

// Waits until the copy's main window is viewable (true) or gone (false) as asked.
[[nodiscard]] bool WaitForMainShown(ProgramTerminal& t, bool shown) {
    XWindowInfo main;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    while (std::chrono::steady_clock::now() < end) {
        if (t.WaitForWindow(kMainWindow, 0, &main) == shown) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The window's WM_STATE (IconicState, NormalState, ...); -1 when it has none.
long WmState(Display* d, Window w) {
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty(d, w, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (type == wmState && format == 32 && count >= 1) {
            state = reinterpret_cast<long*>(data)[0];
        }
        XFree(data);
    }
    return state;
}

std::vector<Window> Ids(const std::vector<XWindowInfo>& windows) {
    std::vector<Window> ids;
    for (const XWindowInfo& w : windows) ids.push_back(w.id);
    return ids;
}

// The pids of the processes whose parent is `pid`.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        std::getline(in, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid) {
            out.push_back(std::stoi(name));
        }
    }
    return out;
}

TEST(TwoTerminals, LogInSideBySideKeepTheirWindowsApartOpenTheirOwnCamerasAndQuit) {
    tag_STAGE_OPTIONS options;
    options.bRelay = true;
    ProgramStage stage(options);
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb and nuvro-relay";
    ProgramTerminal& a = stage.AddTerminal(TerminalAccount("alice", 9001, 700));
    ProgramTerminal& b = stage.AddTerminal(TerminalAccount("bob", 9002, 1100));
    for (ProgramTerminal* t : {&a, &b}) t->WriteAutoLogin();

    // Both start under one X server; each logs in under its own account.
    ASSERT_GT(a.Start(), 0);
    ASSERT_TRUE(stage.Server().WaitForLoginPacket(0, kStartMs));
    ASSERT_GT(b.Start(), 0);
    ASSERT_TRUE(stage.Server().WaitForLoginPacket(1, kStartMs));
    for (size_t i = 0; i < 2; ++i) {
        const std::vector<uint8_t> login = stage.Server().GetLoginPacket(i);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 12)), i == 0 ? "alice" : "bob");
    }
    XWindowInfo mainA, mainB;
    ASSERT_TRUE(a.WaitForWindow(kMainWindow, kStartMs, &mainA)) << a.ReadStderr();
    ASSERT_TRUE(b.WaitForWindow(kMainWindow, kStartMs, &mainB)) << b.ReadStderr();
    EXPECT_NE(mainA.id, mainB.id) << "each copy's main window carries its own pid";
    ASSERT_TRUE(a.WaitForTopLevelCount(1, kStartMs));
    ASSERT_TRUE(b.WaitForTopLevelCount(1, kStartMs));

    // F4 through A's key socket hides A's windows only; a second F4 shows them again. The
    // stage's X server has no tray host, so the program minimises instead of hiding into the
    // tray: its main window is iconified (by the stage's window manager), not withdrawn.
    {
        Display* d = stage.GetDisplay();
        ASSERT_EQ(XGetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False)), 0u)
            << "a tray host runs on the stage";
        const std::vector<Window> windowsOfB = Ids(b.TopLevelWindows());
        ASSERT_TRUE(a.SendKey(kKeyF4));
        ASSERT_TRUE(WaitForMainShown(a, false)) << "F4 left A's main window viewable";
        EXPECT_TRUE(a.TopLevelWindows().empty());
        EXPECT_EQ(WmState(d, mainA.id), IconicState) << "the program hid its window rather than minimising it";
        EXPECT_EQ(Ids(b.TopLevelWindows()), windowsOfB) << "B's windows changed with A's key";
        ASSERT_TRUE(a.SendKey(kKeyF4));
        ASSERT_TRUE(WaitForMainShown(a, true)) << "the second F4 did not show A's main window";
        XWindowInfo shown;
        ASSERT_TRUE(a.WaitForWindow(kMainWindow, 0, &shown));
        EXPECT_EQ(shown.id, mainA.id);
        EXPECT_EQ(Ids(b.TopLevelWindows()), windowsOfB);
    }

    // Each opens its own camera 0 from its own item of the user tree, and its cell shows
    // the moving test picture.
    for (ProgramTerminal* t : {&a, &b}) {
        SCOPED_TRACE(t->Account().account);
        t->Raise();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        XWindowInfo main;
        ASSERT_TRUE(t->WaitForWindow(kMainWindow, kStartMs, &main));
        // The video area right of the pane, inside the bands of the frame.
        const int paneRight = 300;
        const int x = main.x + paneRight, y = main.y + 80, w = main.width - paneRight - 20, h = main.height - 160;
        const ScreenGrab before = stage.Grab(x, y, w, h);
        XTestPointer pointer(stage.DisplayName().c_str());
        ASSERT_TRUE(pointer.IsOpen());
        pointer.MoveTo(main.x + kOwnGroupX, main.y + kOwnGroupY);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pointer.DoubleClick();  // opens the own group
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // past the double-click time
        pointer.MoveTo(main.x + kOwnItemX, main.y + kOwnItemY);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pointer.DoubleClick();
        pointer.MoveTo(main.x + main.width - 30, main.y + main.height - 30);  // no tool tip over the tree
        bool moving = false;
        ScreenGrab first;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
        while (!moving && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ScreenGrab now = stage.Grab(x, y, w, h);
            // The picture came (the area changed) and changes again between two grabs.
            if (!first.pixels.empty() && CountDifferentPixels(first, now) > 100 &&
                CountDifferentPixels(before, now) > 1000) {
                moving = true;
            }
            first = std::move(now);
        }
        EXPECT_TRUE(moving) << "no moving picture in the video area";
    }

    // Both quit through their exit boxes with 0; nothing of theirs is left.
    for (ProgramTerminal* t : {&a, &b}) {
        SCOPED_TRACE(t->Account().account);
        t->Raise();
        const pid_t pid = t->Pid();
        const std::vector<pid_t> children = ChildrenOf(pid);
        ASSERT_TRUE(t->QuitFromExitBox(kStartMs));
        std::vector<std::string> running, threads;
        EXPECT_EQ(t->WaitExitWatchingThreads(pid, kStartMs, &running, &threads), 0) << t->ReadStderr();
        const std::string name = std::filesystem::path(NUVRO_PROGRAM_PATH).filename().string();
        std::string seen;
        for (const std::string& thread : threads) seen += thread + " ";
        EXPECT_EQ(std::count(threads.begin(), threads.end(), name), 0) << "threads just before the end: " << seen;
        for (pid_t child : children) {
            EXPECT_NE(kill(child, 0), 0) << "process " << child << " of the copy is left";
        }
    }
}

// The body of the next test, run in a child process of its own: a stage with a relay and
// two copies, the pids written out, then an assertion that fails.
TEST(TwoTerminals, DISABLED_FailsAfterBothCopiesStarted) {
    const char* pidFile = getenv("NUVRO_STAGE_PID_FILE");
    ASSERT_NE(pidFile, nullptr);
    tag_STAGE_OPTIONS options;
    options.bRelay = true;
    ProgramStage stage(options);
    ASSERT_TRUE(stage.IsReady());
    ProgramTerminal& a = stage.AddTerminal(TerminalAccount("alice", 9001, 700));
    ProgramTerminal& b = stage.AddTerminal(TerminalAccount("bob", 9002, 1100));
    for (ProgramTerminal* t : {&a, &b}) {
        t->WriteAutoLogin();
        ASSERT_GT(t->Start(), 0);
    }
    ASSERT_TRUE(stage.Server().WaitForLoginPacket(1, kStartMs));
    std::ofstream out(pidFile);
    for (pid_t pid : stage.RunningPids()) out << pid << "\n";
    out.close();
    ASSERT_TRUE(false) << "fails midway on purpose";
}

TEST(TwoTerminals, ATestThatFailsMidwayLeavesNoCopyRelayOrXServerRunning) {
    char pattern[] = "/tmp/nuvro-midway-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string pidFile = dir + "/pids";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "NUVRO_STAGE_PID_FILE=" + pidFile + " '" + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter=TwoTerminals.DISABLED_FailsAfterBothCopiesStarted > '" +
                                dir + "/log' 2>&1";
    const int status = system(command.c_str());
    std::ifstream in(pidFile);
    std::vector<pid_t> pids;
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    EXPECT_NE(status, 0) << "the inner test failed";
    // Two copies, the relay, the X server.
    EXPECT_EQ(pids.size(), 4u);
    for (pid_t pid : pids) {
        // Ended and reaped by the inner test's teardown, before it returned.
        EXPECT_NE(kill(pid, 0), 0) << "process " << pid << " is still running";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
