#include "media/relay/server/VideoMCUSource.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "framework/net/ZRTcpSocket.h"
#include "framework/runtime/ZRBitrate.h"
#include "media/relay/RelayStreamReader.h"
#include "media/relay/VideoMCUManager.h"
#include "media/relay/server/RelayBufferedSocketSource.h"
#include "platform/ByteOrder.h"
#include "platform/Tick.h"

namespace {
// Bytes a command adds to the send rate besides its data (prefix and header, as counted for
// every relay command).
constexpr uint32_t kCommandBytes = 16;
}  // namespace

VideoMCUSource::VideoMCUSource(VideoMCUManager* owner)
    : UDPSession(owner),
      VideoStreamManager(owner),
      m_Timing(VideoMCUManager::TimingOf(owner)),
      m_Commands(m_Socket, owner != nullptr ? owner->GetSendQueueLimit() : 0) {}

VideoMCUSource::~VideoMCUSource() { Close(); }

void VideoMCUSource::SetUpstream(const char (*addresses)[RELAY_ADDRESS_SIZE], uint16_t port) {
    memset(m_Upstream, 0, sizeof(m_Upstream));
    for (size_t i = 0; addresses != nullptr && i < RELAY_ADDRESS_COUNT; ++i) {
        strncpy(m_Upstream[i], addresses[i], RELAY_ADDRESS_SIZE - 1);
    }
    m_usUpstreamPort = port;
}

bool VideoMCUSource::StartLoop() {
    VideoMCUManager* owner = UDPSession::m_pOwner;
    if (owner == nullptr) {
        return false;
    }
    m_bStopped.store(0);
    m_Wake.Reset();
    const uint32_t index = owner->Attach(this);
    if (index == 0) {
        m_bStopped.store(1);
        return false;
    }
    m_dwWorker.store(index);
    return true;
}

bool VideoMCUSource::AttachSocket(int hSocket, uint32_t ip, uint16_t port) {
    if (hSocket < 0 || IsPulling()) {
        return false;
    }
    // No channels: the loop reads the socket, and the commands are written where they are
    // sent.
    m_Commands.Reset();
    if (!UDPSession::Open(hSocket, false, false)) {
        return false;
    }
    SetPeer(ip, port);
    UpdateActiveTime();
    m_dwLastKeepAlive.store(0);
    // Connected before fed: the loop takes "fed but not connected" for a publisher that left.
    m_bConnected.store(1);
    m_bFed.store(1);
    m_Wake.Set();
    WakeOwnerUpkeep();
    return true;
}

void VideoMCUSource::CloseSockets() {
    m_ConnectSocket.Close();
    for (ZRTcpSocket& s : m_TrySockets) {
        s.Close();
    }
    m_Socket.Close();
}

