/*
 * Keeps the connection to the management server alive and moves frames over it with two threads.
 * Run connects, sends the login, receives until the link ends, pauses and tries again; OnThreadRun
 * sends queued frames and keep-alives and watches for silence. They share the atomic state and the
 * link's socket, and an atomic change of the state decides which of them reports a loss. Connect
 * leaves the state at connecting, so queued sending begins only after SetState has raised it to
 * logged in. The owner sets the notify window first, then calls Init and StartSession, and ends
 * with Uninit.
 */
#include "cms/CCMSessionTCP.h"

#include <cstdio>
#include <cstring>

#include "framework/net/ZRInetAddr.h"
#include "framework/net/ZRUdpSocket.h"
#include "framework/runtime/MsgHeader.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "platform/Tick.h"
#include "platform/WindowRegistry.h"

std::atomic<DWORD> g_dwOwnTerminalId{0};
char g_szUserName[128] = {};
char g_szSystemName[128] = {};

namespace {
// Copies at most fieldSize - keepTerminator bytes of text into a zeroed field.
void CopyField(char* field, size_t fieldSize, const char* text, bool keepTerminator) {
    memset(field, 0, fieldSize);
    if (!text) {
        return;
    }
    // Without a terminator the text may fill the field completely: a 16-byte field takes 16
    // characters, otherwise 15. Such a field must be read by its size, not as a C string.
    const size_t room = keepTerminator ? fieldSize - 1 : fieldSize;
    memcpy(field, text, strnlen(text, room));
}

// The first non-loopback IPv4 address of this host, host order; 0 when there is none.
DWORD LocalIPv4() {
    // The socket exists only to ask for the local address; nothing is sent through it.
    ZRUdpSocket probe;
    if (!probe.Open(0)) {
        return 0;
    }
    const DWORD ip = probe.GetLocalIP();
    probe.Close();
    return ip;
}
}  // namespace

CCMSessionTCP::CCMSessionTCP() = default;

CCMSessionTCP::~CCMSessionTCP() {
    // Only what an owner that skipped Uninit left running; no virtual calls from here.
    m_bStop.store(1);
    m_Link.Socket().Close();
    ZRThread::Stop();
    m_SenderThread.Stop();
    ClearDirectory();
}

// Both threads read these members without a lock, so they have to be set before the threads start.
void CCMSessionTCP::SetNotifyWindow(HWND hWnd, UINT stateMsg, UINT dataMsg) {
    m_hNotifyWnd = hWnd;
    m_uStateMsg = stateMsg;
    m_uDataMsg = dataMsg;
}

bool CCMSessionTCP::Init() {
    m_Link.ResetRecvTick();
    // The sender belongs to Init and Uninit, not to a session: it idles while nobody is logged in
    // and keeps running across StopSession.
    return m_SenderThread.Start(1, this);
}

bool CCMSessionTCP::StartSession() {
    // An earlier loop must be gone before the stop flag is cleared, or it would carry on beside
    // the new one. The idle state is posted here and in StopSession, so the window has to accept
    // it twice in a row.
    StopSession();
    m_bStop.store(0);
    m_iState.store(CMS_STATE_IDLE);
    m_Link.ResetRecvTick();
    m_Link.Socket().Close();
    PostState(CMS_NOTIFY_STATE, CMS_STATE_IDLE);
    return ZRThread::Start();
}

void CCMSessionTCP::StopSession() {
    ZR_ASSERT_UI_THREAD();
    {
        // PostErrorUnlessStopped tests the flag and posts under the same lock, so no error of this
        // session can be posted once this block is left.
        ZRAutoLock lock(m_NotifyLock);
        m_bStop.store(1);
    }
    m_iBusyState.store(BUSY_NONE);
    // Closing the socket ends a connect in progress and wakes a blocked read. A connect that
    // began just after the close is ended by closing again until the loop has returned.
    m_Link.Socket().Close();
    while (IsRunning()) {
        SleepMs(1);
        m_Link.Socket().Close();
    }
    ZRThread::Stop();
    m_Link.ResetRecvTick();
    m_iState.store(CMS_STATE_IDLE);
    PostState(CMS_NOTIFY_STATE, CMS_STATE_IDLE);
    // Cleared only after the receive loop has ended, as it could otherwise refill the queue. Data
    // notices already posted may still arrive and find nothing.
    m_Link.RecvQueue().Clear();
    m_Link.SendQueue().Clear();
    ClearDirectory();
}

void CCMSessionTCP::Uninit() {
    StopSession();
    // The sender was still running when StopSession emptied the queues, so they are emptied again
    // once it has stopped.
    m_SenderThread.Stop();
    m_Link.RecvQueue().Clear();
    m_Link.SendQueue().Clear();
}

