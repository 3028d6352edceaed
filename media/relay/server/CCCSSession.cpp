/*
 * Keeps a login session with the centre server alive on a thread of its own. Run repeats one
 * cycle: wait until the relay is ready, log in, serve the link until it ends, pause, start again.
 * Login works on a separate connect socket and hands its descriptor to the session only once the
 * server has accepted. Stop, called from the owner's thread, sets the stop flag, wakes the pauses
 * and closes both sockets, which breaks off whatever the thread is blocked in. ZRCCSSession is
 * independent of this cycle and just wakes the relay's upkeep when it closes.
 */
#include "media/relay/server/CCCSSession.h"

#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/runtime/MsgHeader.h"
#include "media/relay/VideoMCUManager.h"
#include "media/relay/server/RelayWatchdog.h"
#include "platform/ByteOrder.h"
#include "platform/Tick.h"

void EncodeCcsLoginRecord(uint8_t* out, uint16_t announcedPort, const char* account,
                          const char* password) {
    // Clearing the record first supplies the zero bytes after short texts, the terminators and the
    // unused tail. An account of 25 characters fills bytes 4 to 22 with its first 19 and byte 23
    // stays zero. A null account or password leaves its field all zero.
    memset(out, 0, CCS_LOGIN_RECORD_SIZE);
    PutU16LE(out, CCS_LOGIN_RECORD_KIND);
    PutU16LE(out + 2, announcedPort);
    if (account != nullptr) {
        strncpy(reinterpret_cast<char*>(out + 4), account, 19);
    }
    if (password != nullptr) {
        strncpy(reinterpret_cast<char*>(out + 24), password, 9);
    }
}

CCCSSession::CCCSSession(ZRTeamManager* manager, const tag_RELAY_TIMING& timing,
                         RelayWatchdog* watchdog, ReadyTest ready, tag_HOST_INFO_FILES files)
    : ZRTeamSession(manager), CServerStatus(std::move(files)), m_Timing(timing),
      m_pWatchdog(watchdog), m_Ready(std::move(ready)) {}

CCCSSession::~CCCSSession() {
    // The thread uses the members and the login record, so it has to end before they are wiped and
    // destroyed.
    Stop();
    // Wipe the password's copy.
    memset(m_LoginRecord, 0, sizeof(m_LoginRecord));
}

void CCCSSession::Mark(uint32_t entry, uint32_t value) {
    if (m_pWatchdog != nullptr) {
        m_pWatchdog->Mark(entry, value);
    }
}

bool CCCSSession::Start(uint16_t announcedPort, const char* host, uint16_t port,
                        const char* account, const char* password) {
    // The password and the port are not checked: a null password is sent as an empty field.
    if (m_pManager == nullptr || host == nullptr || host[0] == '\0' || account == nullptr ||
        account[0] == '\0') {
        return false;
    }
    EncodeCcsLoginRecord(m_LoginRecord, announcedPort, account, password);
    memset(m_szHost, 0, sizeof(m_szHost));
    strncpy(m_szHost, host, sizeof(m_szHost) - 1);
    m_usPort = port;
    // Clears the flag and the wake that an earlier Stop left behind. This must precede the
    // thread's start, or Run would see the stop flag and end at once.
    m_bStop.store(0);
    m_Wake.Reset();
    if (!ZRThread::Start()) {
        m_bStop.store(1);
        return false;
    }
    return true;
}

