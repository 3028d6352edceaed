/*
 * Logs into a meeting room over TCP, then receives and sends frames until the link is lost or
 * stopped. The session thread logs in and queues received frames, the sender thread writes queued
 * frames and watches for silence, and the UI thread dispatches what arrived. The worker threads
 * never touch the member tables: they raise an epoch under the hand-over lock, and the UI thread
 * clears or fills the tables when it sees the new number. Init comes first, then SetLoginInfo and
 * StartSession; a lost link is not reconnected until StartSession is called again.
 */
#include "cms/CMeetingSessionTCP.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/runtime/MsgHeader.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "platform/LocalAddress.h"
#include "platform/Tick.h"
#include "platform/WindowRegistry.h"

char g_szMeetingName[MEETING_NAME_SIZE] = "meeting";

namespace {
// Takes the address as a host-order number, highest byte first. The longest text has 15
// characters, which with the terminator just fills the buffer.
void DottedIPv4(DWORD ip, char out[16]) {
    snprintf(out, 16, "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF,
             ip & 0xFF);
}
}  // namespace

CMeetingSessionTCP::CMeetingSessionTCP(CCMSMeetingMgr* owner) : m_pOwner(owner) {}

// The socket is closed before the threads are stopped, because the session thread may be blocked
// in a read without a time limit.
CMeetingSessionTCP::~CMeetingSessionTCP() {
    m_bStop.store(1);
    m_Link.Socket().Close();
    ZRThread::Stop();
    m_SenderThread.Stop();
    ClearEndPoints();
}

void CMeetingSessionTCP::SetTiming(const tag_MEETING_LINK_TIMING& timing) {
    m_Timing = timing;
    // Reads the link's current timing first, so that fields not set here keep their values. The
    // connect and retry limits stay in this class and are used by the login.
    tag_CMS_LINK_TIMING link = m_Link.GetTiming();
    link.dwKeepAliveMs = timing.dwKeepAliveMs;
    link.dwSilenceMs = timing.dwSilenceMs;
    link.dwReadWaitMs = timing.dwReadWaitMs;
    m_Link.SetTiming(link);
}

bool CMeetingSessionTCP::Init(HWND wnd, UINT stateMsg, UINT dataMsg) {
    m_hNotifyWnd = wnd;
    m_uStateMsg = stateMsg;
    m_uDataMsg = dataMsg;
    m_iState.store(MEETING_STATE_IDLE);
    m_Link.ResetRecvTick();
    // Passes the limits already held here, defaults included, on to the link before the sender
    // thread starts using them.
    SetTiming(m_Timing);
    // The sender thread outlives single sessions: it idles outside a room and ends with Uninit or
    // the destructor.
    return m_SenderThread.Start(1, this);
}

bool CMeetingSessionTCP::StartSession() {
    StopSession();
    // StopSession leaves the flag raised, and the session thread would return at once if it
    // started that way.
    m_bStop.store(0);
    m_Link.ResetRecvTick();
    m_Link.Socket().Close();
    m_iState.store(MEETING_STATE_IDLE);
    m_Link.RecvQueue().Clear();
    m_Link.SendQueue().Clear();
    ApplyWorkerResets();
    ClearTables();
    PostState(MEETING_NOTIFY_STATE, MEETING_STATE_IDLE);
    return ZRThread::Start();
}

void CMeetingSessionTCP::StopSession() {
    {
        // The workers check the flag under this lock before they post a failure code. Once it is
        // raised here, no further code is posted for this session.
        ZRAutoLock lock(m_NotifyLock);
        m_bStop.store(1);
    }
    // Closing the socket ends a connect and wakes a blocked read (the result byte has no
    // time limit); a connect begun just after the close is ended by closing again.
    m_Link.Socket().Close();
    while (IsRunning()) {
        SleepMs(1);
        m_Link.Socket().Close();
    }
    ZRThread::Stop();
    m_Link.ResetRecvTick();
    m_iState.store(MEETING_STATE_IDLE);
    m_Link.RecvQueue().Clear();
    m_Link.SendQueue().Clear();
    {
        ZRAutoLock lock(m_HandOverLock);
        ApplyLoginClearLocked();  // what an attempt cleared stays cleared
        m_bLoginPending = false;
        // Marks every reset so far as applied, since the tables are cleared right below. A login
        // that was not yet handed over is dropped.
        m_dwAppliedEpoch = m_dwEpoch;
    }
    ClearTables();
    PostState(MEETING_NOTIFY_STATE, MEETING_STATE_IDLE);
}

