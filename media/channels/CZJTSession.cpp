#include "media/channels/CZJTSession.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "framework/runtime/MsgHeader.h"
#include "libs/mevik/audio/IAudioCapture.h"
#include "libs/mevik/audio/IAudioPlayer.h"
#include "libs/mevik/core/MevikIni.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/ChannelText.h"
#include "media/settings/CaptureSettings.h"
#include "platform/Tick.h"
#include "platform/WindowRegistry.h"

namespace {

std::mutex g_TimingLock;
tag_ZJT_TIMING g_Timing;

void Put32(BYTE* out, DWORD v) {
    out[0] = static_cast<BYTE>(v);
    out[1] = static_cast<BYTE>(v >> 8);
    out[2] = static_cast<BYTE>(v >> 16);
    out[3] = static_cast<BYTE>(v >> 24);
}

DWORD Get32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// The message a player posts with its level.
constexpr UINT kPlayerLevelMessage = 9912;
// Payloads that are not played are read and dropped in pieces of this size.
constexpr DWORD kDropChunkBytes = 4096;

}  // namespace

void SetZJTTiming(const tag_ZJT_TIMING& timing) {
    std::lock_guard<std::mutex> lock(g_TimingLock);
    g_Timing = timing;
}

tag_ZJT_TIMING GetZJTTiming() {
    std::lock_guard<std::mutex> lock(g_TimingLock);
    return g_Timing;
}

void ReadRelayStationLoginTag(char out[8]) {
    char value[64] = {};
    ReadIniString("RelayStation", "LoginTag", "wzqk452", value, sizeof(value),
                  "data\\nuvro.ini");
    memset(out, 0, 8);
    memcpy(out, value, strnlen(value, 7));
}

IAVChannelBase* CreateZJTSession(CAVManager* manager) { return new CZJTSession(manager); }

CZJTSession::CZJTSession(CAVManager* manager)
    : CMyAVChannelBase(manager), m_Timing(GetZJTTiming()) {
    ReadRelayStationLoginTag(m_szLoginTag);
}

CZJTSession::~CZJTSession() = default;

DWORD CZJTSession::GetTickCountNow() { return GetTickCount(); }

bool CZJTSession::Init(DWORD mode, DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
                       HWND videoWindow, const void* info, int infoSize,
                       IAVChannelBaseEvent* event) {
    if (!info || infoSize != static_cast<int>(sizeof(tag_VTDU_ADDRESS))) return false;
    CMyAVChannelBase::Init(mode, ownerId, channelNumber, relay, videoWindow, info, infoSize,
                           event);
    memcpy(&m_StationAddress, info, sizeof(m_StationAddress));
    m_dwMode = mode;
    m_dwStationId = ownerId;
    m_dwChannelNumber = channelNumber;
    m_hVideoWnd.store(videoWindow);
    OpenAudioMixer();
    m_dwKeepAliveTick.store(GetTickCount());
    m_bStopped.store(0);
    m_SendLoop.Start(0, this);
    if (!Start()) {
        m_bStopped.store(1);
        return false;
    }
    return true;
}

void CZJTSession::Close() {
    m_bStopped.store(1);
    // Connect resets the socket's abort flag when it begins, so the link is closed until
    // the receive loop has seen the stop flag.
    while (IsRunning()) {
        m_Socket.Close();
        SleepMs(2);
    }
    Stop();
    m_Socket.Close();
    m_SendLoop.Stop();
    m_SendQueue.Clear();
    StopMicrophone();
    DestroyAudioPlayer();
    CMyAVChannelBase::Close();
    delete this;
}

void CZJTSession::SetNotifyWindow(HWND hWnd) {
    CMyAVChannelBase::SetNotifyWindow(hWnd);
    m_hStateWnd.store(hWnd);
    {
        std::lock_guard<std::mutex> lock(m_CaptureLock);
        if (m_pAudioCapture) {
            m_pAudioCapture->SetNotifyWindow(hWnd);
            m_pAudioCapture->SetLevelWindow(hWnd);
        }
    }
    std::lock_guard<std::mutex> lock(m_PlayerLock);
    if (m_pAudioPlayer) m_pAudioPlayer->SetNotifyWindow(hWnd);
}

void CZJTSession::SetAudioVolume(int volume) {
    std::lock_guard<std::mutex> lock(m_PlayerLock);
    if (m_pAudioPlayer) m_pAudioPlayer->SetVolume(volume);
}

bool CZJTSession::CreateAudioPlayer() {
    std::lock_guard<std::mutex> lock(m_PlayerLock);
    if (m_pAudioPlayer) return true;
    IAudioPlayer* player = nullptr;
    if (!CreateIAudioPlayer(&player) || !player) return false;
    if (!player->Open(m_hStateWnd.load(), kPlayerLevelMessage, 17, 1)) {
        player->Release();
        return false;
    }
    player->SetVolume(50);
    m_pAudioPlayer = player;
    return true;
}