void CCCSSession::Stop() {
    m_bStop.store(1);
    // A connect that began after a close of its socket would wait its whole limit: the
    // sockets are closed again until the thread has ended.
    while (IsRunning()) {
        m_Wake.Set();
        m_ConnectSocket.Close();
        m_Socket.Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ZRThread::Stop();
    // The link is closed for good only after the thread has been joined, when nothing can open it
    // again.
    ZRTeamSession::Close();
    m_bLoggedIn.store(0);
}

// Waits up to ms, less when Stop sets the event; false means the session is stopping.
bool CCCSSession::Pause(DWORD ms) {
    m_Wake.Wait(ms);
    return m_bStop.load() == 0;
}

// One login attempt. The watchdog entry counts up with the step reached, so a hang shows where it
// happened; it returns to 0 here on success and in Run on failure. Each failed socket step closes
// the connect socket, so the next attempt starts afresh.
CCCSSession::LoginResult CCCSSession::Login() {
    m_dwAttempts.fetch_add(1);
    Mark(WATCHDOG_ENTRY_CCS_LOGIN, 1);
    // Connect takes whole seconds: 2500 ms becomes 2, and anything below 1000 ms is raised to 1
    // rather than cut to 0.
    const uint32_t seconds = m_Timing.dwCcsConnectMs < 1000 ? 1 : m_Timing.dwCcsConnectMs / 1000;
    if (!m_ConnectSocket.Connect(m_szHost, m_usPort, seconds)) {
        m_ConnectSocket.Close();
        return LoginResult::Unreachable;
    }
    Mark(WATCHDOG_ENTRY_CCS_LOGIN, 2);
    uint8_t word[4];
    PutU32LE(word, CCS_LOGIN_WORD);
    if (m_bStop.load() != 0 || m_ConnectSocket.SendAllPoll(word, 4) != 4) {
        m_ConnectSocket.Close();
        return LoginResult::Failed;
    }
    Mark(WATCHDOG_ENTRY_CCS_LOGIN, 3);
    if (m_ConnectSocket.SendAllPoll(m_LoginRecord, CCS_LOGIN_RECORD_SIZE) !=
        CCS_LOGIN_RECORD_SIZE) {
        m_ConnectSocket.Close();
        return LoginResult::Failed;
    }
    Mark(WATCHDOG_ENTRY_CCS_LOGIN, 4);
    // Starts as a value other than 0, since 0 means accepted. The result byte and the answer each
    // get the full answer time.
    uint8_t result = 0xFF;
    if (m_ConnectSocket.RecvAllDeadlineMs(&result, 1, m_Timing.dwCcsAnswerMs, 100) != 1 ||
        result != 0) {
        m_ConnectSocket.Close();
        return LoginResult::Failed;
    }
    Mark(WATCHDOG_ENTRY_CCS_LOGIN, 5);
    uint8_t answer[CCS_LOGIN_ANSWER_SIZE] = {};
    if (m_ConnectSocket.RecvAllDeadlineMs(answer, CCS_LOGIN_ANSWER_SIZE, m_Timing.dwCcsAnswerMs,
                                          100) != CCS_LOGIN_ANSWER_SIZE) {
        m_ConnectSocket.Close();
        return LoginResult::Failed;
    }
    Mark(WATCHDOG_ENTRY_CCS_LOGIN, 6);
    TakeLoginAnswer(result, answer);
    if (!ZRTeamSession::Connect(m_ConnectSocket.Detach(), true, true)) {
        ZRTeamSession::Close();
        return LoginResult::Failed;
    }
    // Starts the silence limit at the login; ServeLink would otherwise measure from an older
    // activity time.
    UpdateActiveTime();
    Mark(WATCHDOG_ENTRY_CCS_LOGIN, 7);
    Mark(WATCHDOG_ENTRY_CCS_LOGIN, 0);
    return LoginResult::Ok;
}

bool CCCSSession::TakeLoginAnswer(uint8_t result, const uint8_t* answer) {
    if (result != 0) {
        return false;
    }
    memcpy(m_LoginAnswer, answer, CCS_LOGIN_ANSWER_SIZE);
    // The id is kept twice: the plain member for the session's own use, the atomic for GetServerId
    // on other threads.
    m_dwServerId = GetU32LE(answer);
    m_dwServerIdSeen.store(m_dwServerId);
    m_dwAnswerWord = GetU32LE(answer + 4);
    m_dwAnswerPort = GetU32LE(answer + 20);
    m_dwLoginTime = GetTickCount();
    return true;
}

bool CCCSSession::FeedReceived(const uint8_t* data, uint32_t n) {
    ZRAutoLock lock(m_RecvLock);
    return ParseReceivedData(data, n);
}

void CCCSSession::ServeLink() {
    m_bLoggedIn.store(1);
    Mark(WATCHDOG_ENTRY_CCS_LINK, 1);
    fprintf(stderr, "relay: logged in to the centre server %s:%u (server id %u)\n", m_szHost,
            m_usPort, m_dwServerId);
    DWORD lastBeat = GetTickCount();
    while (m_bStop.load() == 0 && !IsClosed()) {
        ProcessReceiveData();
        const DWORD now = GetTickCount();
        // Silence counts from the link's last activity, not from the last heart-beat sent, so our
        // own beats in this loop do not reset lastActive by themselves here.
        if (TickElapsed(GetLastActiveTime(), now) > m_Timing.dwCcsSilenceMs) {
            break;
        }
        if (TickElapsed(lastBeat, now) >= m_Timing.dwCcsPollMs) {
            SendHeartbeat();
            lastBeat = now;
        }
        // Short waits, so that a status request is answered soon after it arrives.
        m_Wake.Wait(10);
    }
    Mark(WATCHDOG_ENTRY_CCS_LINK, 2);
    // Cleared before the close, so IsLoggedIn does not report a link that is already being torn
    // down.
    m_bLoggedIn.store(0);
    ZRTeamSession::Close();
    Mark(WATCHDOG_ENTRY_CCS_LINK, 3);
    Mark(WATCHDOG_ENTRY_CCS_LINK, 0);
}

void CCCSSession::Run() {
    while (m_bStop.load() == 0) {
        // Without the relay's session threads the link's channels would not be served, so no login
        // is tried yet; the test is repeated after each poll interval.
        if (m_Ready && !m_Ready()) {
            Pause(m_Timing.dwCcsPollMs);
            continue;
        }
        const LoginResult r = Login();
        if (r == LoginResult::Ok) {
            ServeLink();
            // The pause follows every end of a link, so a server that accepts and then drops us is
            // not called again in a tight loop.
            Pause(m_Timing.dwCcsReloginMs);
            continue;
        }
        Mark(WATCHDOG_ENTRY_CCS_LOGIN, 0);
        // Stop makes a running login fail by closing its socket; leaving here keeps that from
        // being logged as a failure.
        if (m_bStop.load() != 0) {
            break;
        }
        fprintf(stderr, "relay: login to the centre server %s:%u %s\n", m_szHost, m_usPort,
                r == LoginResult::Unreachable ? "failed: not reachable" : "refused or broken");
        Pause(r == LoginResult::Unreachable ? m_Timing.dwCcsUnreachableRetryMs
                                            : m_Timing.dwCcsRefusedRetryMs);
    }
}

void CCCSSession::OnReceivePacket(uint32_t cmd, uint32_t param, const uint8_t* payload,
                                  uint32_t len) {
    if (cmd == CCS_CMD_STATUS) {
        OnStatusRequest(param, payload, len);
    }
}

// The body is lead as four little-endian bytes, then the data: a lead of 7 with 3 data bytes gives
// 7 bytes, starting 07 00 00 00. With length 0, data is not read and may be null.
void CCCSSession::SendStatusMessage(uint32_t command, uint32_t param, uint32_t lead,
                                    const uint8_t* data, uint32_t length) {
    std::vector<uint8_t> body(4 + static_cast<size_t>(length));
    PutU32LE(body.data(), lead);
    if (length != 0) {
        memcpy(body.data() + 4, data, length);
    }
    SendPacket(command, param, body.data(), static_cast<uint32_t>(body.size()));
}

ZRCCSSession::ZRCCSSession(VideoMCUManager* manager)
    : ZRTeamSession(manager), m_pRelay(manager) {}

void ZRCCSSession::SetClosed() {
    // The base marks the session closed before the wake, so the upkeep pass it triggers already
    // finds it closed.
    ZRTeamSession::SetClosed();
    if (m_pRelay != nullptr) {
        m_pRelay->WakeUpkeep();
    }
}
