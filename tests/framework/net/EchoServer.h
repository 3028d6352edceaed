#pragma once
// A session manager that echoes every message but the keep-alive back to its sender, and a
// client that speaks the framing with its own byte writer.

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

#include "NetTestUtil.h"
#include "framework/net/ZRTeamManager.h"
#include "framework/net/ZRTeamSession.h"

namespace nettest {

class EchoSession : public ZRTeamSession {
public:
    explicit EchoSession(ZRTeamManager* m) : ZRTeamSession(m) {}
    ~EchoSession() override { Close(); }
    void OnReceivePacket(uint32_t cmd, uint32_t param, const uint8_t* payload,
                         uint32_t len) override {
        ++messages;
        if (cmd != 1) SendPacket(cmd, param, payload, len);
    }
    uint64_t messages = 0;
};

class EchoManager : public ZRTeamManager {
public:
    ~EchoManager() override {
        Disconnect();
        m_sessions.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.clear();
    }
    void OnAccept(int hSocket, const char*, uint16_t) override {
        auto s = std::make_unique<EchoSession>(this);
        if (!s->Connect(hSocket, true, true)) {
            return;  // the session closes the socket it adopted
        }
        accepted.fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.push_back(std::move(s));
        }
        // Data read before the session joined the list woke a pass that did not see it.
        WakeProcessing();
    }
    bool ProcessData() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sessions.splice(m_sessions.end(), m_pending);
        }
        bool any = false;
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            EchoSession* s = it->get();
            const uint64_t before = s->messages;
            s->ProcessReceiveData();
            any = any || s->messages != before;
            s->SendHeartbeat();
            if (s->IsTimeout()) {
                s->Close();
                it = m_sessions.erase(it);
                ended.fetch_add(1);
            } else {
                ++it;
            }
        }
        return any;
    }
    std::atomic<int> accepted{0};
    std::atomic<int> ended{0};

private:
    std::mutex m_mutex;
    std::list<std::unique_ptr<EchoSession>> m_pending;  // from the accept thread
    std::list<std::unique_ptr<EchoSession>> m_sessions;  // processing thread only
};

// Reads one framed message that is not a keep-alive; false on close or time-out.
inline bool ReadMessage(int fd, uint32_t* cmd, uint32_t* param, std::vector<uint8_t>* payload,
                        int timeoutMs = 10000) {
    for (;;) {
        uint8_t h[16];
        if (!ReadAll(fd, h, 16, timeoutMs)) return false;
        if (GetLE32(h) != 0x646101BB) return false;
        const uint32_t len = GetLE32(h + 12);
        payload->assign(len, 0);
        if (len > 0 && !ReadAll(fd, payload->data(), len, timeoutMs)) return false;
        *cmd = GetLE32(h + 4);
        *param = GetLE32(h + 8);
        if (*cmd != 1) return true;
    }
}

}  // namespace nettest