void CMeetingSessionTCP::Uninit() {
    StopSession();
    m_SenderThread.Stop();
    m_Link.RecvQueue().Clear();
    m_Link.SendQueue().Clear();
}

// Fills the login block that the session thread later sends as it stands. That thread reads it
// without a lock, so call this only while no session runs. Null keys, relay address or password
// leave zeros in their fields; a null address list makes the login end with code 102.
void CMeetingSessionTCP::SetLoginInfo(BYTE clientType, BYTE role, const DWORD serverIp[4],
                                      WORD port, DWORD userId, DWORD roomId,
                                      const char* password, WORD param1, WORD param2,
                                      const BYTE relayAddress[128], BYTE videoChannelCount,
                                      const tag_MEDIA_CHANNEL_KEY keys[8]) {
    memset(&m_LoginRequest, 0, sizeof(m_LoginRequest));
    m_LoginRequest.Version = 1;
    m_LoginRequest.UserID = userId;
    m_LoginRequest.RoomID = roomId;
    m_LoginRequest.LocalIP = PlatformGetLocalIPv4();
    if (keys) {
        memcpy(m_LoginRequest.Keys, keys, sizeof(m_LoginRequest.Keys));
    }
    if (relayAddress) {
        memcpy(&m_LoginRequest.Relay, relayAddress, sizeof(m_LoginRequest.Relay));
    }
    m_LoginRequest.Param1 = param1;
    m_LoginRequest.Param2 = param2;
    if (password) {
        // Copies at most 15 characters; the block was zeroed, so the last byte always remains a
        // terminator.
        memcpy(m_LoginRequest.Password, password,
               strnlen(password, sizeof(m_LoginRequest.Password) - 1));
    }
    m_LoginRequest.ClientType = clientType;
    m_LoginRequest.VideoChannelCount = videoChannelCount;
    m_LoginRequest.Role = role;
    for (int i = 0; i < 4; ++i) {
        m_dwServerIP[i] = serverIp ? serverIp[i] : 0;
    }
    m_wServerPort = port;
}

bool CMeetingSessionTCP::SetProxyServer(DWORD proxyType, const char* host, WORD port) {
    return ZRSocksProxy::SetProxyServer(proxyType, host, port);
}

bool CMeetingSessionTCP::SetProxyAuth(BYTE useAuth, const char* user, const char* password) {
    return ZRSocksProxy::SetProxyAuth(useAuth, user, password);
}

void CMeetingSessionTCP::SendPacket(DWORD peer, DWORD cmd, const void* data, DWORD len) {
    // Outside the room the packet is dropped without notice to the caller. The length is checked
    // while unsigned, so the cast below cannot turn a huge value negative.
    if (m_iState.load() != MEETING_STATE_IN_ROOM || len > MSG_MAX_PAYLOAD) {
        return;
    }
    m_Link.QueueFrame(peer, cmd, data, static_cast<int32_t>(len));
}

void CMeetingSessionTCP::PostState(WPARAM wParam, LPARAM lParam) {
    PostMessage(m_hNotifyWnd, m_uStateMsg, wParam, lParam);
}

// Tells the UI thread to drop its tables at its next reset, and withdraws a login it has not taken
// over yet.
void CMeetingSessionTCP::BumpEpoch() {
    ZRAutoLock lock(m_HandOverLock);
    ++m_dwEpoch;
    m_bLoginPending = false;
}

// The caller must hold the hand-over lock. The stored reply and the room name are shared with UI
// code, so this runs on the UI thread only.
void CMeetingSessionTCP::ApplyLoginClearLocked() {
    if (m_bClearLoginPending) {
        m_bClearLoginPending = false;
        m_LoginReply = tag_MEETING_LOGIN_REPLY{};
        memset(g_szMeetingName, 0, sizeof(g_szMeetingName));
    }
}

