/*
 * Starts programs with posix_spawn, finds running ones by scanning /proc, and kills or reaps them.
 * KillProcessesByName ties the parts together: it takes the ids from FindProcessesByName, pins
 * each with a pidfd, runs Matches again, signals through the pidfd and then calls WaitProcess. No
 * state is kept between calls, so each search sees /proc as it is at that moment.
 */
#include "platform/ProcessUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Tick.h"

extern char** environ;

namespace {

// Reads until end of file because /proc files do not report their real size. An unreadable file
// gives "", just like an empty one. The size is tested before each append, so the result can reach
// 65536 + 4096 = 69632 bytes.
std::string ReadSmallFile(const std::string& path) {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || out.size() > 65536) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when the process's real and effective user are the caller's.
bool IsOwnUser(pid_t pid) {
    std::string status = ReadSmallFile("/proc/" + std::to_string(pid) + "/status");
    // The leading newline ties the match to the start of a line. Adding 5 skips "\nUid:", and the
    // first two numbers after it are the real and effective ids.
    size_t at = status.find("\nUid:");
    if (at == std::string::npos) return false;
    unsigned long real = 0, effective = 0;
    if (sscanf(status.c_str() + at + 5, "%lu %lu", &real, &effective) != 2) return false;
    return real == getuid() && effective == geteuid();
}

bool Matches(pid_t pid, const char* exeName) {
    // Leaving out the caller here keeps it out of both the search and the kill.
    if (pid == getpid() || !IsOwnUser(pid)) return false;
    std::string name = GetProcessExeName(pid);
    return !name.empty() && strcasecmp(name.c_str(), exeName) == 0;
}

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool PidfdKill(int pidfd) {
    return syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
}

}  // namespace

std::string GetProcessExeName(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid);
    char buf[PATH_MAX];
    ssize_t n = readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
    if (n > 0) {
        std::string target(buf, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";
        // Linux adds this suffix to the link once the executable has been removed or replaced on
        // disk. Without the cut, a program still running after an update would not be found by its
        // name.
        if (target.size() > deleted.size() &&
            target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
            target.resize(target.size() - deleted.size());
        return BaseName(target);
    }
    std::string cmdline = ReadSmallFile(dir + "/cmdline");
    return BaseName(std::string(cmdline.c_str()));  // the first word ends at its NUL
}

std::vector<pid_t> FindProcessesByName(const char* exeName) {
    std::vector<pid_t> found;
    if (!exeName || !*exeName) return found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (struct dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = strtol(entry->d_name, &end, 10);
        // Skips entries that are not process ids: for "self" strtol stops at the first letter, so
        // *end is not the terminator.
        if (pid <= 0 || !end || *end != '\0') continue;
        if (Matches(static_cast<pid_t>(pid), exeName)) found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
}

int KillProcessesByName(const char* exeName) {
    int ended = 0;
    for (pid_t pid : FindProcessesByName(exeName)) {
        int pidfd = PidfdOpen(pid);
        if (pidfd < 0) continue;  // already gone
        // The descriptor pins this very process: check it again, then signal through it.
        bool killed = Matches(pid, exeName) && PidfdKill(pidfd);
        close(pidfd);
        if (!killed) continue;
        // Counts the signals that were accepted; the result of the wait below does not change the
        // number.
        ++ended;
        // Our own child would stay a zombie until reaped; anyone else's is not ours to wait.
        WaitProcess(pid, 2000, nullptr);
    }
    return ended;
}

bool SpawnProcess(const std::vector<std::string>& argv, pid_t* pid) {
    return SpawnProcess(argv, {}, pid);
}

bool SpawnProcess(const std::vector<std::string>& argv,
                  const std::vector<std::string>& environment, pid_t* pid) {
    if (argv.empty() || argv[0].empty()) return false;
    // The child's environment: the caller's, less the variables `environment` sets, then
    // those. Built before the spawn, so no other thread's setenv can be half seen.
    std::vector<std::string> changed;
    for (const std::string& entry : environment) {
        // An entry with an empty name, such as "=x", is dropped too.
        if (entry.find('=') != std::string::npos && entry[0] != '=') changed.push_back(entry);
    }
    // These are bare pointers into environ and into the strings of changed, so changed must
    // neither grow nor go away before posix_spawn returns.
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = strchr(*e, '=');
        const size_t nameLen = eq ? static_cast<size_t>(eq - *e) : strlen(*e);
        bool replaced = false;
        for (const std::string& entry : changed) {
            // Compares whole names: for "PATH=/bin" nameLen is 4, so "PATH=/opt" replaces it,
            // while "PATHX=1" has an X at index 4 and does not.
            if (entry.size() > nameLen && entry[nameLen] == '=' &&
                entry.compare(0, nameLen, *e, nameLen) == 0) {
                replaced = true;
                break;
            }
        }
        if (!replaced) env.push_back(*e);
    }
    for (const std::string& entry : changed) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    // This program ignores SIGPIPE and may block signals on its threads; the child starts
    // with the defaults.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Signals set to be ignored stay ignored across exec, so SIGPIPE has to be put back
    // explicitly.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int rc = posix_spawn(&child, args[0], nullptr, &attr, args.data(), env.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    // Written only on success; after a failed start the caller's variable is unchanged.
    if (pid) *pid = child;
    return true;
}

bool WaitProcess(pid_t pid, int timeoutMs, int* status) {
    // To waitpid, 0 and negative values mean a group or any child, which could reap a process
    // someone else is waiting for.
    if (pid <= 0) return false;
    DWORD start = GetTickCount();
    for (;;) {
        int st = 0;
        // Polls instead of blocking so that the time limit can be kept. The child is checked
        // before the clock, so a timeout of 0 still reports one that has already ended.
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            if (status) *status = st;
            return true;
        }
        // Any error but an interruption ends the wait; for a process that is not a child this
        // happens on the first pass.
        if (r < 0 && errno != EINTR) return false;
        if (timeoutMs >= 0 && TickElapsed(start, GetTickCount()) >= static_cast<DWORD>(timeoutMs))
            return false;
        SleepMs(5);
    }
}
