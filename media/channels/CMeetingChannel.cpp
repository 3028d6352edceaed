/*
 * Carries one meeting stream over a TCP link to an MCU, using three threads that share atomics and
 * two buffers. The channel thread goes through the address list, exchanges the hello, then reads
 * packets until the link drops; controls are acted on at once and media goes into the jitter
 * buffer. The playout thread empties that buffer and paces itself by the timestamps. Capture
 * threads number and queue encoded frames, which the send thread writes to the socket. m_FrameLock
 * and m_dwLinkEpoch keep frames of an ended link out of the next one, so BeginLink has to run
 * before m_bConnected is set.
 */
#include "media/channels/CMeetingChannel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include "libs/mevik/audio/IAudioPlayer.h"
#include "libs/mevik/video/IVideoPlayer.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/ChannelText.h"
#include "media/channels/MeetingMcuLink.h"
#include "media/relay/MediaPacket.h"
#include "platform/CodePage.h"
#include "platform/Tick.h"

namespace {

// Connect error codes of the link steps.
constexpr int kErrNoAddress = 102;
// Connect returns these for the step that failed; Run just tells zero from nonzero and goes on to
// the next address.
constexpr int kErrConnect = 20;
constexpr int kErrHeader = 104;
constexpr int kErrHello = 105;
constexpr int kErrAnswer = 106;
constexpr int kErrRefused = 107;

// ReportLink switches on the same numbers written as literals, so a value changed here must be
// changed there too.
constexpr DWORD kEventConnecting = 11;
constexpr DWORD kEventConnected = 12;
constexpr DWORD kEventRefused = 13;
constexpr DWORD kEventLost = 14;
constexpr DWORD kEventTimeout = 15;

constexpr int kSliceMs = 10;
constexpr int kOwnRoleWithoutOwner = 5;

// A send-queue item is {u32 item length, packet}: the packet's type is its fifth byte.
bool IsQueuedControl(const uint8_t* item) { return item[4] == MEDIA_PAYLOAD_CONTROL; }

}  // namespace

CMeetingChannel::CMeetingChannel(CAVManager* manager, const tag_MEETING_TIMING& timing)
    : CMyAVChannelBase(manager), m_Timing(timing) {}

CMeetingChannel::~CMeetingChannel() = default;

IAVChannelBase* CMeetingChannel::Create(CAVManager* manager) {
    return new (std::nothrow) CMeetingChannel(manager);
}

// Needs a record of exactly the right size whose first address is nonzero; later addresses may be
// zero and Run skips them. The record is copied, so it need not outlive the call. True means that
// the threads were started, not that a link exists.
bool CMeetingChannel::Init(DWORD, DWORD ownerId, DWORD channelNumber, IVideoMCUManager*,
                           HWND videoWindow, const void* info, int infoSize,
                           IAVChannelBaseEvent* event) {
    if (info == nullptr || infoSize != static_cast<int>(sizeof(tag_MEETING_CHANNEL_INFO))) {
        return false;
    }
    tag_MEETING_CHANNEL_INFO record;
    memcpy(&record, info, sizeof(record));
    if (record.McuIP[0] == 0) return false;
    SetEvent(event);
    m_dwOwnerId = ownerId;
    m_dwChannelNumber = channelNumber;
    m_hVideoWnd = videoWindow;
    m_dwOwnUserId = record.OwnUserID;
    m_dwOwnMemberId = record.OwnMemberID;
    m_dwCameraNumber = record.CameraNumber;
    m_dwStreamKey = record.StreamKey;
    memcpy(m_McuIP, record.McuIP, sizeof(m_McuIP));
    m_bReceiveVideo = 1;
    m_dwLastFrame = 0;
    // The result is not looked at: without a video player the channel still links and sends.
    // m_hVideoWnd must be set before this, because the player is opened on it.
    CreateVideoPlayer();
    OpenAudioMixer();
    // Must be cleared before the channel thread starts, since Run leaves its loop at once when it
    // finds the flag set.
    m_bStopped = 0;
    if (!m_SendThread.Start(kThreadSend, this) || !m_PlayoutThread.Start(kThreadPlayout, this)) {
        m_bStopped = 1;
        return false;
    }
    if (!ZRThread::Start()) {
        m_bStopped = 1;
        return false;
    }
    return true;
}

