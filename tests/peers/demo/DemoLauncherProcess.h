#pragma once
// The demo's launcher as a process for the demo tests, its output read line by line, and the
// process checks around it (what it started, whether that is gone).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "peers/PeerProcess.h"
#include "peers/demo/DemoProcesses.h"
#include "support/QtTestEnvironment.h"

#include <gtest/gtest.h>

namespace demotest {

inline constexpr int kStartMs = 60000;  // generous: the build machine is shared
inline constexpr int kWaitMs = 30000;

inline std::string Source(const char* rel) { return std::string(getenv("NUVRO_SOURCE_DIR")) + rel; }

inline bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

// The launcher as a process, its output read line by line.
class Launcher {
public:
    ~Launcher() { End(); }
    bool Start(const std::vector<std::string>& extra) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        tag_PEER_PROCESS_IO io;
        io.stdoutFd = fds[1];
        const std::string logs = getenv("NUVRO_TEST_TMP") ? getenv("NUVRO_TEST_TMP") : "/tmp";
        std::error_code ec;
        std::filesystem::create_directories(logs, ec);
        io.strStderr = logs + "/demo-launcher.log";
        std::vector<std::string> argv = {"bash", Source("/tests/peers/demo/launch"), getenv("NUVRO_BINARY_DIR")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        m_pid = SpawnPeerProcess(argv, {}, io);
        close(fds[1]);
        m_out = fds[0];
        return m_pid > 0;
    }
    // Waits for a line that starts with `prefix`; the rest of it.
    bool WaitLine(const std::string& prefix, int timeoutMs, std::string* rest) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            for (size_t nl; (nl = m_buffer.find('\n')) != std::string::npos;) {
                const std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                m_lines.push_back(line);
                if (line.rfind(prefix, 0) == 0) {
                    if (rest) *rest = line.substr(prefix.size());
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // The terminal runs in this process for some tests: keep its events flowing.
            PumpFor(20);
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 0) > 0) {
                char chunk[512];
                const ssize_t n = read(m_out, chunk, sizeof chunk);
                if (n <= 0) return false;
                m_buffer.append(chunk, static_cast<size_t>(n));
            }
        }
    }
    pid_t Pid() const { return m_pid; }
    // Waits for the launcher to end by itself; its status, or -1.
    int WaitExit(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            PumpFor(50);
        }
        return -1;
    }
    void End() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            if (WaitExit(20000) < 0) EndPeerProcess(&m_pid, SIGKILL);
        }
        if (m_out >= 0) close(m_out);
        m_out = -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

[[nodiscard]] inline ::testing::AssertionResult AllGone(const std::set<pid_t>& pids) {
    for (int i = 0; i < 100; ++i) {
        bool any = false;
        for (pid_t p : pids) any = any || Alive(p);
        if (!any) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    for (pid_t p : pids) if (Alive(p)) r << "still running: " << p << " ";
    return r;
}

}  // namespace demotest
