#pragma once
// Listener scenarios that need their own descriptor limit, run in a child process.

#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/net/ZRListener.h"

namespace nettest {

// Keeps every accepted socket, as a server that is slow to let go of them would.
class HoldingEvent : public ZRListenerEvent {
public:
    ~HoldingEvent() override { Release(); }
    void OnAccept(int hSocket, const char* addr, uint16_t port) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fds.push_back(hSocket);
        lastAddr = addr;
        lastPort = port;
        count.fetch_add(1);
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_fds) close(fd);
        m_fds.clear();
    }
    std::atomic<int> count{0};
    std::string lastAddr;
    uint16_t lastPort = 0;

private:
    std::mutex m_mutex;
    std::vector<int> m_fds;
};



bool WaitFor(const std::function<bool()>& cond, int ms);
// Runs body in a child process; the child's exit status is the number of the first failed
// step, 0 when all passed (1000 + signal when it died).
int RunInChild(const std::function<int()>& body, int timeoutSec);
// In a child: lowers the descriptor limit and fills it so that exactly n descriptors are
// left free.
bool LeaveFreeDescriptors(int n);
// Runs a listener into "too many open files", then frees the descriptors: it must come back
// on its own after its retry wait (not earlier than minRecoveryMs) and accept again.
int DescriptorExhaustionScenario(DWORD retryWaitMs, uint64_t minRecoveryMs, uint64_t maxRecoveryMs);

}  // namespace nettest