// The threads end before the things they use are taken away: PlayoutLoop works on plain player
// pointers and SendLoop pops the queue. The object deletes itself, so it must come from new and
// must not be touched by the caller afterwards.
void CMeetingChannel::Close() {
    m_bStopped = 1;
    // The channel thread may be between its stop check and a new connect: the socket is shut
    // down again until the thread has ended, so no connect or read outlives Close for long.
    m_Socket.Close();
    while (IsRunning()) {
        m_Socket.Close();
        SleepMs(2);
    }
    ZRThread::Stop();
    m_SendThread.Stop();
    m_PlayoutThread.Stop();
    CMyAVChannelBase::Close();
    DestroyVideoPlayer();
    DestroyAudioPlayer();
    m_SendQueue.Clear();
    Clear();
    delete this;
}

void CMeetingChannel::SetVideoWindow(HWND hWnd) {
    // Stored first, so that a player created later opens on the new window too.
    m_hVideoWnd = hWnd;
    if (IVideoPlayer* player = m_pVideoPlayer.load()) player->SetWindow(hWnd);
    FitVideoToWindow();
}

void CMeetingChannel::SetNotifyWindow(HWND hWnd) {
    CMyAVChannelBase::SetNotifyWindow(hWnd);
    if (IAudioPlayer* player = m_pAudioPlayer.load()) player->SetNotifyWindow(hWnd);
}

void CMeetingChannel::SetAudioVolume(int volume) {
    if (IAudioPlayer* player = m_pAudioPlayer.load()) player->SetVolume(volume);
}

void CMeetingChannel::FitVideoToWindow() {
    // An empty rectangle lets the player fill the window's surface.
    if (IVideoPlayer* player = m_pVideoPlayer.load()) player->SetRect(0, 0, 0, 0);
}

// IsVideoLost reads m_bReceiveVideo, while ReceiveLoop reads m_bVideoWanted to decide whether to
// repeat the off request. Stamping the time here gives the MCU dwVideoRequestMs to react before it
// is asked again.
void CMeetingChannel::SetReceiveVideoData(bool on) {
    m_bReceiveVideo = on ? 1 : 0;
    m_bVideoWanted = on ? 1 : 0;
    QueueControl(on ? MCU_CTRL_VIDEO_ON : MCU_CTRL_VIDEO_OFF, nullptr, 0);
    m_dwLastVideoRequest = GetTickCount();
}

int CMeetingChannel::GetVideoWidth() {
    IVideoPlayer* player = m_pVideoPlayer.load();
    return player ? player->GetWidth() : 0;
}

int CMeetingChannel::GetVideoHeight() {
    IVideoPlayer* player = m_pVideoPlayer.load();
    return player ? player->GetHeight() : 0;
}

void CMeetingChannel::OnTimer(int id) {
    if (id != 1) return;
    // The exchange takes the count and restarts it in one step, so a frame drawn meanwhile by the
    // playout thread falls into the next period. The result is frames per tick.
    m_dwFrameRate = m_dwFrameCounter.exchange(0);
}

void CMeetingChannel::SetReceiveDelay(int ms) {
    SetDelay(ms < 0 || ms > kMaxReceiveDelay ? kMaxReceiveDelay : static_cast<uint32_t>(ms));
}

// Reports a loss when m_dwLastFrame is more than 30 seconds old, then stays quiet for 30 seconds.
// With the last packet at tick 100000, the first true can come at 130001 and the next at 160001.
// The unsigned differences stay right when the tick counter wraps.
bool CMeetingChannel::IsVideoLost() {
    if (!m_bReceiveVideo.load()) return false;
    const DWORD now = GetTickCount();
    if (now - m_dwLastFrame.load() <= 30000) return false;
    const DWORD last = m_dwLastLostReport.load();
    if (last != 0 && now - last < 30000) return false;
    // Zero stands for no report yet, so a tick of exactly 0 is stored as 1.
    m_dwLastLostReport = now ? now : 1;
    return true;
}

