/*
 * Starts real child processes and checks how they are found by name, ended, waited for and given
 * their arguments, environment and signal settings. A child started here stays a zombie until it
 * is waited for, so each test reaps its children through WaitProcess, EndChild or
 * KillProcessesByName. Sleepers run for 30 seconds so that they outlast the checks and are ended
 * by the test itself.
 */
#include "platform/ProcessUtil.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/TestTempDir.h"
#include "platform/Tick.h"

namespace {

// A copy of sleep(1) under a name no other process has, in a folder every user may read (so
// that an unprivileged user can run it too).
class SleeperCopy {
public:
    explicit SleeperCopy(const std::string& name) {
        char tmpl[] = "/tmp/nuvro-proc-XXXXXX";
        if (mkdtemp(tmpl)) m_dir = tmpl;
        // mkdtemp makes the folder with mode 0700, so without this another user could not reach
        // the program inside.
        chmod(m_dir.c_str(), 0755);
        m_path = m_dir + "/" + name;
        std::filesystem::copy_file("/bin/sleep", m_path);
        chmod(m_path.c_str(), 0755);
    }
    ~SleeperCopy() {
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_dir;
    std::string m_path;
};

// Signal 0 delivers nothing and only tests whether the process can be signalled. A zombie still
// counts as alive, so a false answer for a child also shows that it was reaped.
bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

// Waits until the process runs the program named `name` (a wrapper may exec it later).
bool WaitForExeName(pid_t pid, const std::string& name) {
    // The process id stays the same across an exec, so polling it sees setpriv first and the
    // wanted program later. Gives up after 10 seconds.
    DWORD start = GetTickCount();
    while (TickElapsed(start, GetTickCount()) < 10000) {
        if (GetProcessExeName(pid) == name) return true;
        SleepMs(5);
    }
    return false;
}

void EndChild(pid_t pid) {
    // The wait has no time limit, which is fine after SIGKILL, and it removes the zombie.
    kill(pid, SIGKILL);
    WaitProcess(pid, -1, nullptr);
}

TEST(ProcessUtil, KillByNameEndsOwnMatchesOnlyWhateverTheCase) {
    // The name carries this process's id: a run of the suite beside this one (another build
    // on the same machine, the same user) has tools of its own that this one must not see.
    const std::string id = std::to_string(getpid());
    // The program is started under the first spelling, searched for with the third and ended with
    // the second. The name is also long: with a five-digit id it has 18 characters, more than the
    // 15 that the kernel keeps as a process's short name, so a match on that short name would
    // fail.
    const std::string exe = "NuvroTool" + id + ".exe";
    const std::string lower = "nuvrotool" + id + ".exe";
    const std::string mixed = "nuvrotool" + id + ".EXE";
    SleeperCopy tool(exe);
    pid_t a = 0, b = 0, other = 0, foreign = 0;
    ASSERT_TRUE(SpawnProcess({tool.Path(), "30"}, &a));
    ASSERT_TRUE(SpawnProcess({tool.Path(), "30"}, &b));
    ASSERT_TRUE(SpawnProcess({"/bin/sleep", "30"}, &other));
    const bool root = geteuid() == 0;
    // Only root can start a program as another user, so without root this part is left out and
    // foreign stays 0.
    if (root) {
        // The same program run by another user must survive.
        ASSERT_TRUE(SpawnProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                  "--clear-groups", tool.Path(), "30"},
                                 &foreign));
        // Until setpriv has turned into the tool its name does not match, and the search below
        // would leave it out for the wrong reason.
        ASSERT_TRUE(WaitForExeName(foreign, exe));
    }
    ASSERT_TRUE(WaitForExeName(a, exe));
    ASSERT_TRUE(WaitForExeName(b, exe));

    std::vector<pid_t> found = FindProcessesByName(mixed.c_str());
    // Both lists are sorted because the order in which processes are found does not matter here.
    std::sort(found.begin(), found.end());
    std::vector<pid_t> want = {a, b};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(found, want);

    EXPECT_EQ(KillProcessesByName(lower.c_str()), 2);
    // Both ended and were reaped: no zombie is left behind.
    EXPECT_FALSE(Alive(a));
    EXPECT_FALSE(Alive(b));
    EXPECT_TRUE(Alive(other));
    if (root) {
        EXPECT_TRUE(Alive(foreign));
        EXPECT_EQ(GetProcessExeName(foreign), exe);
        EndChild(foreign);
    }
    EndChild(other);
    // With both matches gone, a second call has nothing to end and counts 0.
    EXPECT_EQ(KillProcessesByName(lower.c_str()), 0);
}

