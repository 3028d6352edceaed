#include "ListenerScenario.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "NetTestUtil.h"

namespace nettest {

bool WaitFor(const std::function<bool()>& cond, int ms) {
    const uint64_t end = NowMs() + static_cast<uint64_t>(ms);
    while (!cond()) {
        if (NowMs() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int RunInChild(const std::function<int()>& body, int timeoutSec) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(static_cast<unsigned>(timeoutSec));
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

bool LeaveFreeDescriptors(int n) {
    // A limit some way above what is open, filled up with duplicates, then exactly n of
    // them closed again: holes and high descriptors inherited from the parent do not
    // matter then.
    rlimit lim;
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
    const int base = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (base < 0) return false;
    lim.rlim_cur = static_cast<rlim_t>(CountOpenFds() + 64);
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_cur > lim.rlim_max) return false;
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
    std::vector<int> fillers;
    for (int fd = dup(base); fd >= 0; fd = dup(base)) fillers.push_back(fd);
    if (errno != EMFILE || static_cast<int>(fillers.size()) < n) return false;
    for (int i = 0; i < n; ++i) {
        close(fillers.back());
        fillers.pop_back();
    }
    return true;  // the rest stay open until the child exits
}

int DescriptorExhaustionScenario(DWORD retryWaitMs, uint64_t minRecoveryMs, uint64_t maxRecoveryMs) {
    HoldingEvent event;
    ZRListener l;
    l.SetListenerEvent(&event);
    l.SetRetryWaitMs(retryWaitMs);
    if (!l.Start(0, false)) return 2;
    const uint16_t port = l.GetPort();
    if (!LeaveFreeDescriptors(11)) return 3;
    // Each client costs one descriptor here and one for its accepted socket.
    std::vector<int> clients;
    for (int i = 0; i < 12; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        sockaddr_in sa = Loopback("127.0.0.1", port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
            close(fd);
            break;
        }
        clients.push_back(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (event.count.load() == 0) return 4;
    if (event.count.load() >= static_cast<int>(clients.size())) return 5;  // never ran out
    // Free everything and wait for the listener to come back.
    event.Release();
    for (int fd : clients) close(fd);
    const uint64_t freedAt = NowMs();
    const int before = event.count.load();
    int c = -1;
    while (NowMs() - freedAt < maxRecoveryMs) {
        c = ConnectTo(port);
        if (c >= 0) {
            if (WaitFor([&] { return event.count.load() > before; }, 200)) break;
            close(c);
            c = -1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const uint64_t recovered = NowMs() - freedAt;
    if (c < 0) return 6;
    close(c);
    if (recovered + 50 < minRecoveryMs) return 7;
    if (!l.IsListening()) return 8;
    return 0;
}

}  // namespace nettest