bool CMeetingChannel::SaveSnapshot(const char* path) {
    IVideoPlayer* player = m_pVideoPlayer.load();
    return player && path && player->SaveSnapshot(path);
}

// The pointer is published after Open has succeeded, so the playout thread, which picks it up
// without a lock, cannot meet a player that is not open yet. On failure the member stays null and
// a later call can try again.
bool CMeetingChannel::CreateVideoPlayer() {
    if (m_pVideoPlayer.load()) return true;
    IVideoPlayer* player = nullptr;
    if (!CreateIVideoPlayer(10, &player) || !player) return false;
    if (!player->Open(m_hVideoWnd.load(), 352, 288, 0, 1)) {
        player->Release();
        return false;
    }
    m_pVideoPlayer = player;
    FitVideoToWindow();
    return true;
}

// The exchange means that a second call finds null and releases nothing. PlayoutLoop may still be
// using a pointer it has loaded, so its thread has to be stopped first, as Close does.
void CMeetingChannel::DestroyVideoPlayer() {
    if (IVideoPlayer* player = m_pVideoPlayer.exchange(nullptr)) player->Release();
}

// While no audio player exists, PlayoutLoop hands the sound to DecodeAudio instead, so creating
// one switches the path of the audio.
bool CMeetingChannel::CreateAudioPlayer() {
    if (m_pAudioPlayer.load()) return true;
    IAudioPlayer* player = nullptr;
    if (!CreateIAudioPlayer(&player) || !player) return false;
    if (!player->Open(0, WM_CHANNEL_AUDIO_LEVEL, 17, 1)) {
        player->Release();
        return false;
    }
    m_pAudioPlayer = player;
    return true;
}

void CMeetingChannel::DestroyAudioPlayer() {
    if (IAudioPlayer* player = m_pAudioPlayer.exchange(nullptr)) player->Release();
}

// ---- the link ----

void CMeetingChannel::ReportLink(DWORD event, DWORD ip, DWORD value) {
    char text[256];
    const WORD port = m_usPort.load();
    char address[16];
    FormatDottedIPv4(ip, address, sizeof(address));
    const char* format = nullptr;
    switch (event) {
    case 11: format = "正在连接MCU(%s:%u)..."; break;
    case 12: format = "连接MCU(%s:%u)成功!"; break;
    case 13: format = "连接MCU(%s:%u)失败!"; break;
    case 14: format = "与MCU(%s:%u)断开连接!"; break;
    case 15: format = "连接MCU(%s:%u)时超时!"; break;
    case 16: format = "与MCU(%s:%u)连接后,MCU超时!"; break;
    case 17: format = "收到MCU(%s:%u)丢包信息:%u!"; break;
    default: break;
    }
    if (format) {
        snprintf(text, sizeof(text), AnsiLiteral(format), address, unsigned(port),
                 unsigned(value));
    } else {
        // Reached for events without a text of their own. Connect passes event 0 with 3 when the
        // hello header could not be sent, 4 for the hello body and 5 for the answer, and that
        // number is shown as the error.
        snprintf(text, sizeof(text), AnsiLiteral("连接MCU(%s:%u)错误:%d!"), address,
                 unsigned(port), static_cast<int>(value));
    }
    ReportStatus(text);
}

// With the default timing a silent peer is given up after about 10 + 3 * 5 = 25 seconds.
// ReadHeader depends on this, as it sets no limit itself.
void CMeetingChannel::TurnOnKeepAlive() {
    const int fd = m_Socket.GetHandle();
    if (fd < 0) return;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &m_Timing.iKeepIdleSec, sizeof(int));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &m_Timing.iKeepIntervalSec, sizeof(int));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &m_Timing.iKeepCount, sizeof(int));
}