void CZJTSession::DestroyAudioPlayer() {
    IAudioPlayer* player = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_PlayerLock);
        player = m_pAudioPlayer;
        m_pAudioPlayer = nullptr;
    }
    if (player) player->Release();
}

void CZJTSession::SendCommand(int command, const void* data, int length) {
    if (length < 0 || (length > 0 && !data)) return;
    const DWORD cmd = static_cast<DWORD>(command);
    if (cmd == ZJT_CMD_CALL || cmd == ZJT_CMD_BROADCAST_START) {
        StopMicrophone();
        StartMicrophone();
        m_bSendingAudio.store(1);
    } else if (cmd == ZJT_CMD_HANGUP || cmd == ZJT_CMD_BROADCAST_STOP) {
        StopMicrophone();
        m_bSendingAudio.store(0);
    }
    Queue(cmd, 0, data, length);
}

void CZJTSession::StartMicrophone() {
    if (m_dwMode == 2) return;
    std::lock_guard<std::mutex> lock(m_CaptureLock);
    if (m_pAudioCapture) return;
    const DWORD section = m_dwChannelNumber == 100 ? 0 : m_dwChannelNumber;
    const tag_AUDIO_CAPTURE_SETTING setting = ReadAudioCaptureSetting(static_cast<int>(section));
    if (setting.nDevice == -1 && m_dwChannelNumber != 100) return;
    IAudioCapture* capture = nullptr;
    if (!CreateIAudioCapture(0, &capture) || !capture) return;
    const int codec = static_cast<int>(kAudioCodec);
    if (!capture->Open(m_hStateWnd.load(), setting.nDevice, &codec, this)) {
        capture->Release();
        return;
    }
    m_pAudioCapture = capture;
}

void CZJTSession::StopMicrophone() {
    IAudioCapture* capture = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_CaptureLock);
        capture = m_pAudioCapture;
        m_pAudioCapture = nullptr;
    }
    // Returns after the capture's last callback.
    if (capture) capture->Release();
}

void CZJTSession::OnAudioEncoded(const void* data, int length, int codec, int) {
    if (!m_bSendingAudio.load() || codec != static_cast<int>(kAudioCodec) || length <= 0) return;
    m_AudioMeter.AddBytes(static_cast<DWORD>(length));
    IAVManagerOwner* owner = m_pManager ? m_pManager->GetOwner() : nullptr;
    const DWORD terminalId = owner ? owner->GetTerminalId() : 0;
    Queue(ZJT_CMD_AUDIO, terminalId, data, length);
}

void CZJTSession::Queue(DWORD command, DWORD param, const void* data, int length) {
    if (m_bStopped.load() || m_dwState.load() != 2) return;
    uint8_t* block = NewFramedMessage(command, param, data, static_cast<uint32_t>(length), true);
    if (block) m_SendQueue.PushOwned(block);
}

bool CZJTSession::SendQueued(const uint8_t* block) {
    const DWORD total = Get32(block);
    const int handle = m_Socket.GetHandle();
    if (handle < 0) return false;
    DWORD sent = 0;
    while (sent < total) {
        iovec part{const_cast<uint8_t*>(block + QUEUED_BUFFER_PREFIX + sent), total - sent};
        msghdr msg{};
        msg.msg_iov = &part;
        msg.msg_iovlen = 1;
        const long n = m_Socket.SendMsgOn(handle, &msg, 0);
        if (n <= 0) return false;
        sent += static_cast<DWORD>(n);
    }
    return true;
}

void CZJTSession::OnThreadRun(DWORD) {
    while (!m_SendLoop.IsStopped()) {
        while (!m_SendLoop.IsStopped() && m_dwState.load() == 2) {
            if (uint8_t* block = m_SendQueue.Pop()) {
                SendQueued(block);
                delete[] block;
            } else {
                SleepMs(m_Timing.dwIdleMs);
            }
            const DWORD now = GetTickCount();
            if (TickElapsed(m_dwKeepAliveTick.load(), now) > m_Timing.dwKeepAliveMs) {
                m_dwKeepAliveTick.store(now);
                Queue(ZJT_CMD_KEEPALIVE, 0, nullptr, 0);
            }
        }
        if (m_dwState.load() != 2) m_SendQueue.Clear();
        SleepMs(m_Timing.dwPassMs);
    }
}

bool CZJTSession::SleepUnlessStopped(DWORD ms) {
    const DWORD start = GetTickCount();
    while (!m_bStopped.load()) {
        const DWORD passed = TickElapsed(start, GetTickCount());
        if (passed >= ms) return true;
        SleepMs(ms - passed < 10 ? ms - passed : 10);
    }
    return false;
}

void CZJTSession::SetState(DWORD state) {
    m_dwState.store(state);
    if (state == 2) m_dwKeepAliveTick.store(GetTickCount());
    // The owner writes the station's status byte on its UI thread.
    if (m_pManager && m_pManager->GetOwner()) {
        m_pManager->GetOwner()->PostRelayStationLinkState(m_dwStationId,
                                                          static_cast<BYTE>(state));
    }
    PostState(0, static_cast<LPARAM>(state));
}

