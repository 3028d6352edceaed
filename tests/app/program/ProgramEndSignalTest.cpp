// The program asked to end by a signal (a service manager's stop, Ctrl+C in a terminal, the
// terminal closing) ends as the exit command's "quit" does: without the question, with
// status 0, its teardown run (the per-user key socket is removed by it, which no default
// signal action does) and no process of it left. Also while the exit box runs its nested loop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include "app/program/ProgramProcess.h"

namespace {

constexpr int kStartMs = 20000;  // generous: the machine is shared
// The program bounds its orderly end at 5 s; the slack is the shared machine's.
constexpr int kEndMs = 15000;
constexpr int kKeyEsc = 27;

// The program's own XDG_RUNTIME_DIR, read from its environment: "" when unreadable.
std::string RuntimeDirOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = "XDG_RUNTIME_DIR=";
    for (size_t at = 0; at < env.size();) {
        const size_t end = env.find('\0', at);
        const std::string entry = env.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (entry.compare(0, key.size(), key) == 0) return entry.substr(key.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

bool IsSocket(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The key socket appears once the main window has started up.
bool WaitForSocket(const std::string& path, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (IsSocket(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return IsSocket(path);
}

struct EndSignalCase {
    const char* name;
    int sig;
    // The exit box is open (its nested loop runs) when the signal comes.
    bool exitBoxOpen;
};

// How GoogleTest shows a case, also in the CTest name it lists: without this it prints the
// struct's bytes, a pointer among them, so the name changed from run to run.
void PrintTo(const EndSignalCase& c, std::ostream* os) {
    const char* abbrev = sigabbrev_np(c.sig);
    *os << "SIG" << (abbrev != nullptr ? abbrev : std::to_string(c.sig).c_str())
        << (c.exitBoxOpen ? " with the exit box open" : "");
}

class ProgramEndSignal : public testing::TestWithParam<EndSignalCase> {};

TEST_P(ProgramEndSignal, EndsInOrderWithZeroAndLeavesNoProcess) {
    const EndSignalCase& c = GetParam();
    ProgramProcess p;
    ASSERT_NE(p.GetDisplay(), nullptr) << "needs an X server";
    p.WriteAutoLogin();
    const pid_t pid = p.Start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(p.Server().WaitForLoginPacket(0, kStartMs));
    XWindowInfo main;
    ASSERT_TRUE(p.WaitForWindow("XELT", kStartMs, &main));
    const std::string runtime = RuntimeDirOf(pid);
    ASSERT_FALSE(runtime.empty());
    const std::string keySocket = runtime + "/nuvro/hotkey.sock";
    ASSERT_TRUE(WaitForSocket(keySocket, kStartMs)) << keySocket;
    if (c.exitBoxOpen) {
        ASSERT_TRUE(p.WaitForTopLevelCount(1, kStartMs));
        ASSERT_TRUE(p.SendKey(kKeyEsc));
        ASSERT_TRUE(p.WaitForTopLevelCount(2, kStartMs)) << "no exit box";
    }

    const auto sent = std::chrono::steady_clock::now();
    p.Kill(pid, c.sig);
    EXPECT_EQ(p.WaitExit(pid, kEndMs), 0) << "the signal's default action, or no end in time";
    RecordProperty("signal_to_end_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - sent)
                                        .count()));
    EXPECT_FALSE(IsSocket(keySocket)) << "the teardown did not run: the key socket is left";
    // Reaped by WaitExit: nothing of that process is left.
    errno = 0;
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndSignal,
                         testing::Values(EndSignalCase{"term", SIGTERM, false},
                                         EndSignalCase{"int", SIGINT, false},
                                         EndSignalCase{"hup", SIGHUP, false},
                                         EndSignalCase{"term_inside_the_exit_box", SIGTERM, true}),
                         [](const testing::TestParamInfo<EndSignalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