void VideoMCUSource::Close() {
    m_bConnected.store(0);
    m_bStopped.store(1);
    // A connect that began after a close of its socket would wait its whole limit: the
    // sockets are closed again until the loop's pass is over.
    for (;;) {
        m_Wake.Set();
        CloseSockets();
        if (m_bInPass.load() == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    VideoMCUManager* owner = UDPSession::m_pOwner;
    if (m_dwWorker.exchange(0) != 0 && owner != nullptr) {
        // Returns once the loop's pass has ended.
        owner->Detach(this);
    }
    RemoveAllStreams();
    ZRTeamSession::Close();
    m_bClosed.store(1);
}

void VideoMCUSource::SetClosed() {
    ZRTeamSession::SetClosed();
    m_bConnected.store(0);
    // Removed at the next upkeep.
    WakeOwnerUpkeep();
}

bool VideoMCUSource::AddStream(uint32_t key, VideoMCUStream* stream) {
    return VideoStreamManager::AddStream(key, stream);
}

uint16_t VideoMCUSource::CodeFor(RELAY_COMMAND base) const {
    return IsPulling() ? RelayOpenerCode(base) : static_cast<uint16_t>(base);
}

void VideoMCUSource::SendToOrigin(uint16_t code, const void* data, uint32_t len) {
    if (GetLinkId() == 0) {
        return;
    }
    // A failed socket is the receive loop's to notice: it ends or reconnects the link.
    if (m_Commands.Send(code, UDPSession::Now(), data, len) == RelayCommandWriter::Result::Sent) {
        g_MediaSendBitrate.AddBytes(len + kCommandBytes);
    }
}

void VideoMCUSource::SendMode(uint8_t mode) { SendToOrigin(CodeFor(RELAY_CMD_SET_MODE), &mode, 1); }

void VideoMCUSource::OnKeyFrameRequest() {
    m_bSubscribersPresent.store(1);
    SendToOrigin(CodeFor(RELAY_CMD_KEYFRAME), nullptr, 0);
}

void VideoMCUSource::OnTransparentData(const uint8_t* data, uint32_t length) {
    SendToOrigin(CodeFor(RELAY_CMD_TRANSPARENT), data, length);
}

DWORD VideoMCUSource::Maintain() {
    const DWORD now = UDPSession::Now();
    const DWORD nextPass = m_Timing.dwMaintenanceMs;
    DWORD due = kNoUpkeepDue;
    if (IsConnected()) {
        if (m_Commands.Flush()) {
            // The origin has not taken every command yet: looked at again next pass.
            due = nextPass;
        }
        const DWORD last = m_dwLastKeepAlive.load();
        if (last == 0) {
            m_dwLastKeepAlive.store(now != 0 ? now : 1);
        } else if (TickElapsed(last, now) >= m_Timing.dwSourceKeepAliveMs) {
            uint8_t tick[4];
            PutU32LE(tick, now);
            SendToOrigin(CodeFor(RELAY_CMD_KEEPALIVE), tick, 4);
            m_dwLastKeepAlive.store(now != 0 ? now : 1);
        }
        due = DueAfter(TickElapsed(m_dwLastKeepAlive.load(), now), m_Timing.dwSourceKeepAliveMs);
    }
    due = NearerDue(due, VideoStreamManager::Maintain());
    if (GetStreamCount() == 0) {
        m_bSubscribersPresent.store(0);
        if (IsPulling()) {
            // Nobody is left to serve: the upstream link goes with the source.
            SetClosed();
            return NearerDue(due, nextPass);
        }
        const DWORD lastMedia = m_dwLastMediaTick.load();
        if (lastMedia != 0 && TickElapsed(lastMedia, now) <= m_Timing.dwSourceIdleMediaMs) {
            // Repeated at every pass while the media goes on.
            SendMode(STREAM_MODE_NONE);
            m_bPaused = true;
            due = NearerDue(due, nextPass);
        }
        return due;
    }
    // The first request goes out at once, and so does the one after a pause; then again
    // whenever neither media nor a request was seen for the refresh period.
    const DWORD lastMedia = m_dwLastMediaTick.load();
    if (m_dwLastModeRequest == 0 || m_bPaused ||
        (TickElapsed(lastMedia, now) > m_Timing.dwSourceModeRefreshMs &&
         TickElapsed(m_dwLastModeRequest, now) > m_Timing.dwSourceModeRefreshMs)) {
        SendMode(STREAM_MODE_ALL);
        m_dwLastModeRequest = now != 0 ? now : 1;
        m_bPaused = false;
    }
    // Again once neither media nor a request was seen for longer than the refresh period.
    const DWORD refresh = m_Timing.dwSourceModeRefreshMs + 1;
    const DWORD mediaDue = DueAfter(TickElapsed(m_dwLastMediaTick.load(), now), refresh);
    const DWORD requestDue = DueAfter(TickElapsed(m_dwLastModeRequest, now), refresh);
    return NearerDue(due, mediaDue > requestDue ? mediaDue : requestDue);
}

bool VideoMCUSource::Pause(DWORD ms) {
    m_Wake.Wait(ms);
    return m_bStopped.load() == 0;
}

bool VideoMCUSource::ConnectUpstream() {
    uint32_t ips[RELAY_ADDRESS_COUNT];
    for (size_t i = 0; i < RELAY_ADDRESS_COUNT; ++i) {
        ips[i] = ResolveRelayAddressSlot(m_Upstream[i]);
    }
    int index = 0;
    const uint32_t seconds = m_Timing.dwConnectMs < 1000 ? 1 : m_Timing.dwConnectMs / 1000;
    const int fd = ConnectFirstReachable(m_TrySockets, ips, static_cast<int>(RELAY_ADDRESS_COUNT),
                                         m_usUpstreamPort, nullptr, &index, seconds);
    if (fd < 0) {
        return false;
    }
    m_ConnectSocket.Attach(fd);
    if (m_bStopped.load() != 0) {
        m_ConnectSocket.Close();
        return false;
    }
    // The upstream is asked for its own stream: only the stream and this relay's receiver id.
    tag_STREAM_REQUEST request{};
    request.StreamID = GetStreamId();
    request.ReceiverID = GetLinkId();
    uint8_t handshake[4 + STREAM_REQUEST_SIZE];
    PutU32LE(handshake, RELAY_CONNECT_SUBSCRIBE);
    EncodeStreamRequest(handshake + 4, request);
    uint8_t answer = 0xFF;
    if (m_ConnectSocket.SendAllPoll(handshake, sizeof(handshake)) != sizeof(handshake) ||
        m_ConnectSocket.RecvAllDeadlineMs(&answer, 1, m_Timing.dwUpstreamAnswerMs, 100) != 1 ||
        !IsRelayAnswerSuccess(answer)) {
        m_ConnectSocket.Close();
        return false;
    }
    m_Commands.Reset();
    if (!UDPSession::Open(m_ConnectSocket.Detach(), false, false)) {
        ZRTeamSession::CloseConnection();
        return false;
    }
    SetPeer(ips[index], m_usUpstreamPort);
    UpdateActiveTime();
    m_dwLastKeepAlive.store(0);
    m_bConnected.store(1);
    WakeOwnerUpkeep();
    return true;
}

void VideoMCUSource::WakeOwnerUpkeep() {
    if (VideoMCUManager* owner = VideoStreamManager::GetOwner()) {
        owner->WakeUpkeep();
    }
}

void VideoMCUSource::ReadLink(uint8_t* buf) {
    // One wait and one read for a packet that arrived whole (or for several).
    RelayBufferedSocketSource source(m_Socket, m_Timing.dwPayloadMs);
    while (IsConnected() && m_bStopped.load() == 0) {
        tag_MEDIA_PACKET_HEADER h{};
        const RelayReadResult r = ReadRelayPacket(source, buf, &h);
        if (r == RelayReadResult::Lost) {
            return;
        }
        if (r == RelayReadResult::Oversized) {
            // The next byte would be read as a header in the middle of a payload.
            UpdateActiveTime();
            g_MediaRecvBitrate.AddBytes(static_cast<DWORD>(MEDIA_PACKET_HEADER_SIZE));
            return;
        }
        HandlePacket(h, buf);
    }
}

void VideoMCUSource::HandlePacket(const tag_MEDIA_PACKET_HEADER& h, const uint8_t* packet) {
    UpdateActiveTime();
    g_MediaRecvBitrate.AddBytes(static_cast<DWORD>(MEDIA_PACKET_HEADER_SIZE + h.Length));
    const uint8_t* payload = packet + MEDIA_PACKET_HEADER_SIZE;
    switch (ClassifyRelayPacket(h)) {
        case RelayPacketKind::Media: {
            if (h.Length == 0) {
                break;
            }
            const DWORD now = UDPSession::Now();
            const DWORD before = m_dwLastMediaTick.exchange(now != 0 ? now : 1);
            if (GetStreamCount() == 0) {
                // Media after a quiet spell without subscribers: the upkeep tells the
                // publisher to send nothing (while media goes on it runs every pass).
                if (before == 0 || TickElapsed(before, now) > m_Timing.dwSourceIdleMediaMs) {
                    WakeOwnerUpkeep();
                }
                break;
            }
            RelayPacketRef ref =
                RelayQueuedPacket::Adopt(NewQueuedMediaPacket(h, payload, h.Length));
            if (ref) {
                FanOut(ref);
            }
            break;
        }
        case RelayPacketKind::Heartbeat:
            // Echoed with the code it came with.
            SendToOrigin(h.Seq, payload, 4);
            break;
        case RelayPacketKind::Ignored:
            break;
    }
}

int32_t VideoMCUSource::OnThreadProxyRun(uint32_t workerIndex, uint32_t) {
    if (workerIndex != m_dwWorker.load()) {
        return 0;
    }
    m_bInPass.store(1);
    const int32_t r = RunLoop();
    m_bInPass.store(0);
    return r;
}

int32_t VideoMCUSource::RunLoop() {
    std::unique_ptr<uint8_t[]> buf;
    while (m_bStopped.load() == 0) {
        if (!IsConnected()) {
            if (!IsPulling()) {
                // Fed is read before connected is looked at again, so a socket attached
                // between the two looks is not taken for a publisher that left.
                if (m_bFed.load() != 0 && !IsConnected()) {
                    // The publisher is gone: so is its stream (and the worker is free).
                    SetClosed();
                    return -1;
                }
                Pause(10);  // waiting for the publisher's socket
                continue;
            }
            if (!ConnectUpstream()) {
                Pause(m_Timing.dwSourceRetryMs);
                continue;
            }
        }
        if (!buf) {
            buf.reset(new (std::nothrow) uint8_t[kReadBuffer]);
            if (!buf) {
                Pause(m_Timing.dwSourceRetryMs);
                continue;
            }
        }
        ReadLink(buf.get());
        if (!IsPulling()) {
            SetClosed();
            return -1;
        }
        m_bConnected.store(0);
        ZRTeamSession::CloseConnection();
        Pause(m_Timing.dwSourceRetryMs);
    }
    return 1;
}