void CZJTSession::PostState(WPARAM kind, LPARAM value) {
    if (HWND wnd = m_hStateWnd.load()) PostMessage(wnd, m_uNotifyMessage, kind, value);
}

DWORD CZJTSession::Login() {
    char host[32] = {};
    CopyAddressSlot(m_StationAddress.Address[0], host, sizeof(host));
    if (!host[0]) return ZJT_ERROR_NO_ADDRESS;
    const uint16_t port = static_cast<uint16_t>(m_StationAddress.Port & 0xFFFF);
    if (port == 0) return ZJT_ERROR_NO_PORT;
    const DWORD start = GetTickCount();
    if (!m_Socket.Connect(host, port, m_Timing.dwConnectSec)) {
        return TickElapsed(start, GetTickCount()) < m_Timing.dwEarlyFailMs
                   ? ZJT_ERROR_REFUSED
                   : ZJT_ERROR_CONNECT_TIMEOUT;
    }
    // Audio frames go out one by one every 20 ms while the station sends too: held back by
    // the small-write rule, each would wait for the station's next frame to carry the ACK.
    m_Socket.SetNoDelay(true);
    IAVManagerOwner* owner = m_pManager ? m_pManager->GetOwner() : nullptr;
    BYTE login[kLoginBytes] = {};
    memcpy(login, m_szLoginTag, 8);
    Put32(login + 8, m_dwStationId);
    Put32(login + 12, owner ? owner->GetTerminalId() : 0);
    Put32(login + 16, 1);
    if (m_Socket.SendAll(login, kLoginBytes) != static_cast<uint32_t>(kLoginBytes)) {
        m_Socket.Close();
        return ZJT_ERROR_LOGIN_NOT_SENT;
    }
    BYTE answer[kAnswerBytes] = {};
    if (m_Socket.RecvAllDeadlineMs(answer, kAnswerBytes, m_Timing.dwAnswerMs, 50) !=
        static_cast<uint32_t>(kAnswerBytes)) {
        m_Socket.Close();
        return ZJT_ERROR_NO_ANSWER;
    }
    // Only the third word is the result.
    if (Get32(answer + 8) != 0) {
        m_Socket.Close();
        return ZJT_ERROR_LOGIN_REFUSED;
    }
    return 0;
}

bool CZJTSession::ReadPayload(BYTE* buf, DWORD length) {
    return length == 0 ||
           m_Socket.RecvAllDeadlineMs(buf, static_cast<int32_t>(length), m_Timing.dwReadMs,
                                      50) == length;
}

bool CZJTSession::DropPayload(DWORD length) {
    BYTE chunk[kDropChunkBytes];
    const DWORD start = GetTickCount();
    while (length > 0) {
        const DWORD passed = TickElapsed(start, GetTickCount());
        if (passed >= m_Timing.dwReadMs || m_bStopped.load()) return false;
        const DWORD part = length < kDropChunkBytes ? length : kDropChunkBytes;
        if (m_Socket.RecvAllDeadlineMs(chunk, static_cast<int32_t>(part),
                                       m_Timing.dwReadMs - passed, 50) != part) {
            return false;
        }
        length -= part;
    }
    return true;
}

void CZJTSession::OnStationAudio(const BYTE* data, DWORD length) {
    {
        std::lock_guard<std::mutex> lock(m_PlayerLock);
        if (m_pAudioPlayer && length == static_cast<DWORD>(kFrameBytes)) {
            m_pAudioPlayer->PlayFrame(data, kFrameBytes, static_cast<int>(kAudioCodec), 0);
            return;
        }
    }
    DecodeAudio(data, static_cast<int>(length), kAudioCodec, 0);
}

bool CZJTSession::ReadHeader(BYTE* head) {
    return m_Socket.RecvAllDeadlineMs(head, MSG_HEADER_SIZE, m_Timing.dwReadMs, 50) ==
           MSG_HEADER_SIZE;
}

void CZJTSession::OnMessageHeader() { m_dwLastReceiveTick.store(GetTickCount()); }

void CZJTSession::Run() {
    while (!m_bStopped.load()) {
        if (m_dwState.load() != 1) SetState(1);
        const DWORD code = Login();
        if (m_bStopped.load()) break;
        if (code != 0) {
            if (m_dwState.load() != 0) SetState(0);
            PostState(1, static_cast<LPARAM>(code));
            SleepUnlessStopped(m_Timing.dwRetryMs);
            continue;
        }
        SetState(2);
        ReadZJTMessages(*this, m_Payload);
        if (!m_bStopped.load()) PostState(1, ZJT_ERROR_LINK_LOST);
        SetState(0);
        m_Socket.Close();
        SleepUnlessStopped(m_Timing.dwRetryMs);
    }
    if (m_dwState.load() != 0) m_dwState.store(0);
}