// Opens the socket, sends the hello in two parts and waits for an answer whose result 0 means
// accepted. The failure paths after the first check close the socket, so the next address starts
// afresh.
int CMeetingChannel::Connect(DWORD ip, WORD port) {
    if (ip == 0) return kErrNoAddress;
    ReportLink(kEventConnecting, ip, 0);
    char host[16];
    FormatDottedIPv4(ip, host, sizeof(host));
    // A stop or any other failure of the connect is reported with the timeout text as well.
    if (m_bStopped.load() || !m_Socket.Connect(host, port, m_Timing.dwConnectSec)) {
        m_Socket.Close();
        ReportLink(kEventTimeout, ip, 0);
        return kErrConnect;
    }
    TurnOnKeepAlive();
    uint8_t hello[MCU_HELLO_HEADER_SIZE + MCU_HELLO_BODY_SIZE];
    tag_MCU_HELLO h{};
    h.roomId = m_dwOwnerId;
    h.streamKey = m_dwStreamKey;
    h.memberId = m_dwOwnMemberId;
    // Channel and camera number keep just their low 8 bits here: 257 would go out as 1.
    h.channelNumber = static_cast<uint8_t>(m_dwChannelNumber);
    h.cameraNumber = static_cast<uint8_t>(m_dwCameraNumber);
    int role = kOwnRoleWithoutOwner;
    if (CAVManager* manager = GetManager()) {
        if (IAVManagerOwner* owner = manager->GetOwner()) role = owner->GetMeetingUserType(0);
    }
    h.ownRole = static_cast<uint8_t>(role);
    h.userId = m_dwOwnUserId;
    EncodeMcuHello(hello, h);
    if (m_Socket.SendAll(hello, MCU_HELLO_HEADER_SIZE) != MCU_HELLO_HEADER_SIZE) {
        ReportLink(0, ip, 3);
        m_Socket.Close();
        return kErrHeader;
    }
    if (m_Socket.SendAll(hello + MCU_HELLO_HEADER_SIZE, MCU_HELLO_BODY_SIZE) !=
        MCU_HELLO_BODY_SIZE) {
        ReportLink(0, ip, 4);
        m_Socket.Close();
        return kErrHello;
    }
    uint8_t answer[MCU_ANSWER_SIZE];
    if (m_Socket.RecvAllDeadlineMs(answer, MCU_ANSWER_SIZE, m_Timing.dwAnswerMs, kSliceMs * 10) !=
        MCU_ANSWER_SIZE) {
        ReportLink(0, ip, 5);
        m_Socket.Close();
        return kErrAnswer;
    }
    const uint8_t result = DecodeMcuAnswerResult(answer);
    if (result != 0) {
        ReportLink(kEventRefused, ip, result);
        m_Socket.Close();
        return kErrRefused;
    }
    m_dwLastFrame = 0;
    ReportLink(kEventConnected, ip, 0);
    return 0;
}

// Tries the addresses in list order. ReceiveLoop blocks here for the life of a link; when it
// returns, the search restarts at the first address without a pause. A round without a link is
// followed by 300 slices of 10 ms, 3 seconds by default, which a stop cuts short. The port is read
// once for the life of the thread.
void CMeetingChannel::Run() {
    m_usPort = GetManager() ? GetManager()->GetMeetingMCUPort() : 9915;
    while (!m_bStopped.load()) {
        bool linked = false;
        for (DWORD ip : m_McuIP) {
            if (m_bStopped.load()) return;
            if (ip == 0) continue;
            if (Connect(ip, m_usPort.load()) != 0) continue;
            linked = true;
            m_dwConnectedIP = ip;
            // Comes before the flag because frames are refused while m_bConnected is 0, so no
            // frame of the new link can be in the queue when the old ones are thrown out.
            BeginLink();
            m_bConnected = 1;
            char name[MCU_NAME_MAX_BYTES];
            const char* own = nullptr;
            if (CAVManager* manager = GetManager()) {
                if (IAVManagerOwner* owner = manager->GetOwner()) own = owner->GetOwnDisplayName();
            }
            const uint32_t nameBytes = BuildMcuNameText(own, name);
            // Queued after m_bConnected is 1, because SendLoop discards what it pops while the
            // link is down.
            QueueControl(MCU_CTRL_NAME, name, nameBytes);
            if (CAVManager* manager = GetManager()) manager->RequestLocalKeyFrame(m_dwChannelNumber);
            ReceiveLoop();
            break;
        }
        if (linked) continue;
        for (DWORD i = 0; i < m_Timing.dwRetrySlices && !m_bStopped.load(); ++i) SleepMs(kSliceMs);
    }
}

