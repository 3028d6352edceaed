#pragma once
// A management server on loopback for the tests, written from the protocol's tables with its
// own byte handling (CmsWire.h). It accepts terminals, reads the raw 52-byte login packet,
// answers with a scripted login reply or refusal, sends what the test asks (directory lists,
// any frame, raw garbage), records every frame it receives, can go silent or close a session,
// and forwards frames between logged-in sessions by peer id as the real server does: a frame
// to peer N goes to the terminal N, and a relay (80011) to peer 0 goes to every other
// logged-in terminal, never back to its sender; every other frame to peer 0 is for the
// server and stays here. With keep-alive answers on, a keep-alive from a logged-in terminal
// is answered with one, so that a terminal that sends keep-alives never runs into its
// silence limit (unless the server is silent). With presence records it announces
// terminals online and offline to the others, as the real server does while terminals come
// and go.
//
// Threads: one server thread (poll over the listener and the sessions); every public method
// may be called from any thread.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "peers/LoopbackPeerServer.h"

struct FakeCmsSession : PeerSession {
    uint32_t terminalId = 0;  // non-zero once the login reply was sent
    std::string account;
    bool announced = false;  // its user-online notice went out; the offline one is owed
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
    // Forgets the frames added for that account (for a login scripted afresh).
    void ClearFramesAfterLogin(const std::string& account);
    // Frames from a session with a non-zero peer go to the session whose terminal id is that
    // peer, with the peer replaced by the sender's terminal id; a relay (80011) to peer 0 goes
    // so to every logged-in session but the sender's. A session counts as logged in once its
    // account's login reply was sent (not after a refusal or for an unscripted account).
    void SetForwarding(bool on);
    // A keep-alive (1) to peer 0 from a logged-in session is answered with one, as a live
    // server keeps the link; off by default, so that tests of the silence limit see silence.
    void SetKeepAliveAnswers(bool on);
    // The 112-byte user record of the account's terminal. Once it logs in, the record goes to
    // every other logged-in session as a user-online notice (80001), and the records of the
    // sessions logged in before it go to it, after its scripted frames; when its session ends,
    // the others get the user-offline notice (80003, its terminal id).
    void SetPresenceRecord(const std::string& account, std::vector<uint8_t> userRecord);
    // The answer to each meeting list request (83001 {u32 request id}) from then on: 83002
    // {u32 id, u32 n, rooms} with the request's id (one more than it with `otherId`), n and the
    // room bytes exactly as given, so that a test sends either record form or a count that
    // does not match them. Without an answer set a request gets none.
    void SetMeetingListAnswer(uint32_t n, std::vector<uint8_t> rooms, bool otherId = false);
    // The answer to each event-type request (80081 to peer 0) from then on: 80081 with the
    // payload exactly as given. Without an answer set a request gets none.
    void SetEventTypesAnswer(std::vector<uint8_t> payload);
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
        std::vector<uint8_t> presence;            // user record; empty: no notices
    };
    typedef FakeCmsSession Session;

    void Loop();
    void OnReadable(size_t index);
    void HandleLogin(size_t index);
    void HandleFrames(size_t index);
    bool WriteLocked(Session& s, const std::vector<uint8_t>& bytes);
    void CloseLocked(Session& s);
    // Sends bytes to every logged-in session but `except`.
    void WriteOthersLocked(const Session& except, const std::vector<uint8_t>& bytes);

    // Guarded by m_mutex.
    bool m_bForward = false;
    bool m_bAnswerKeepAlives = false;
    bool m_bSilent = false;
    std::map<std::string, Script> m_scripts;
    struct MeetingListAnswer {
        bool set = false;
        uint32_t n = 0;
        std::vector<uint8_t> rooms;
        bool otherId = false;
    } m_MeetingList;
    bool m_bEventTypesSet = false;
    std::vector<uint8_t> m_EventTypes;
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
