#pragma once
// Shared pieces of the relay tests: a session that records the packets it reassembles, a
// loopback TCP pair, and counts of the process's threads and descriptors.

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/net/NetTestUtil.h"
#include "framework/net/ZRTeamChannel.h"
#include "media/relay/UDPSession.h"

namespace relaytest {

class RecordingUDPSession : public UDPSession {
public:
    explicit RecordingUDPSession(VideoMCUManager* owner, Clock clock = nullptr)
        : UDPSession(owner, clock) {}
    ~RecordingUDPSession() override { CloseConnection(); }

    void OnMediaPacket(const uint8_t* packet, uint32_t size) override {
        packets.emplace_back(packet, packet + size);
    }
    // Queues a received item as the receive select thread would.
    bool PushChunk(const std::vector<uint8_t>& v) {
        ZRAutoLock lock(m_RecvLock);
        return m_pRecvChannel != nullptr &&
               m_pRecvChannel->PushWithLength(v.data(), static_cast<int32_t>(v.size()));
    }
    // The test is the processing thread here.
    bool Parse(const uint8_t* data, size_t n) {
        ZRAutoLock lock(m_RecvLock);
        return ParseMediaData(data, static_cast<uint32_t>(n));
    }

    std::vector<std::vector<uint8_t>> packets;
};

// A connected loopback TCP pair: [0] for the code under test, [1] for the test's peer.
struct TcpPair {
    int fd[2] = {-1, -1};
    TcpPair() {
        nettest::Listener l("127.0.0.1", 4);
        fd[1] = nettest::ConnectTo(l.port);
        fd[0] = l.Accept();
    }
    ~TcpPair() {
        for (int f : fd) {
            if (f >= 0) close(f);
        }
    }
    // Hands [0] over to a new owner.
    int Take() {
        const int f = fd[0];
        fd[0] = -1;
        return f;
    }
};

using nettest::CountThreads;

// The process's thread count before a test makes threads of its own. The thread sanitizer
// starts a helper thread when the process makes its first thread: one thread made and
// joined first puts the helper into the count. A joined thread leaves the task list a
// moment after its join (seconds on a loaded machine), so the count is read once it has.
inline int ThreadBaseline() {
    std::atomic<long> tid{0};
    std::thread([&tid] { tid.store(syscall(SYS_gettid)); }).join();
    const std::string task = "/proc/self/task/" + std::to_string(tid.load());
    for (int i = 0; i < 1500 && access(task.c_str(), F_OK) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return CountThreads();
}

}  // namespace relaytest