void CMeetingChannel::BeginLink() {
    ZRAutoLock lock(m_FrameLock);
    // The MCU of this link has not asked for the own video yet, and when it does the stream
    // it sees must start at a key frame, whatever the previous link had reached.
    m_bSendVideo = 0;
    m_bWaitKeyFrame = 1;
    // Frames still queued belong to the old link's stream: they would reach the new MCU
    // before its control 2 and from the middle of a picture group. Controls stay queued.
    m_dwLinkEpoch.fetch_add(1);
    // Controls are collected aside and pushed back once the queue is empty; pushing them back
    // inside the loop would make Pop return them again without end.
    std::vector<uint8_t*> controls;
    while (uint8_t* item = m_SendQueue.Pop()) {
        if (IsQueuedControl(item)) {
            controls.push_back(item);
        } else {
            delete[] item;
        }
    }
    for (uint8_t* item : controls) m_SendQueue.PushOwned(item);
}

void CMeetingChannel::LinkLost() {
    // The flag falls before the socket closes, so capture threads stop queueing and SendLoop
    // starts discarding for the dead link.
    m_bConnected = 0;
    m_Socket.Close();
}

namespace {

// The MCU socket as the packet reader's byte source: a header waits without a limit (TCP
// keep-alive ends a dead link), a payload at most the payload limit.
class McuSocketSource : public IRelayByteSource {
public:
    McuSocketSource(ZRTcpSocket& socket, DWORD payloadMs) : m_socket(socket), m_ms(payloadMs) {}
    bool ReadHeader(uint8_t* buf, uint32_t n) override {
        // A short read or an error gives a different count and so ends the link.
        return m_socket.RecvAll(buf, static_cast<int32_t>(n)) == n;
    }
    bool ReadPayload(uint8_t* buf, uint32_t n) override {
        return m_socket.RecvAllDeadlineMs(buf, static_cast<int32_t>(n), m_ms, 100) == n;
    }

private:
    // Borrowed: the source lives on ReceiveLoop's stack, within the life of the channel that owns
    // the socket.
    ZRTcpSocket& m_socket;
    const DWORD m_ms;
};

}  // namespace