void CMeetingSessionTCP::ApplyWorkerResets() {
    bool clear = false;
    bool login = false;
    tag_MEETING_MEMBER_INFO own;
    {
        ZRAutoLock lock(m_HandOverLock);
        ApplyLoginClearLocked();
        // However often the epoch rose since the last call, one clear is enough. With 4 applied, a
        // login raising it to 5 and a loss raising it to 6, the tables are cleared once and no own
        // member is added.
        if (m_dwAppliedEpoch != m_dwEpoch) {
            clear = true;
            m_dwAppliedEpoch = m_dwEpoch;
            if (m_bLoginPending && m_dwLoginEpoch == m_dwEpoch) {
                login = true;
                own = m_PendingOwn;
                m_LoginReply = m_PendingReply;
                memcpy(g_szMeetingName, m_szPendingName, sizeof(g_szMeetingName));
            }
            m_bLoginPending = false;
        }
    }
    // The tables are changed after the lock is released, from the local copy, and cleared first so
    // that the own member is the first entry of the new room.
    if (clear) {
        ClearTables();
    }
    if (login) {
        AddMember(own);
    }
}

void CMeetingSessionTCP::ClearTables() {
    m_Groups.clear();
    m_Users.clear();
    m_Members.clear();
    ClearEndPoints();
}

