#pragma once
// Raw peers of the relay program for the benchmarks that run nuvro-relay: the publish and
// subscribe handshakes written byte by byte, and a subscriber that counts the media it
// receives. Nothing here uses the relay library, so the program is measured as a black box.
//
// Threads: the handshakes on the caller's thread; each MediaReader on its own thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

// Connects to 127.0.0.1:port and publishes streamId; the socket once the relay answered 0,
// else -1.
int PublishToRelay(uint16_t port, uint32_t streamId);
// Connects to 127.0.0.1:port and subscribes to streamId as receiverId (no upstream); the
// socket once the relay answered 0, else -1.
int SubscribeToRelay(uint16_t port, uint32_t streamId, uint32_t receiverId);

// Reads one subscriber's link on its own thread until `bytes` media bytes came, the link
// closed or nothing came for idleMs. Control packets are not counted; a heart-beat is
// echoed with its own code, as a real subscriber does (the relay drops a subscriber's link
// once nothing came from it for 16 s).
class MediaReader {
public:
    ~MediaReader() { Join(); }
    void Run(int fd, uint64_t bytes, int idleMs);
    void Join() {
        if (m_Thread.joinable()) m_Thread.join();
    }
    // Media bytes with their 12-byte headers, and the payload bytes alone.
    uint64_t Media() const { return m_Media.load(); }
    uint64_t Payload() const { return m_Payload.load(); }
    // When the last bytes came (valid after Join).
    std::chrono::steady_clock::time_point Last() const { return m_Last; }

private:
    std::thread m_Thread;
    std::atomic<uint64_t> m_Media{0};
    std::atomic<uint64_t> m_Payload{0};
    std::chrono::steady_clock::time_point m_Last;
};

// Many subscribers' links read on one thread with poll(): media bytes counted, heart-beats
// echoed with their own code, so that links stay up without a thread each in the bench.
class SubscriberSwarm {
public:
    ~SubscriberSwarm() { Stop(); }
    // Before Start. The swarm owns fd.
    void Add(int fd);
    void Start();
    // Ends the reading thread and closes every link.
    void Stop();
    size_t Size() const { return m_Fds.size(); }
    uint64_t Media() const { return m_Media.load(); }

private:
    std::vector<int> m_Fds;
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_Media{0};
};