// Returns when the link is lost or the channel is stopped, and Run then decides what follows. A
// media packet belongs to the jitter buffer once PushPacket returns true; otherwise it is deleted
// here.
void CMeetingChannel::ReceiveLoop() {
    McuSocketSource source(m_Socket, m_Timing.dwPayloadMs);
    while (!m_bStopped.load()) {
        tag_MEDIA_PACKET_HEADER h{};
        uint8_t* packet = nullptr;
        const McuReadResult r = ReadMcuPacket(source, &h, &packet);
        if (r == McuReadResult::Lost) {
            // Close shuts the socket on purpose, so a loss during a stop is not reported.
            if (!m_bStopped.load()) ReportLink(kEventLost, m_dwConnectedIP.load(), 0);
            LinkLost();
            return;
        }
        if (r == McuReadResult::Empty) {
            // A control can be complete without a payload, since its code travels in Seq; empty
            // packets of other types are skipped.
            if (h.PayloadType == MEDIA_PAYLOAD_CONTROL) HandleControl(h.Seq, nullptr, 0);
            continue;
        }
        // Audio and control packets with a payload count too, so IsVideoLost measures how long the
        // link has brought no data.
        m_dwLastFrame = GetTickCount();
        if (h.PayloadType == MEDIA_PAYLOAD_CONTROL) {
            HandleControl(h.Seq, packet + MEDIA_PACKET_HEADER_SIZE, h.Length);
            delete[] packet;
            continue;
        }
        // Unwanted video is still buffered and played; the MCU is merely asked again. With the
        // last request at 50000 and the default 3000, the next goes out at 53001 at the earliest.
        if (IsVideoPayload(h.PayloadType) && !m_bVideoWanted.load()) {
            const DWORD now = GetTickCount();
            if (now - m_dwLastVideoRequest.load() > m_Timing.dwVideoRequestMs) {
                QueueControl(MCU_CTRL_VIDEO_OFF, nullptr, 0);
                m_dwLastVideoRequest = now;
            }
        }
        if (!PushPacket(packet, MEDIA_PACKET_HEADER_SIZE + h.Length)) delete[] packet;
    }
}

// Runs on the channel thread between two reads, so blocking here would hold up reception. The
// payload lies in a packet that ReceiveLoop deletes after the call, so the pointer must not be
// kept. On, off and key-frame controls that carry a payload are ignored.
void CMeetingChannel::HandleControl(uint16_t code, const BYTE* payload, uint32_t length) {
    CAVManager* manager = GetManager();
    switch (code) {
    case MCU_CTRL_VIDEO_ON:
        if (length != 0) return;
        // A repeated request leaves the wait flag alone, so running video is not held back until
        // the next key frame. The wait flag is set before the send flag because m_FrameLock is not
        // held: a capture thread that sees sending enabled also sees that it must wait.
        if (!m_bSendVideo.load()) {
            m_bWaitKeyFrame = 1;
            m_bSendVideo = 1;
        }
        if (manager) manager->RequestLocalKeyFrame(m_dwChannelNumber);
        break;
    case MCU_CTRL_VIDEO_OFF:
        if (length != 0) return;
        m_bSendVideo = 0;
        break;
    case MCU_CTRL_KEY_FRAME:
        if (length != 0) return;
        if (manager) manager->RequestLocalKeyFrame(m_dwChannelNumber);
        break;
    case MCU_CTRL_PTZ: {
        DWORD command = 0, param = 0;
        if (!DecodeMcuPtz(payload, length, &command, &param)) return;
        // The local channel hands the command to its PTZ worker and returns at once.
        if (manager) manager->LocalPTZControl(m_dwChannelNumber, command, param);
        break;
    }
    default:
        break;
    }
}

// ---- sending ----

void CMeetingChannel::QueueControl(uint16_t code, const void* data, uint32_t length) {
    // The code goes into Seq, where HandleControl also looks for it on the way in. The link state
    // is not checked, and a control whose item cannot be allocated is dropped silently.
    tag_MEDIA_PACKET_HEADER h{};
    h.PayloadType = MEDIA_PAYLOAD_CONTROL;
    h.Flags = 0;
    h.Seq = code;
    h.Timestamp = 0;
    h.Length = length;
    if (uint8_t* item = NewQueuedMediaPacket(h, data, length)) m_SendQueue.PushOwned(item);
}

bool CMeetingChannel::QueueFrame(uint8_t type, uint8_t flags, uint16_t seq, DWORD timestamp,
                                 const BYTE* data, int length) {
    tag_MEDIA_PACKET_HEADER h{};
    h.PayloadType = type;
    h.Flags = flags;
    h.Seq = seq;
    h.Timestamp = timestamp;
    h.Length = static_cast<uint32_t>(length);
    uint8_t* item = NewQueuedMediaPacket(h, data, static_cast<uint32_t>(length));
    return item && m_SendQueue.PushOwned(item);
}