// Makes one login attempt on the session thread and returns 0, a local code or the server's
// non-zero result byte. The order on the wire is fixed: prefix and login block out, then result
// byte, reply and room name in. Each failure after connecting closes the socket, so the next
// attempt starts on a fresh one.
int32_t CMeetingSessionTCP::RoomLogin() {
    if (m_dwServerIP[0] == 0) {
        return MEETING_LOGIN_NO_ADDRESS;
    }
    if (m_wServerPort == 0) {
        return MEETING_LOGIN_NO_PORT;
    }
    m_iState.store(MEETING_STATE_LOGGING_IN);
    PostState(MEETING_NOTIFY_STATE, MEETING_STATE_LOGGING_IN);
    ZRTcpSocket& socket = m_Link.Socket();
    socket.Close();

    bool connected = false;
    for (DWORD ip : m_dwServerIP) {
        // Unused slots are skipped, but the first address must be set even when later ones are
        // usable.
        if (ip == 0 || ip == 0xFFFFFFFFu) {
            continue;
        }
        char text[16];
        DottedIPv4(ip, text);
        bool ok;
        if (m_ProxySettings.type != SOCKS_PROXY_NONE) {
            SetProxySocket(&socket);
            // The connect calls take whole seconds: 3000 ms gives 3, and 500 ms would give 0, so
            // it is raised to 1.
            ok = ConnectProxy(text, m_wServerPort, std::max<DWORD>(1, m_Timing.dwProxyConnectMs / 1000));
        } else {
            ok = socket.Connect(text, m_wServerPort, std::max<DWORD>(1, m_Timing.dwConnectMs / 1000));
        }
        if (ok) {
            connected = true;
            break;
        }
        socket.Close();
        if (m_bStop.load()) {
            return MEETING_LOGIN_STOPPED;
        }
    }
    if (!connected) {
        return MEETING_LOGIN_NO_CONNECT;
    }

    BYTE prefix[4];
    PutU32LE(prefix, MEETING_LOGIN_PREFIX);
    if (socket.SendAll(prefix, sizeof(prefix)) != sizeof(prefix)) {
        socket.Close();
        return MEETING_LOGIN_PREFIX_SHORT;
    }
    if (socket.SendAll(&m_LoginRequest, sizeof(m_LoginRequest)) != sizeof(m_LoginRequest)) {
        socket.Close();
        return MEETING_LOGIN_BLOCK_SHORT;
    }
    // No time limit: the read ends with the byte, a closed link or StopSession's close.
    BYTE result = 0;
    if (socket.RecvAll(&result, 1) != 1) {
        socket.Close();
        return MEETING_LOGIN_NO_RESULT;
    }
    if (result != 0) {
        socket.Close();
        return result;
    }
    {
        // The UI thread owns the stored reply and the room name: it clears them at its next
        // notice, before a login this attempt may still hand over.
        ZRAutoLock lock(m_HandOverLock);
        // Set only after the server accepted the login, so a refused attempt leaves the previous
        // reply and room name in place.
        m_bClearLoginPending = true;
    }
    tag_MEETING_LOGIN_REPLY reply{};
    if (socket.RecvAll(&reply, sizeof(reply)) != sizeof(reply)) {
        socket.Close();
        return MEETING_LOGIN_NO_REPLY;
    }
    char name[MEETING_NAME_SIZE] = {};
    if (reply.NameLength != 0) {
        const size_t n = std::min<size_t>(reply.NameLength, MEETING_NAME_SIZE);
        char utf8[MEETING_NAME_SIZE];
        if (socket.RecvAll(utf8, static_cast<int32_t>(n)) != n) {
            socket.Close();
            return MEETING_LOGIN_NO_NAME;
        }
        // The bound is one byte less than the zeroed buffer, which keeps the name terminated even
        // if it fills all the space.
        Utf8ToAnsiBytes(utf8, n, name, sizeof(name) - 1);
    }

    // The own member, handed to the UI thread with the reply and the name.
    tag_MEETING_MEMBER_INFO own{};
    own.UserID = m_LoginRequest.UserID;
    own.IP = m_LoginRequest.LocalIP;
    own.MemberID = reply.MemberID;
    own.Value12 = reply.Value12;
    own.Param1 = m_LoginRequest.Param1;
    own.Param2 = m_LoginRequest.Param2;
    for (int i = 0; i < MEETING_MEMBER_CHANNELS; ++i) {
        own.Channels[i].Key = m_LoginRequest.Keys[i];
        own.Channels[i].VideoOn = 1;
        own.Channels[i].AudioOn = 1;
    }
    // Limited to 8 before narrowing to a signed byte; a count of 200 would otherwise become -56.
    own.ChannelCount = static_cast<int8_t>(std::min<int>(m_LoginRequest.VideoChannelCount,
                                                         MEETING_MEMBER_CHANNELS));
    own.UserType = m_LoginRequest.Role;
    own.ClientType = m_LoginRequest.ClientType;
    own.Value342 = reply.Value40;
    own.Value344 = 1;
    {
        ZRAutoLock lock(m_HandOverLock);
        // Epoch, login mark and data change under one lock, so the UI thread sees either none of
        // this login or all of it.
        ++m_dwEpoch;
        m_bLoginPending = true;
        m_dwLoginEpoch = m_dwEpoch;
        m_PendingOwn = own;
        m_PendingReply = reply;
        memcpy(m_szPendingName, name, sizeof(m_szPendingName));
    }
    // Both queues are emptied before the state changes. From then on SendPacket accepts frames,
    // and a later clear could discard new ones.
    m_Link.RecvQueue().Clear();
    m_Link.SendQueue().Clear();
    m_iState.store(MEETING_STATE_IN_ROOM);
    PostState(MEETING_NOTIFY_STATE, MEETING_STATE_IN_ROOM);
    return MEETING_LOGIN_OK;
}

