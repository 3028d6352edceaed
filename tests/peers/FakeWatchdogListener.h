#pragma once
// The local supervisor a relay sends its watchdog datagrams to, for the tests: a UDP socket
// on 127.0.0.1 that keeps every datagram with the time it arrived.
//
// Threads: one receive thread; every public method from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class FakeWatchdogListener {
public:
    struct Datagram {
        std::vector<uint8_t> bytes;
        int64_t atMs = 0;  // since Start
    };

    FakeWatchdogListener() = default;
    ~FakeWatchdogListener();
    FakeWatchdogListener(const FakeWatchdogListener&) = delete;
    FakeWatchdogListener& operator=(const FakeWatchdogListener&) = delete;

    // Binds 127.0.0.1, port 0.
    bool Start();
    void Stop();
    uint16_t GetPort() const { return m_usPort; }

    std::vector<Datagram> GetDatagrams();
    // Waits until at least n datagrams came.
    bool WaitForCount(size_t n, int timeoutMs);

private:
    void Loop();

    int m_hSocket = -1;
    uint16_t m_usPort = 0;
    std::atomic<bool> m_bStop{false};
    std::chrono::steady_clock::time_point m_Start;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Datagram> m_Datagrams;  // guarded by m_mutex
};
