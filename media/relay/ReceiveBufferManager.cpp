#include "media/relay/ReceiveBufferManager.h"

#include <cstring>
#include <new>

#include "media/relay/MediaPacket.h"
#include "platform/Tick.h"

ReceiveBufferManager::ReceiveBufferManager(const tag_RELAY_TIMING& timing, Clock clock)
    : m_Timing(timing), m_clock(clock) {}

ReceiveBufferManager::~ReceiveBufferManager() {
    ZRAutoLock lock(m_Lock);
    ClearLocked();
}

DWORD ReceiveBufferManager::Now() const { return m_clock != nullptr ? m_clock() : GetTickCount(); }

bool ReceiveBufferManager::PushPacket(uint8_t* packet, uint32_t size) {
    if (packet == nullptr || size < kMinPacket ||
        size > MEDIA_PACKET_HEADER_SIZE + MEDIA_MAX_PAYLOAD) {
        return false;
    }
    const tag_MEDIA_PACKET_HEADER h = DecodeMediaHeader(packet);
    // A Length beyond the block would send its reader past the end.
    if (static_cast<size_t>(h.Length) + MEDIA_PACKET_HEADER_SIZE > size) {
        return false;
    }
    CheckStall(h.Timestamp);
    ZRAutoLock lock(m_Lock);
    m_List.push_back(Node{h.Seq, h.Timestamp, packet, size});
    ++m_dwCount;
    return true;
}

bool ReceiveBufferManager::PushPacketCopy(uint32_t, const uint8_t* packet, uint32_t size) {
    if (packet == nullptr || size < kMinPacket ||
        size > MEDIA_PACKET_HEADER_SIZE + MEDIA_MAX_PAYLOAD) {
        return false;
    }
    uint8_t* copy = new (std::nothrow) uint8_t[size];
    if (copy == nullptr) {
        return false;
    }
    memcpy(copy, packet, size);
    if (!PushPacket(copy, size)) {
        delete[] copy;
        return false;
    }
    return true;
}

void ReceiveBufferManager::CheckStall(uint32_t t) {
    ZRAutoLock lock(m_Lock);
    m_dwLastPushTs = t;
    const uint32_t p = m_dwLastPopTs;
    // Twice the target: with the longer delays a steady stream runs about the target ahead
    // of what is played, which is no stall.
    const uint32_t gap = m_dwDelay * 2 > m_Timing.dwStallGapMs ? m_dwDelay * 2
                                                               : m_Timing.dwStallGapMs;
    if (t != 0 && p != 0 && t > p && t - p >= gap) {
        const DWORD now = Now();
        if (m_dwStallTick == 0) {
            m_dwStallTick = now != 0 ? now : 1;
        } else if (TickElapsed(m_dwStallTick, now) > m_Timing.dwStallClearMs) {
            ClearLocked();
            m_dwStallTick = 0;
            ++m_dwStallClears;
        }
        return;
    }
    m_dwStallTick = 0;
}

bool ReceiveBufferManager::PopPacket(uint8_t* payloadType, uint8_t** packet,
                                     uint32_t* payloadLength, uint8_t* key, uint8_t* frameRate,
                                     uint32_t* timestamp, uint32_t* span) {
    Node node;
    {
        ZRAutoLock lock(m_Lock);
        uint32_t s = 0;
        if (m_dwCount >= 2) {
            s = m_List.back().timestamp - m_List.front().timestamp;
        }
        if (s == 0 && m_dwCount > kFullCount) {
            s = m_dwDelay + 10;
        }
        if (span != nullptr) {
            *span = s;
        }
        if (m_dwCount == 0) {
            m_bBuffering = 1;
            return false;
        }
        if (m_bBuffering != 0) {
            if (s < m_dwDelay && m_dwCount < kStartCount) {
                return false;
            }
            m_bBuffering = 0;
        }
        node = m_List.front();
        m_List.pop_front();
        --m_dwCount;
        m_dwLastPopTs = node.timestamp;
        m_dwMissed = 0;
        const tag_MEDIA_PACKET_HEADER h = DecodeMediaHeader(node.packet);
        uint16_t& next = IsAudioPayload(h.PayloadType) ? m_usNextAudioSeq : m_usNextVideoSeq;
        if (next == 0) {
            next = h.Seq;
        }
        if (h.Seq > next) {
            m_dwMissed = static_cast<uint32_t>(h.Seq - next);
            if (!IsAudioPayload(h.PayloadType)) {
                m_bWaitKeyFrame = 1;
            }
        }
        next = static_cast<uint16_t>(h.Seq + 1);
        if (!IsAudioPayload(h.PayloadType) && m_bWaitKeyFrame != 0) {
            if ((h.Flags & MEDIA_FLAG_KEY) != 0) {
                m_bWaitKeyFrame = 0;
            } else {
                delete[] node.packet;
                return false;
            }
        }
        if (h.Length == 0) {
            delete[] node.packet;
            return false;
        }
        *payloadType = h.PayloadType;
        *payloadLength = h.Length;
        *key = h.Flags & MEDIA_FLAG_KEY;
        *frameRate = static_cast<uint8_t>(h.Flags >> 3);
        *timestamp = h.Timestamp;
    }
    *packet = node.packet;
    return true;
}

void ReceiveBufferManager::ClearLocked() {
    for (Node& n : m_List) {
        delete[] n.packet;
    }
    m_List.clear();
    m_dwCount = 0;
    m_dwLastPopTs = 0;
}

void ReceiveBufferManager::Clear() {
    ZRAutoLock lock(m_Lock);
    ClearLocked();
}

void ReceiveBufferManager::SetDelay(uint32_t ms) {
    ZRAutoLock lock(m_Lock);
    m_dwDelay = ms;
}

uint32_t ReceiveBufferManager::GetDelay() {
    ZRAutoLock lock(m_Lock);
    return m_dwDelay;
}

uint32_t ReceiveBufferManager::GetMissed() {
    ZRAutoLock lock(m_Lock);
    return m_dwMissed;
}

uint32_t ReceiveBufferManager::GetCount() {
    ZRAutoLock lock(m_Lock);
    return m_dwCount;
}

bool ReceiveBufferManager::IsBuffering() {
    ZRAutoLock lock(m_Lock);
    return m_bBuffering != 0;
}

uint32_t ReceiveBufferManager::GetStallClears() {
    ZRAutoLock lock(m_Lock);
    return m_dwStallClears;
}

void ReceiveBufferManager::SetReceiverId(uint32_t id) {
    ZRAutoLock lock(m_Lock);
    m_dwReceiverId = id;
}