// Repeats the login until it succeeds or the session is stopped, then receives until the link
// ends. The thread finishes after a loss.
void CMeetingSessionTCP::Run() {
    bool inRoom = false;
    while (!m_bStop.load()) {
        const int32_t code = RoomLogin();
        if (code == MEETING_LOGIN_OK) {
            inRoom = true;
            break;
        }
        {
            // No code of an attempt that StopSession interrupted, 109 included.
            ZRAutoLock lock(m_NotifyLock);
            if (m_bStop.load()) {
                break;
            }
            m_iState.store(MEETING_STATE_IDLE);
            BumpEpoch();
            m_Link.RecvQueue().Clear();
            m_Link.SendQueue().Clear();
            PostState(MEETING_NOTIFY_STATE, MEETING_STATE_IDLE);
            PostState(MEETING_NOTIFY_CODE, code);
        }
        // The pause is cut into 10 ms steps, 600 of them for the default 6000 ms, so that a stop
        // does not have to wait for its end.
        const DWORD steps = m_Timing.dwRetryMs / 10;
        for (DWORD i = 0; i < steps && !m_bStop.load(); ++i) {
            SleepMs(10);
        }
    }
    if (!inRoom) {
        m_bStop.store(1);
        return;
    }

    m_Link.ResetRecvTick();
    m_Link.ResetKeepAliveTick();
    m_Link.ReceiveFrames(m_bStop, m_hNotifyWnd, m_uDataMsg);
    // Whoever takes the link out of the room reports the loss, so the sender's silence limit
    // and this loop never both post 18.
    bool lost = false;
    {
        ZRAutoLock lock(m_NotifyLock);
        // Read before the flag is raised below: a flag already up means StopSession ended the
        // link, and that method posts the idle state itself.
        lost = !m_bStop.load();
        if (m_iState.exchange(MEETING_STATE_IDLE) == MEETING_STATE_IN_ROOM && lost) {
            PostState(MEETING_NOTIFY_CODE, MEETING_LINK_LOST);
        }
        m_bStop.store(1);
    }
    BumpEpoch();
    m_Link.RecvQueue().Clear();
    m_Link.SendQueue().Clear();
    if (lost) {
        PostState(MEETING_NOTIFY_STATE, MEETING_STATE_IDLE);
    }
    m_Link.Socket().Close();
}

void CMeetingSessionTCP::OnThreadRun(DWORD /*param*/) {
    while (!m_SenderThread.IsStopped()) {
        if (m_iState.load() != MEETING_STATE_IN_ROOM) {
            SleepMs(10);
            continue;
        }
        const DWORD now = GetTickCount();
        // A keep-alive is queued only when no other frame is waiting to go out.
        if (m_Link.KeepAliveDue(now) && m_Link.SendQueue().GetCount() == 0) {
            SendPacket(0, MSG_CMD_KEEPALIVE, nullptr, 0);
        }
        if (m_Link.SilenceExceeded(now)) {
            // Under the notify lock: the receive loop, woken by the close, raises the stop
            // flag only after this loss was reported.
            ZRAutoLock lock(m_NotifyLock);
            int32_t expected = MEETING_STATE_IN_ROOM;
            // Only the thread that moves the state out of the room may report the loss. If the
            // receive loop or StopSession was faster, the exchange fails and nothing is posted
            // here.
            if (m_iState.compare_exchange_strong(expected, MEETING_STATE_IDLE)) {
                m_Link.Socket().Close();
                BumpEpoch();
                m_Link.RecvQueue().Clear();
                m_Link.SendQueue().Clear();
                PostState(MEETING_NOTIFY_STATE, MEETING_STATE_IDLE);
                m_Link.SendQueue().Clear();
                if (!m_bStop.load()) {
                    PostState(MEETING_NOTIFY_CODE, MEETING_LINK_LOST);
                }
            }
            SleepMs(1);
            continue;
        }
        // The condition turns false when the thread is stopped or the link leaves the room, so
        // sending need not go on for a dead link.
        m_Link.SendQueued([this] {
            return !m_SenderThread.IsStopped() && m_iState.load() == MEETING_STATE_IN_ROOM;
        });
        SleepMs(1);
    }
}

void CMeetingSessionTCP::ProcessReceived() {
    // Must run before any frame is dispatched, so that frames of a new room meet cleared tables
    // that already hold the own member.
    ApplyWorkerResets();
    while (uint8_t* block = m_Link.RecvQueue().Pop()) {
        tag_MSG_HEADER header;
        if (DecodeMsgHeader(block, MSG_HEADER_SIZE, &header) == MsgHeaderCheck::Ok) {
            DispatchPacket(header.cmd, header.param, block + MSG_HEADER_SIZE,
                           static_cast<int32_t>(header.len));
        }
        // The popped block belongs to this loop and is freed even when its header is rejected.
        // Handlers must copy whatever payload they want to keep.
        delete[] block;
    }
}
