#pragma once
// The baseline of the fan-out benchmarks: a plain loopback copier. One thread takes each
// packet, from an in-process queue or read from one TCP publisher, and writes it whole to N
// TCP sockets with blocking sends, in order. Nothing is filtered, queued per socket or
// dropped.
//
// Threads: Start and Stop on the owner's thread; Push from any thread; the copier on its own.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A TCP connection to 127.0.0.1:port (as the benchmarks' subscribers make); -1 on failure.
int ConnectLoopback(uint16_t port);

class RawFanout {
public:
    RawFanout() = default;
    ~RawFanout();
    RawFanout(const RawFanout&) = delete;
    RawFanout& operator=(const RawFanout&) = delete;

    // Listens on 127.0.0.1 (port 0) for the N subscribers; the port, 0 on failure.
    uint16_t Listen();
    // Accepts n subscribers (blocking), then starts the copier: from the queue (publisherFd
    // -1) or from what publisherFd delivers.
    bool Start(int n, int publisherFd = -1);
    // Queue form: one packet's bytes as they go to the sockets.
    void Push(std::shared_ptr<const std::vector<uint8_t>> packet);
    void Stop();
    uint64_t GetBytesWritten() const { return m_Written.load(); }

private:
    void CopyQueue();
    void CopyStream(int fd);
    bool WriteAll(const uint8_t* data, size_t n);

    int m_hListen = -1;
    std::vector<int> m_Sockets;
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_Written{0};
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    std::deque<std::shared_ptr<const std::vector<uint8_t>>> m_Queue;
};
