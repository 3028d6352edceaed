#pragma once
// A management server on loopback for the tests, written from the protocol's tables with its
// own byte handling (CmsWire.h). It accepts terminals, reads the raw 52-byte login packet,
// answers with a scripted login reply or refusal, sends what the test asks (directory lists,
// any frame, raw garbage), records every frame it receives, can go silent or close a session,
// and forwards frames between logged-in sessions by peer id as the real server does.
//
// Threads: one server thread (poll over the listener and the sessions); every public method
// may be called from any thread.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "peers/LoopbackPeerServer.h"

struct FakeCmsSession : PeerSession {
    uint32_t terminalId = 0;
};

class FakeCmsServer : public LoopbackPeerServer<FakeCmsSession> {
public:
    FakeCmsServer();
    ~FakeCmsServer();
    FakeCmsServer(const FakeCmsServer&) = delete;
    FakeCmsServer& operator=(const FakeCmsServer&) = delete;

    // Listens on 127.0.0.1 on a port the system chooses.
    bool Start();

    // Scripts, by login account. An account without a script gets no answer at all.
    // The reply is sent as the login-success message; terminalId is the id under which the
    // session is reached when forwarding.
    void SetLoginReply(const std::string& account, uint32_t terminalId,
                       std::vector<uint8_t> replyPayload);
    void SetLoginRefusal(const std::string& account, uint8_t reason);
    // Frames sent right after the login reply of that account.
    void AddFrameAfterLogin(const std::string& account, uint32_t cmd, uint32_t peer,
                            std::vector<uint8_t> payload);
    // Frames from a session with a non-zero peer go to the session whose terminal id is that
    // peer, with the peer replaced by the sender's terminal id.
    void SetForwarding(bool on);
    // A silent server sends nothing more: no login answers, no frames, no forwarding.
    void SetSilent(bool on);

    bool WaitForLoginPacket(size_t session, int timeoutMs);
    std::vector<uint8_t> GetLoginPacket(size_t session);
    bool SendFrame(size_t session, uint32_t cmd, uint32_t peer, const std::vector<uint8_t>& payload);
    bool SendRaw(size_t session, const std::vector<uint8_t>& bytes);
    void CloseSession(size_t session);

    // Waits until a frame of cmd arrived from the session (counting from index `from`);
    // the frame, or false on time-out.
    bool WaitForFrame(size_t session, uint32_t cmd, int timeoutMs, Frame* out = nullptr,
                      size_t from = 0);

private:
    struct Script {
        bool refuse = false;
        uint8_t reason = 0;
        uint32_t terminalId = 0;
        std::vector<uint8_t> reply;
        std::vector<std::vector<uint8_t>> after;  // whole frames
    };
    typedef FakeCmsSession Session;

    void Loop();
    void OnReadable(size_t index);
    void HandleLogin(size_t index);
    void HandleFrames(size_t index);
    bool WriteLocked(Session& s, const std::vector<uint8_t>& bytes);
    void CloseLocked(Session& s);

    // Guarded by m_mutex.
    bool m_bForward = false;
    bool m_bSilent = false;
    std::map<std::string, Script> m_scripts;
};

// A host that never answers a connect: a listener whose accept queue is full, so the
// kernel drops further connection requests and a connect waits until its limit.
class SilentTcpHost {
public:
    SilentTcpHost() = default;
    ~SilentTcpHost();
    bool Start();
    uint16_t GetPort() const { return m_usPort; }
    // Nothing listens on the port any more: the next connection request (a waiting connect
    // repeats its request after 1, 3, 7... s) is refused.
    void StopListening();

private:
    int m_hListen = -1;
    uint16_t m_usPort = 0;
    std::vector<int> m_fillers;
};
