#pragma once
// The relay's link to its centre server (CCS): it logs in with the installation's account,
// keeps the link alive, answers the centre's status requests with the host's status and
// logs in again after a loss.
//
// Login: connect; u32 0x1034; the 38-byte login record {u16 6, u16 announced port,
// char account[20], char password[10], 4 zero bytes}; a one-byte result (0 accepted); the
// 24-byte login answer (u32 server id at 0). Then framed messages both ways.
//
// The password travels only in the login record; it is never logged or shown.
//
// Threads: Start and Stop on the owner's thread; everything else on the session's own
// thread, which also processes what the link receives (so reads and closes of the link stay
// on one thread). The socket's channels are served by the relay's select threads.

#include <atomic>
#include <cstdint>
#include <functional>

#include "framework/net/ZRTcpSocket.h"
#include "framework/net/ZRTeamSession.h"
#include "framework/runtime/ZRThread.h"
#include "media/relay/RelayTiming.h"
#include "media/relay/server/CServerStatus.h"
#include "platform/PlatformEvent.h"

class RelayWatchdog;
class VideoMCUManager;

constexpr uint32_t CCS_LOGIN_WORD = 0x1034;
constexpr size_t CCS_LOGIN_RECORD_SIZE = 38;
constexpr uint16_t CCS_LOGIN_RECORD_KIND = 6;

// The 38 login bytes of an account (cut to 19) and password (cut to 9).
void EncodeCcsLoginRecord(uint8_t* out, uint16_t announcedPort, const char* account,
                          const char* password);

class CCCSSession : public ZRTeamSession, public ZRThread, public CServerStatus {
public:
    // Whether the relay's session threads run (the link's channels need them).
    using ReadyTest = std::function<bool()>;

    // manager: borrowed, outlives the session (its select threads serve the link).
    // watchdog: borrowed, may be null.
    CCCSSession(ZRTeamManager* manager, const tag_RELAY_TIMING& timing, RelayWatchdog* watchdog,
                ReadyTest ready, tag_HOST_INFO_FILES files = tag_HOST_INFO_FILES());
    ~CCCSSession() override;

    // Owner thread. Fills the login record and the address and starts the thread; false
    // without a manager, for an empty host or account, or when the thread does not start.
    bool Start(uint16_t announcedPort, const char* host, uint16_t port, const char* account,
               const char* password);
    // Owner thread. Ends a login or link in progress and the thread.
    void Stop();

    // Session thread (and the fuzz target). Keeps the login answer when the result is 0
    // (accepted); false otherwise.
    bool TakeLoginAnswer(uint8_t result, const uint8_t* answer);
    // Session thread (and the fuzz target). Cuts bytes as the link delivered them into
    // messages and handles each; false when the stream is out of step.
    bool FeedReceived(const uint8_t* data, uint32_t n);

    bool IsLoggedIn() const { return m_bLoggedIn.load() != 0; }
    uint32_t GetServerId() const { return m_dwServerIdSeen.load(); }
    // How many logins were tried (for tests).
    uint32_t GetLoginAttempts() const { return m_dwAttempts.load(); }

    // ZRTeamSession: the centre's messages (command 80303 goes to OnStatusRequest).
    void OnReceivePacket(uint32_t cmd, uint32_t param, const uint8_t* payload,
                         uint32_t len) override;
    // CServerStatus.
    void SendStatusMessage(uint32_t command, uint32_t param, uint32_t lead, const uint8_t* data,
                           uint32_t length) override;

protected:
    void Run() override;

private:
    enum class LoginResult { Ok, Unreachable, Failed };
    LoginResult Login();
    // Serves the logged-in link until it closes, falls silent or the session stops.
    void ServeLink();
    bool Pause(DWORD ms);
    void Mark(uint32_t entry, uint32_t value);

    const tag_RELAY_TIMING m_Timing;
    RelayWatchdog* m_pWatchdog;  // borrowed
    ReadyTest m_Ready;
    std::atomic<uint8_t> m_bStop{1};
    std::atomic<uint8_t> m_bLoggedIn{0};
    std::atomic<uint32_t> m_dwServerIdSeen{0};
    std::atomic<uint32_t> m_dwAttempts{0};
    // Written by Start before the thread runs.
    char m_szHost[30] = {};
    uint16_t m_usPort = 0;
    uint8_t m_LoginRecord[CCS_LOGIN_RECORD_SIZE] = {};
    uint32_t m_dwAnswerWord = 0;  // u32 at 4 of the login answer
    uint32_t m_dwAnswerPort = 0;  // u32 at 20
    DWORD m_dwLoginTime = 0;
    ZRTcpSocket m_ConnectSocket;
    PlatformEvent m_Wake{true, false};
};

// A control connection the relay adopted: it keeps the link and ignores what arrives.
// A closed one is removed at the relay's next upkeep, which its close wakes.
class ZRCCSSession : public ZRTeamSession {
public:
    explicit ZRCCSSession(VideoMCUManager* manager);
    void OnReceivePacket(uint32_t, uint32_t, const uint8_t*, uint32_t) override {}
    void SetClosed() override;

private:
    VideoMCUManager* m_pRelay;  // borrowed
};
