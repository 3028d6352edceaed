#pragma once
// One run of the program nuvro-relay for the tests: spawned with an argument vector, its
// stdout on a pipe and its stderr in a file, ended by its process id.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/relay/server/RelayServerTestUtil.h"
#include "peers/PeerProcess.h"

namespace relayservertest {

#if defined(NUVRO_SANITIZE_THREAD) || defined(NUVRO_SANITIZE_ADDRESS)
// The sanitizers slow every thread's tear-down; the program's own limit is 5 s.
constexpr int kStopLimitMs = 15000;
#else
constexpr int kStopLimitMs = 5000;
#endif

inline std::string ProgramPath() {
    const char* bin = getenv("NUVRO_BINARY_DIR");
    return std::string(bin != nullptr ? bin : ".") + "/media/relay/nuvro-relay/nuvro-relay";
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One run of the program, its stdout on a pipe and its stderr in a file.
class RelayProgram {
public:
    ~RelayProgram() {
        EndPeerProcess(&m_pid, SIGKILL);
        if (m_hOut >= 0) {
            close(m_hOut);
        }
    }

    bool Spawn(const std::vector<std::string>& args, const std::string& errPath) {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        tag_PEER_PROCESS_IO io;
        io.stdoutFd = fds[1];
        io.strStderr = errPath;
        std::vector<std::string> argv{ProgramPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        m_pid = SpawnPeerProcess(argv, {}, io);
        close(fds[1]);
        m_hOut = fds[0];
        return m_pid > 0;
    }

    // The first line of stdout within timeoutMs ("" when none).
    std::string ReadLine(int timeoutMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            const size_t nl = m_Out.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_Out.substr(0, nl);
                m_Out.erase(0, nl + 1);
                return line;
            }
            pollfd p{m_hOut, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[256];
                const ssize_t n = read(m_hOut, buf, sizeof(buf));
                if (n <= 0) {
                    break;
                }
                m_Out.append(buf, static_cast<size_t>(n));
            }
        }
        return "";
    }

    // The exit status within timeoutMs, -1 when it still runs; *tookMs the time it took.
    int WaitExit(int timeoutMs, int64_t* tookMs = nullptr) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs)) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                if (tookMs != nullptr) {
                    *tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    void Signal(int sig) { kill(m_pid, sig); }

private:
    pid_t m_pid = -1;
    int m_hOut = -1;
    std::string m_Out;
};

// The identity and program settings of a relay on listenPort; the watchdog goes to a port
// of the test's.
inline void WriteInstallation(const std::string& home, const std::string& identity, int ccs) {
    WriteFile(home + "/conf/vtdu_config.ini", identity);
    WriteFile(home + "/conf/nuvro-relay.ini",
              "[Relay]\nWorkers=2\nCcs=" + std::to_string(ccs) + "\nWatchdogPort=" +
                  std::to_string(FreeTcpPort()) + "\n");
}


}  // namespace relayservertest