TEST(ProcessUtil, CallerNeverEndsItself) {
    std::string self = GetProcessExeName(getpid());
    ASSERT_FALSE(self.empty());
    std::vector<pid_t> found = FindProcessesByName(self.c_str());
    // Only this process's own id is checked, since another running copy of the test program may
    // rightly be in the list.
    EXPECT_EQ(std::count(found.begin(), found.end(), getpid()), 0);
    EXPECT_TRUE(FindProcessesByName("").empty());
    EXPECT_TRUE(FindProcessesByName(nullptr).empty());
}

TEST(ProcessUtil, SpawnPassesArgumentsWithoutAShell) {
    TestTempDir dir;
    // A shell would split this at the blank and the semicolon and run what follows.
    std::string odd = dir.File("a b;touch injected $(id)");
    pid_t pid = 0;
    ASSERT_TRUE(SpawnProcess({"/usr/bin/touch", odd}, &pid));
    int status = -1;
    ASSERT_TRUE(WaitProcess(pid, 10000, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(odd));
    // A relative name, because a shell running the injected command would create the file in the
    // current folder.
    EXPECT_FALSE(std::filesystem::exists("injected"));

    EXPECT_FALSE(SpawnProcess({}, &pid));
    EXPECT_FALSE(SpawnProcess({""}, &pid));
    EXPECT_FALSE(SpawnProcess({dir.File("no-such-program")}, &pid));
    EXPECT_FALSE(SpawnProcess({"touch", odd}, &pid)) << "no PATH search";
}

TEST(ProcessUtil, SpawnReplacesOrAddsOnlyTheNamedVariables) {
    TestTempDir dir;
    setenv("NUVRO_PROC_KEEP", "kept", 1);
    setenv("NUVRO_PROC_SWAP", "old", 1);
    setenv("NUVRO_PROC_SWAPPED", "untouched", 1);  // shares the prefix of a replaced name
    const std::string out = dir.File("env.txt");
    pid_t pid = 0;
    // With sh -c the first argument after the script becomes $0, so the output path reaches the
    // shell as data and is not parsed as part of the script. Among the variables,
    // "NUVRO_PROC_NEW=a=b" splits at its first equals sign, and entries without a name or without
    // an equals sign are dropped.
    ASSERT_TRUE(SpawnProcess(
        {"/bin/sh", "-c", "env > \"$0\"", out},
        {"NUVRO_PROC_SWAP=new value", "NUVRO_PROC_NEW=a=b", "no-equals", "=empty-name"}, &pid));
    int status = -1;
    ASSERT_TRUE(WaitProcess(pid, 10000, &status));
    unsetenv("NUVRO_PROC_KEEP");
    unsetenv("NUVRO_PROC_SWAP");
    unsetenv("NUVRO_PROC_SWAPPED");
    std::ifstream in(out);
    std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto lines = [&](const std::string& name) {
        size_t n = 0;
        for (size_t at = env.find("\n" + name); at != std::string::npos;
             at = env.find("\n" + name, at + 1)) ++n;
        return n;
    };
    // The searches look for a line break before the name, so the first variable needs one too. The
    // lambda holds env by reference and sees this change.
    env.insert(0, "\n");
    EXPECT_NE(env.find("\nNUVRO_PROC_KEEP=kept\n"), std::string::npos);
    EXPECT_NE(env.find("\nNUVRO_PROC_SWAP=new value\n"), std::string::npos);
    EXPECT_EQ(lines("NUVRO_PROC_SWAP="), 1u) << "the old value is gone";
    EXPECT_NE(env.find("\nNUVRO_PROC_SWAPPED=untouched\n"), std::string::npos);
    EXPECT_NE(env.find("\nNUVRO_PROC_NEW=a=b\n"), std::string::npos);
    EXPECT_EQ(env.find("no-equals"), std::string::npos);
    EXPECT_EQ(env.find("empty-name"), std::string::npos);
}

TEST(ProcessUtil, ChildStartsWithDefaultSigpipe) {
    struct sigaction ignore = {}, old = {};
    // An ignored signal stays ignored across exec. If spawning did not set it back to default, the
    // shell would survive its own SIGPIPE and exit with 3.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    pid_t pid = 0;
    ASSERT_TRUE(SpawnProcess({"/bin/sh", "-c", "kill -PIPE $$; exit 3"}, &pid));
    int status = 0;
    ASSERT_TRUE(WaitProcess(pid, 10000, &status));
    sigaction(SIGPIPE, &old, nullptr);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

TEST(ProcessUtil, WaitTimesOutOnARunningChildAndRefusesStrangers) {
    pid_t pid = 0;
    ASSERT_TRUE(SpawnProcess({"/bin/sleep", "30"}, &pid));
    // A timeout neither ends nor reaps the child, so the second wait can still collect its status.
    EXPECT_FALSE(WaitProcess(pid, 30, nullptr));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_TRUE(WaitProcess(pid, 10000, &status));
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(WaitProcess(pid, 10, nullptr)) << "already reaped";
    EXPECT_FALSE(WaitProcess(1, 10, nullptr)) << "not our child";
}

}  // namespace