bool CMeetingChannel::SendAudioFrame(DWORD codec, const BYTE* data, int length, DWORD timestamp) {
    if (data == nullptr || length <= 0 || static_cast<uint32_t>(length) > kMaxPayload) return false;
    // Types from MEDIA_PAYLOAD_VIDEO_BASE on mean video in this packet format, so such a number
    // cannot be sent as audio.
    if (codec >= MEDIA_PAYLOAD_VIDEO_BASE) return false;
    // The link state is looked at under the frame lock, so no frame of a lost link is queued
    // after the next link has begun.
    ZRAutoLock lock(m_FrameLock);
    if (m_bStopped.load() || !m_bConnected.load()) return false;
    // The number moves on after the frame is queued, so a refused frame leaves no gap. The lock
    // keeps numbers and queue order in step; after 65535 comes 0. Video has its own counter.
    const uint16_t seq = m_usAudioSeq.load();
    if (!QueueFrame(static_cast<uint8_t>(codec), MediaPacketFlags(0, 0), seq, timestamp, data,
                    length)) {
        return false;
    }
    m_usAudioSeq = static_cast<uint16_t>(seq + 1);
    return true;
}

bool CMeetingChannel::SendVideoFrame(DWORD codec, const BYTE* data, int length, int key,
                                     int frameRate, DWORD timestamp) {
    if (data == nullptr || length <= 0 || static_cast<uint32_t>(length) > kMaxPayload) return false;
    // Keeps the base plus codec at 253 or below, so the cast to one byte loses nothing.
    if (codec > 0xFF - MEDIA_PAYLOAD_VIDEO_BASE - 2) return false;
    ZRAutoLock lock(m_FrameLock);
    if (m_bStopped.load() || !m_bConnected.load() || !m_bSendVideo.load()) return false;
    // Until a key frame arrives the others are refused, as the receiver would lack the pictures
    // they build on.
    if (key) {
        m_bWaitKeyFrame = 0;
    } else if (m_bWaitKeyFrame.load()) {
        return false;
    }
    const uint16_t seq = m_usVideoSeq.load();
    const uint8_t flags =
        MediaPacketFlags(static_cast<uint8_t>(frameRate < 0 ? 0 : frameRate), key ? 1 : 0);
    if (!QueueFrame(static_cast<uint8_t>(MEDIA_PAYLOAD_VIDEO_BASE + codec), flags, seq, timestamp,
                    data, length)) {
        return false;
    }
    m_usVideoSeq = static_cast<uint16_t>(seq + 1);
    return true;
}

