#pragma once
// A meeting-control server on loopback for the tests, written from the link's tables with its
// own byte handling (MeetingWire.h). It listens on one 127.0.0.x address, reads the 4-byte
// prefix and the 264-byte login block of each terminal, answers as scripted (accept with a
// reply and a room name, refuse with a result byte, never answer, close mid-login), then
// records every frame it receives and sends the frames the test asks for. It notes when the
// prefix of each session arrived and when the terminal closed it.
//
// Room mode plays one room for every terminal that logs in (SetRoomMode):
// - each accepted login becomes a member: a new MemberID (counting up from the first one
//   given; the login reply carries it at offset 0), its UserID, channel keys, relay address,
//   params, client type, channel count and role (login block offset 262) as the login gave;
// - the newcomer gets 83003 (one group), 83004 (every member as a user of it), both 82901
//   (AV channels 0 and 1), 83000 (the state block) and 83005 for every member present,
//   itself included; every other member gets the newcomer's 83005, and 83006 (peer = its
//   MemberID) once its session ends;
// - a frame whose peer is a member goes to that member with the sender's MemberID as peer;
// - every 83022, and the room commands 83008-83018 and 83024 sent to peer 0, go to every
//   member, the sender included; whiteboard data (83025) to every member but the sender;
// - a vote (83027) or roll-call (83026) start with start 0 gets a start time (seconds since
//   1970) and goes, as every stop does, to every member; vote answers go to every member but
//   the answerer, roll-call sign-ins to the member that started that roll-call;
// - with a channel controller set (SetChannelController), 82902 from a member goes to it and
//   its answers back to that member (peer 0);
// - other frames stay at the server, which records every frame as outside room mode; tests
//   may send any frame as the server (SendFrame).
//
// Threads: one server thread (poll over the listener and the sessions); every public method
// may be called from any thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "peers/LoopbackPeerServer.h"

class FakeAVChannelController;

struct FakeMeetingSession : PeerSession {
    std::chrono::steady_clock::time_point prefixTime{};
    std::chrono::steady_clock::time_point closedTime{};
    // Room mode: non-zero while the session is a member of the room.
    uint32_t memberId = 0;
    std::vector<uint8_t> memberRecord;  // its 348-byte member record
    // Room mode: the command of every frame the room sent to it, in order.
    std::vector<uint32_t> sentCmds;
};

class FakeMeetingServer : public LoopbackPeerServer<FakeMeetingSession> {
public:
    typedef std::chrono::steady_clock Clock;

    enum class Outcome {
        Accept,        // result byte 0, the 44-byte reply and the room name
        Refuse,        // the scripted result byte, then the session stays open
        NeverAnswer,   // reads the login and sends nothing
        CloseMidLogin, // closes the session once the login block arrived
    };
    struct LoginScript {
        Outcome outcome = Outcome::Accept;
        uint8_t resultByte = 0;      // for Refuse
        uint32_t memberId = 1;       // reply offset 0
        uint32_t value12 = 0;        // reply offset 12
        uint8_t layout[8] = {};      // reply offset 16
        uint16_t mcuPort = 9915;     // reply offset 34
        uint8_t value40 = 0;         // reply offset 40
        std::string roomName;        // UTF-8 bytes sent after the reply
        int nameLength = -1;         // reply offset 42; -1: the size of roomName
        // For Accept: >= 0 sends at most this many bytes of the answer (the result byte
        // included) and then closes the session; -1 sends it whole and stays open.
        int cutAfter = -1;
    };
    FakeMeetingServer();
    ~FakeMeetingServer();
    FakeMeetingServer(const FakeMeetingServer&) = delete;
    FakeMeetingServer& operator=(const FakeMeetingServer&) = delete;

    // Listens on ip ("127.0.0.x") and port (0: the system chooses).
    bool Start(const char* ip = "127.0.0.1", uint16_t port = 0);
    // Host-order IPv4 of the listening address.
    uint32_t GetIP() const { return m_dwIP; }

    // The script for the next logins (each login takes the script set at its arrival).
    void SetLoginScript(const LoginScript& script);
    // Room mode (see above) for the logins from now on; members get ids from firstMemberId.
    void SetRoomMode(bool on, uint32_t firstMemberId = 1001);
    // The MemberID of the session in room mode; 0 while it is none.
    uint32_t GetMemberId(size_t session);

    bool WaitForLogin(size_t session, int timeoutMs);
    // The 4 prefix bytes and the login block as received (268 bytes once whole).
    std::vector<uint8_t> GetLoginBytes(size_t session);
    Clock::time_point GetPrefixTime(size_t session);
    Clock::time_point GetClosedTime(size_t session);
    bool SendFrame(size_t session, uint32_t cmd, uint32_t peer, const std::vector<uint8_t>& payload);
    bool SendRaw(size_t session, const std::vector<uint8_t>& bytes);
    void CloseSession(size_t session);
    bool IsClosed(size_t session);

    using LoopbackPeerServer::GetFrames;
    // Frames of cmd only.
    std::vector<Frame> GetFrames(size_t session, uint32_t cmd);
    bool WaitForFrame(size_t session, uint32_t cmd, int timeoutMs, Frame* out = nullptr);

private:
    typedef FakeMeetingSession Session;

    void Loop();
    void OnReadable(Session& s);
    void AnswerLogin(Session& s);
    // Room mode (guarded by m_mutex).
    void EnterRoomLocked(Session& s);
    void LeaveRoomLocked(Session& s);
    void RouteLocked(Session& from, const Frame& f);
    void SendToLocked(Session& to, uint32_t cmd, uint32_t peer, const std::vector<uint8_t>& payload);
    Session* FindMemberLocked(uint32_t memberId);
    bool WriteLocked(Session& s, const std::vector<uint8_t>& bytes);
    void CloseLocked(Session& s);

    uint32_t m_dwIP = 0;
    // Guarded by m_mutex.
    LoginScript m_script;
    bool m_bRoom = false;
    uint32_t m_dwNextMemberId = 1001;
    uint32_t m_dwLastStart = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_RegisterStarters;  // start time, MemberID

    FakeAVChannelController* m_pChannelController = nullptr;

public:
    // Room mode: the AV channels' controlled side (borrowed; null: 82902 stays here).
    void SetChannelController(FakeAVChannelController* controller);
    // Room mode: how many frames of cmd the room has sent to the session.
    size_t GetSentCount(size_t session, uint32_t cmd);
    // Room mode: the names the room's user list (83004) gives these user ids; others are
    // "user<id>".
    void SetUserNames(std::map<uint32_t, std::string> names);

private:
    std::map<uint32_t, std::string> m_UserNames;  // guarded by m_mutex
};

// An address that never answers a connect: a listener on ip:port whose accept queue is full,
// so the kernel drops further connection requests and a connect waits until its limit.
class SilentMeetingHost {
public:
    SilentMeetingHost() = default;
    ~SilentMeetingHost();
    bool Start(const char* ip, uint16_t port);

private:
    int m_hListen = -1;
    std::vector<int> m_fillers;
};