void CCMSessionTCP::SetLoginInfo(BYTE clientType, const char* host, WORD port,
                                 const char* account, const char* password, WORD param1,
                                 WORD param2) {
    // Looked up before taking the lock, so that Connect never waits for the socket work.
    const DWORD localIp = LocalIPv4();
    ZRAutoLock lock(m_LoginLock);
    // Connect sends this struct byte for byte, so whatever is not set below goes out as zero.
    memset(&m_LoginRequest, 0, sizeof(m_LoginRequest));
    m_LoginRequest.dwVersion = 1;
    m_LoginRequest.wParam1 = param1;
    m_LoginRequest.wParam2 = param2;
    m_LoginRequest.byClientType = clientType;
    CopyField(m_LoginRequest.szAccount, sizeof(m_LoginRequest.szAccount), account, true);
    // No terminator is kept, so a password may use the full width of its field.
    CopyField(m_LoginRequest.szPassword, sizeof(m_LoginRequest.szPassword), password, false);
    CopyField(m_szServerHost, sizeof(m_szServerHost), host, true);
    m_dwServerPort = port;
    m_LoginRequest.dwLocalIP = localIp;
}

bool CCMSessionTCP::SetProxyServer(DWORD proxyType, const char* host, WORD port) {
    return ZRSocksProxy::SetProxyServer(proxyType, host, port);
}

bool CCMSessionTCP::SetProxyAuth(BYTE useAuth, const char* user, const char* password) {
    return ZRSocksProxy::SetProxyAuth(useAuth, user, password);
}

bool CCMSessionTCP::IsLoggedIn() { return m_iState.load() == CMS_STATE_LOGGED_IN; }

int32_t CCMSessionTCP::GetState() { return m_iState.load(); }

int32_t CCMSessionTCP::SetState(int32_t state) {
    m_iState.store(state);
    return state;
}

void CCMSessionTCP::SetBusyState(int32_t busyState) { m_iBusyState.store(busyState); }

void CCMSessionTCP::SendPacket(DWORD peer, DWORD cmd, const void* data, DWORD len) {
    // A frame is dropped silently unless the state is logged in. This is why Connect writes the
    // login straight to the socket.
    if (m_iState.load() != CMS_STATE_LOGGED_IN || len > MSG_MAX_PAYLOAD) {
        return;
    }
    m_Link.QueueFrame(peer, cmd, data, static_cast<int32_t>(len));
}

double CCMSessionTCP::GetSendBitrate() { return m_Link.SendMeter().GetBitrate(); }

double CCMSessionTCP::GetRecvBitrate() { return m_Link.RecvMeter().GetBitrate(); }

bool CCMSessionTCP::GetLoginKey(char* out) {
    if (!IsLoggedIn()) {
        return false;
    }
    char account[sizeof(m_LoginRequest.szAccount)] = {};
    // Leaves out the last byte of the field so that the copy always ends in a zero.
    memcpy(account, m_LoginRequest.szAccount, sizeof(account) - 1);
    // The caller's buffer must hold 200 bytes; a longer key is cut to 199 characters. Host h, port
    // 5000 and account ann give h_5000_ann.
    snprintf(out, 200, "%s_%d_%s", m_szServerHost, static_cast<int>(m_dwServerPort), account);
    return true;
}

DWORD CCMSessionTCP::GetMediaChannelKey(int32_t channel, int32_t word) const {
    // Out-of-range arguments return 0, which a caller cannot tell from a stored value of 0.
    if (channel < 0 || channel > 7 || word < 0 || word > 2) {
        return 0;
    }
    const tag_MEDIA_CHANNEL_KEY& key = m_ChannelKeys[channel];
    return word == 0 ? key.dwStreamKey : word == 1 ? key.dwWord1 : key.dwWord2;
}

int32_t CCMSessionTCP::GetVideoChannelNumber() {
    if (m_iVideoChannels < 1) {
        m_iVideoChannels = 1;
    }
    return m_iVideoChannels;
}

void CCMSessionTCP::PostState(WPARAM wParam, LPARAM lParam) {
    // Posting does not wait for the window, so the worker threads can notify it even while the UI
    // thread waits in StopSession.
    PostMessage(m_hNotifyWnd, m_uStateMsg, wParam, lParam);
}

void CCMSessionTCP::PostDataNotice() { PostMessage(m_hNotifyWnd, m_uDataMsg, 0, 0); }

void CCMSessionTCP::PostErrorUnlessStopped(int32_t code) {
    ZRAutoLock lock(m_NotifyLock);
    if (!m_bStop.load()) {
        PostState(CMS_NOTIFY_ERROR, code);
    }
}