// Continues after partial sends: if 1000 bytes are due and the first call takes 600, the next
// offers the remaining 400. False may come after part of the block has gone out.
bool CMeetingChannel::SendBytes(const uint8_t* data, size_t length) {
    const int fd = m_Socket.GetHandle();
    if (fd < 0) return false;
    size_t sent = 0;
    while (sent < length) {
        iovec part{const_cast<uint8_t*>(data + sent), length - sent};
        msghdr msg{};
        msg.msg_iov = &part;
        msg.msg_iovlen = 1;
        const long n = m_Socket.SendMsgOn(fd, &msg, 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void CMeetingChannel::SendLoop() {
    // The loop runs with or without a link. While it is down, items are popped and discarded,
    // keep-alives included, so the queue does not pile up.
    DWORD lastKeepAlive = GetTickCount();
    while (!m_SendThread.IsStopped()) {
        const DWORD now = GetTickCount();
        if (now - lastKeepAlive >= m_Timing.dwKeepAliveMs) {
            QueueControl(MCU_CTRL_KEEPALIVE, nullptr, 0);
            lastKeepAlive = now;
        }
        // A frame popped before a new link began is the old link's, even when the new link is
        // up by the time it would be sent.
        const uint32_t epoch = m_dwLinkEpoch.load();
        // The epoch has to be read before this pop. If it was 4 and BeginLink makes it 5 before
        // the check below, the frame is dropped; read after the pop it could already be 5, and an
        // old frame would pass.
        uint8_t* item = m_SendQueue.Pop();
        if (item == nullptr) {
            SleepMs(kSliceMs);
            continue;
        }
        uint32_t length;
        // The leading length counts the packet alone, which starts at item + 4.
        memcpy(&length, item, sizeof(length));
        const bool current = IsQueuedControl(item) || epoch == m_dwLinkEpoch.load();
        // A failed send drops the item; the channel thread notices the lost link.
        if (current && m_bConnected.load()) SendBytes(item + 4, length);
        delete[] item;
    }
}

// ---- playout ----

void CMeetingChannel::PlayoutLoop() {
    uint32_t previous = 0;
    bool first = true;
    while (!m_PlayoutThread.IsStopped()) {
        uint8_t type = 0, key = 0, rate = 0;
        uint8_t* packet = nullptr;
        uint32_t length = 0, timestamp = 0, span = 0;
        if (!PopPacket(&type, &packet, &length, &key, &rate, &timestamp, &span) || !packet) {
            SleepMs(1);
            continue;
        }
        const BYTE* payload = packet + MEDIA_PACKET_HEADER_SIZE;
        // Stays false for muted or undrawn packets, which then cause no pause.
        bool played = false;
        if (IsVideoPayload(type)) {
            m_VideoMeter.AddBytes(length);
            const DWORD codec = static_cast<DWORD>(type - MEDIA_PAYLOAD_VIDEO_BASE);
            if (IVideoPlayer* player = m_pVideoPlayer.load()) {
                m_dwVideoCodec = codec;
                if (player->DrawFrame(payload, static_cast<int>(length), static_cast<int>(codec),
                                      key, timestamp)) {
                    ++m_dwFrameCounter;
                    played = true;
                }
                // Recorded even when drawing failed, but not without a player.
                RecordVideoFrame(payload, static_cast<int>(length), codec, 352, 288, key,
                                 timestamp);
            }
        } else if (IsAudioPayload(type) && !m_bAudioMute.load()) {
            // Both mutes act before decoding, so muted sound is neither played, recorded nor
            // counted in the bitrate.
            if (length >= 1 && !m_bMeetingMute.load()) {
                m_dwAudioCodec = type;
                m_AudioMeter.AddBytes(length);
                if (IAudioPlayer* player = m_pAudioPlayer.load()) {
                    player->PlayFrame(payload, static_cast<int>(length), type, timestamp);
                } else {
                    DecodeAudio(payload, static_cast<int>(length), type, timestamp);
                }
                RecordAudioFrame(payload, static_cast<int>(length), type, timestamp);
                played = true;
            }
        }
        delete[] packet;
        // Audio and video interleave, so a stamp may lie behind the previous one: the step is
        // the signed difference and a negative one is no pause.
        int64_t step = first ? 0 : static_cast<int32_t>(timestamp - previous);
        first = false;
        // Kept even when the stamp lies behind: after 1040 and 1020, a packet at 1060 gives a step
        // of 40.
        previous = timestamp;
        if (step < 0) step = 0;
        const uint32_t target = GetDelay();
        // A buffer that spans more than the target delay is worked off by shortening the pause.
        // Stamps 1000 and 1040 give 40; with a span of 130 and a target of 100, 30 is taken off
        // and 10 ms remain. A span of 200 gives -60, hence no pause.
        if (step > 0 && span > target) step -= static_cast<int64_t>(span - target);
        // A step of 100 ms or more is treated as a jump in the stream and not waited out: 99
        // sleeps 99 ms, 100 not at all.
        if (step < 0 || step >= 100) step = 0;
        if (played && step > 0) SleepMs(static_cast<DWORD>(step));
    }
}

void CMeetingChannel::OnThreadRun(DWORD param) {
    // The parameter is the number Init gave to Start; either loop holds its thread until that
    // manager is stopped.
    if (param == kThreadSend) SendLoop();
    else if (param == kThreadPlayout) PlayoutLoop();
}
