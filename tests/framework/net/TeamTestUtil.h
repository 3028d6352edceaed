#pragma once
// A session that records what it receives, and a manager that runs no threads, so that tests
// can feed a session's receive channel chunk by chunk.

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include "framework/net/ZRTeamChannel.h"
#include "framework/net/ZRTeamManager.h"
#include "framework/net/ZRTeamSession.h"

namespace nettest {

struct Received {
    uint32_t cmd;
    uint32_t param;
    std::vector<uint8_t> payload;
    bool nullPayload;
    bool operator==(const Received& o) const {
        return cmd == o.cmd && param == o.param && payload == o.payload &&
               nullPayload == o.nullPayload;
    }
};

class RecordingSession : public ZRTeamSession {
public:
    explicit RecordingSession(ZRTeamManager* manager, Clock clock = nullptr)
        : ZRTeamSession(manager, clock) {}
    ~RecordingSession() override { Close(); }

    void OnReceivePacket(uint32_t cmd, uint32_t param, const uint8_t* payload,
                         uint32_t len) override {
        Received r{cmd, param, {}, payload == nullptr};
        if (payload != nullptr) r.payload.assign(payload, payload + len);
        received.push_back(r);
        if (onReceive) onReceive(this, received.back());
        // The payload is the session's until the call returns, also when the callback
        // closed the session (the sanitizer build sees a read of freed memory otherwise).
        if (payload != nullptr && readAfterCallback) afterCallback.assign(payload, payload + len);
    }
    // Queues a chunk as the receive select thread would.
    bool PushChunk(const uint8_t* data, size_t n) {
        ZRAutoLock lock(m_RecvLock);
        return m_pRecvChannel != nullptr &&
               m_pRecvChannel->PushWithLength(data, static_cast<int32_t>(n));
    }
    bool PushChunk(const std::vector<uint8_t>& v) { return PushChunk(v.data(), v.size()); }
    // Takes the oldest queued send block (tag_QUEUED_BUFFER), or an empty vector.
    std::vector<uint8_t> PopSent() {
        ZRAutoLock lock(m_SendLock);
        std::vector<uint8_t> out;
        if (m_pSendChannel == nullptr) return out;
        uint8_t* b = m_pSendChannel->Pop();
        if (b == nullptr) return out;
        uint32_t len;
        memcpy(&len, b, 4);
        out.assign(b, b + 4 + len);
        delete[] b;
        return out;
    }
    ZRTeamSendChannel* SendChannel() { return m_pSendChannel; }
    ZRTeamReceiveChannel* ReceiveChannel() { return m_pRecvChannel; }

    std::vector<Received> received;
    std::function<void(RecordingSession*, const Received&)> onReceive;
    bool readAfterCallback = false;
    std::vector<uint8_t> afterCallback;
};

// A manager that is never connected: channels join no select thread, so nothing but the
// test moves bytes.
class IdleManager : public ZRTeamManager {
public:
    ~IdleManager() override { Disconnect(); }
    bool ProcessData() override { return false; }
};

// A manager whose select threads run once connected, with no processing pass of its own.
class PlainManager : public ZRTeamManager {
public:
    ~PlainManager() override { Disconnect(); }
    bool ProcessData() override { return false; }
};

// A connected pair of stream sockets: [0] for the session, [1] for the test.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd); }
    ~SocketPair() {
        if (fd[0] >= 0) close(fd[0]);
        if (fd[1] >= 0) close(fd[1]);
    }
    // The session's end, handed over (the session closes it).
    int Take() {
        const int f = fd[0];
        fd[0] = -1;
        return f;
    }
};

}  // namespace nettest