int32_t CCMSessionTCP::Connect() {
    char host[sizeof(m_szServerHost)];
    DWORD serverPort = 0;
    tag_CMS_LOGIN_REQUEST login;
    {
        // Copies everything in one go, so the three values belong to the same SetLoginInfo call
        // and the lock is not held during the slow steps below. New login data takes effect at the
        // next connect.
        ZRAutoLock lock(m_LoginLock);
        memcpy(host, m_szServerHost, sizeof(host));
        serverPort = m_dwServerPort;
        login = m_LoginRequest;
    }
    if (host[0] == 0) {
        return CMS_CONNECT_NO_HOST;
    }
    if (serverPort == 0) {
        return CMS_CONNECT_NO_PORT;
    }
    m_iState.store(CMS_STATE_CONNECTING);
    PostState(CMS_NOTIFY_STATE, CMS_STATE_CONNECTING);

    ZRTcpSocket& socket = m_Link.Socket();
    socket.Close();
    char ip[16] = {};
    if (!ResolveHostIP(host, ip)) {
        ip[0] = 0;  // the connect below fails at once
    }
    m_dwServerIP.store(ip[0] ? ZRInetAddr(ip, 0).GetIP() : 0);

    const tag_CMS_LINK_TIMING& timing = m_Link.GetTiming();
    const uint16_t port = static_cast<uint16_t>(serverPort);
    if (m_ProxySettings.type != SOCKS_PROXY_NONE) {
        SetProxySocket(&socket);
        // A failure through the proxy is always reported as a timeout; the elapsed time is judged
        // only for direct connects.
        if (!ConnectProxy(ip, port, 10)) {
            socket.Close();
            return CMS_CONNECT_TIMEOUT;
        }
    } else {
        const DWORD start = GetTickCount();
        // Whole seconds, rounded down but at least 1: 2500 ms gives 2, and 400 ms gives 1 instead
        // of 0.
        const DWORD limitSec = timing.dwConnectMs < 1000 ? 1 : timing.dwConnectMs / 1000;
        if (!ip[0] || !socket.Connect(ip, port, limitSec)) {
            socket.Close();
            // The cause is judged by time alone. With a threshold of 1000 ms, a failure after 30
            // ms counts as refused and one after 5000 ms as a timeout.
            return TickElapsed(start, GetTickCount()) < timing.dwRefusedBelowMs
                       ? CMS_CONNECT_REFUSED
                       : CMS_CONNECT_TIMEOUT;
        }
    }
    if (socket.SendAll(&login, sizeof(login)) != sizeof(login)) {
        socket.Close();
        return CMS_CONNECT_HELLO_FAILED;
    }
    return CMS_CONNECT_OK;
}

void CCMSessionTCP::Run() {
    const DWORD pauseSteps = m_Link.GetTiming().dwReconnectMs / 10;
    while (!m_bStop.load()) {
        const int32_t code = Connect();
        if (code == CMS_CONNECT_OK) {
            // Both ticks restart after the connect, so the time spent connecting does not count as
            // silence.
            m_Link.ResetRecvTick();
            m_Link.ResetKeepAliveTick();
            m_Link.ReceiveFrames(m_bStop, m_hNotifyWnd, m_uDataMsg);
            // Whoever takes the link out of the logged-in state reports the loss, so the
            // sender's silence limit and this loop never both post 18.
            if (m_iState.exchange(CMS_STATE_IDLE) == CMS_STATE_LOGGED_IN) {
                PostErrorUnlessStopped(CMS_CONNECT_LINK_LOST);
            }
            m_Link.Socket().Close();
            PostState(CMS_NOTIFY_STATE, CMS_STATE_IDLE);
        } else {
            PostErrorUnlessStopped(code);
        }
        // The pause is split into 10 ms steps so that a stop is noticed quickly; 5000 ms would be
        // 500 steps. It follows a lost link as well as a failed connect.
        for (DWORD i = 0; i < pauseSteps && !m_bStop.load(); ++i) {
            SleepMs(10);
        }
    }
    m_bStop.store(1);
}

void CCMSessionTCP::OnThreadRun(DWORD /*param*/) {
    while (!m_SenderThread.IsStopped()) {
        if (m_iState.load() != CMS_STATE_LOGGED_IN) {
            SleepMs(10);
            continue;
        }
        const DWORD now = GetTickCount();
        // Skipped while frames are waiting, since those are about to be sent anyway. The
        // keep-alive goes through the same queue and is picked up further down in this pass.
        if (m_Link.KeepAliveDue(now) && m_Link.SendQueue().GetCount() == 0) {
            SendPacket(0, MSG_CMD_KEEPALIVE, nullptr, 0);
        }
        if (m_Link.SilenceExceeded(now)) {
            int32_t expected = CMS_STATE_LOGGED_IN;
            // Succeeds only if the link is still logged in. The state must change before the
            // socket closes: Run, woken by the close, then finds idle and does not report the loss
            // again.
            if (m_iState.compare_exchange_strong(expected, CMS_STATE_IDLE)) {
                m_Link.Socket().Close();
                PostState(CMS_NOTIFY_STATE, CMS_STATE_IDLE);
                // Frames meant for the lost login must not go out on the next connection.
                m_Link.SendQueue().Clear();
                PostErrorUnlessStopped(CMS_CONNECT_LINK_LOST);
            }
            SleepMs(1);
            continue;
        }
        // The condition is tested from within the sending, so that a long queue need not be
        // finished after a stop or a loss of the link.
        m_Link.SendQueued([this] {
            return !m_SenderThread.IsStopped() && m_iState.load() == CMS_STATE_LOGGED_IN;
        });
        SleepMs(1);
    }
}
