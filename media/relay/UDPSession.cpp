#include "media/relay/UDPSession.h"

#include <arpa/inet.h>

#include <cstring>
#include <new>

#include "framework/net/ZRTeamChannel.h"
#include "framework/runtime/MsgHeader.h"
#include "framework/runtime/ZRBitrate.h"
#include "media/relay/VideoMCUManager.h"

namespace {
constexpr size_t kPacketBufferSize = MEDIA_PACKET_HEADER_SIZE + UDPSession::kMaxPayload;
// Bytes a command adds to the send rate besides its data: header and queue prefix.
constexpr uint32_t kCommandOverhead = 16;
}  // namespace

uint32_t ResolveRelayAddressSlot(const char* slot) {
    char text[RELAY_ADDRESS_SIZE] = {};
    memcpy(text, slot, RELAY_ADDRESS_SIZE - 1);
    if (text[0] == '\0') {
        return 0;
    }
    char dotted[16] = {};
    in_addr a{};
    if (!ResolveHostIP(text, dotted) || inet_pton(AF_INET, dotted, &a) != 1) {
        return 0;
    }
    return ntohl(a.s_addr);
}

UDPSession::UDPSession(VideoMCUManager* owner, Clock clock)
    : ZRTeamSession(owner, clock),
      m_pOwner(owner),
      m_dwSilenceMs(owner != nullptr ? owner->GetTiming().dwSilenceMs
                                     : tag_RELAY_TIMING().dwSilenceMs) {}

UDPSession::~UDPSession() {
    // The base destructor would close too, but by then this part is gone; close while the
    // whole object still exists.
    CloseConnection();
}

bool UDPSession::Open(int hSocket, bool withSendChannel, bool withReceiveChannel) {
    {
        ZRAutoLock lock(m_RecvLock);
        ClearReassembly();
        if (!m_pPacket) {
            m_pPacket.reset(new (std::nothrow) uint8_t[kPacketBufferSize]);
            if (!m_pPacket) {
                return false;
            }
        }
    }
    m_bOutOfStep.store(0);
    CloseConnection();
    return ZRTeamSession::Connect(hSocket, withSendChannel, withReceiveChannel);
}

void UDPSession::SendCommand(uint16_t code, const void* data, uint32_t len) {
    if (m_dwLinkId.load() == 0 || len > RELAY_COMMAND_MAX_DATA) {
        return;
    }
    uint8_t* block = NewQueuedRelayCommand(code, Now(), data, len);
    if (block == nullptr) {
        return;
    }
    QueueSendBuffer(block);
    g_MediaSendBitrate.AddBytes(len + kCommandOverhead);
}

bool UDPSession::IsPeer(uint32_t ip, uint16_t port) const {
    return m_dwPeerIP.load() == ip && m_usPeerPort.load() == port;
}

bool UDPSession::MayBeReplacedFrom(uint32_t ip, DWORD silentMs) {
    // Before the first activity the link has just been made: it is not silent.
    const DWORD last = m_dwLastActive.load();
    return IsClosed() || m_dwPeerIP.load() == ip || (last != 0 && Now() - last > silentMs);
}

void UDPSession::SetPeer(uint32_t ip, uint16_t port) {
    m_dwPeerIP.store(ip);
    m_usPeerPort.store(port);
}

bool UDPSession::AttachSocket(int, uint32_t, uint16_t) { return false; }

void UDPSession::ClearReassembly() {
    m_dwHeaderBytes = 0;
    m_dwPayloadBytes = 0;
    m_dwPassCount = 0;
}

bool UDPSession::ProcessReceiveData() {
    ZRAutoLock lock(m_RecvLock);
    const uint8_t* data = nullptr;
    uint32_t held = 0;
    // One chunk a call, as one item was: the processing pass serves every link in turn.
    if (!TakeReceived(&data, &held, m_Items, 1)) {
        return false;
    }
    // Packets are collected in the session's own buffer, so a chunk is done with once
    // parsed; nothing is held back in the channel.
    const uint32_t closeCount = GetCloseCount();
    uint32_t pos = held;
    for (const uint32_t len : m_Items) {
        const uint32_t at = pos;
        pos += len;
        if (len < 1 || len >= kMaxItem || m_bOutOfStep.load() != 0) {
            continue;
        }
        g_MediaRecvBitrate.AddBytes(len);
        UpdateActiveTime();
        if (!ParseMediaData(data + at, len)) {
            // Past a length over the limit the stream cannot be framed again: the next byte
            // would be read as a header in the middle of a payload. The link ends.
            ClearReassembly();
            m_bOutOfStep.store(1);
            SetClosed();
        }
        if (GetCloseCount() != closeCount) {
            break;  // closed by a callback: the rest went with the link
        }
    }
    ReleaseReceived(pos, 0);
    return true;
}

bool UDPSession::ParseMediaData(const uint8_t* data, uint32_t len) {
    if (!m_pPacket) {
        return false;
    }
    uint32_t pos = 0;
    for (;;) {
        ++m_dwPassCount;
        if (m_dwHeaderBytes < MEDIA_PACKET_HEADER_SIZE) {
            const uint32_t need = static_cast<uint32_t>(MEDIA_PACKET_HEADER_SIZE) - m_dwHeaderBytes;
            if (len - pos < need) {
                memcpy(m_Header + m_dwHeaderBytes, data + pos, len - pos);
                m_dwHeaderBytes += len - pos;
                return true;
            }
            memcpy(m_Header + m_dwHeaderBytes, data + pos, need);
            pos += need;
            m_dwHeaderBytes = static_cast<uint32_t>(MEDIA_PACKET_HEADER_SIZE);
            m_dwPayloadBytes = 0;
            if (DecodeMediaHeader(m_Header).Length > kMaxPayload) {
                return false;
            }
            memcpy(m_pPacket.get(), m_Header, MEDIA_PACKET_HEADER_SIZE);
        }
        const uint32_t length = DecodeMediaHeader(m_Header).Length;
        const uint32_t rest = length - m_dwPayloadBytes;
        const uint32_t take = len - pos < rest ? len - pos : rest;
        memcpy(m_pPacket.get() + MEDIA_PACKET_HEADER_SIZE + m_dwPayloadBytes, data + pos, take);
        m_dwPayloadBytes += take;
        pos += take;
        if (m_dwPayloadBytes < length) {
            return true;
        }
        m_dwHeaderBytes = 0;
        m_dwPayloadBytes = 0;
        OnMediaPacket(m_pPacket.get(), static_cast<uint32_t>(MEDIA_PACKET_HEADER_SIZE) + length);
        if (pos == len || IsClosed()) {
            // A callback that closed the session ends the chunk with it.
            return true;
        }
    }
}

DWORD UDPSession::TimeoutDueMs() {
    const DWORD last = m_dwLastActive.load();
    if (last == 0) {
        return m_dwSilenceMs + 1;
    }
    const DWORD elapsed = Now() - last;
    return elapsed > m_dwSilenceMs ? 0 : m_dwSilenceMs + 1 - elapsed;
}

bool UDPSession::IsTimeout() {
    const DWORD now = Now();
    const DWORD last = m_dwLastActive.load();
    if (last == 0) {
        m_dwLastActive.store(now);
        return false;
    }
    return now - last > m_dwSilenceMs;
}
