/*
 * Queues packets by arrival and releases them from the front once enough time or enough packets
 * have built up. A push first compares its timestamp with the last popped one and may empty a
 * queue that has run too far ahead. A pop follows audio and video sequence numbers separately and
 * holds video back until a key frame. Pool blocks circulate from a copying push through a pop to
 * RecyclePacket, while blocks supplied by the caller are simply deleted.
 */
#include "media/relay/ReceiveBufferManager.h"

#include <cstring>
#include <new>

#include "media/relay/MediaPacket.h"
#include "platform/Tick.h"

ReceiveBufferManager::ReceiveBufferManager(const tag_RELAY_TIMING& timing, Clock clock)
    : m_Timing(timing), m_clock(clock) {}

ReceiveBufferManager::~ReceiveBufferManager() {
    ZRAutoLock lock(m_Lock);
    // Pool blocks return to m_Pool here, and its own destructor then frees them. Packets already
    // popped stay with their callers.
    ClearLocked();
}

DWORD ReceiveBufferManager::Now() const { return m_clock != nullptr ? m_clock() : GetTickCount(); }

namespace {

// Whether a packet of size bytes may be queued: within the size limits and its Length within
// the block (a Length beyond it would send its reader past the end).
bool Admissible(const uint8_t* packet, uint32_t size, tag_MEDIA_PACKET_HEADER* h) {
    // The size is tested before decoding, which reads 12 bytes. Bytes beyond the stated Length are
    // accepted.
    if (packet == nullptr || size < ReceiveBufferManager::kMinPacket ||
        size > MEDIA_PACKET_HEADER_SIZE + MEDIA_MAX_PAYLOAD) {
        return false;
    }
    *h = DecodeMediaHeader(packet);
    return static_cast<size_t>(h->Length) + MEDIA_PACKET_HEADER_SIZE <= size;
}

}  // namespace

void ReceiveBufferManager::AppendLocked(const Node& node) {
    m_List.push_back(node);
    ++m_dwCount;
}

bool ReceiveBufferManager::PushPacket(uint8_t* packet, uint32_t size) {
    tag_MEDIA_PACKET_HEADER h{};
    if (!Admissible(packet, size, &h)) {
        return false;
    }
    // Runs before the lock is taken because it locks m_Lock itself, and before the append so that
    // a clear drops the older packets but not this one.
    CheckStall(h.Timestamp);
    ZRAutoLock lock(m_Lock);
    AppendLocked(Node{h.Seq, h.Timestamp, packet, size, 0});
    return true;
}

bool ReceiveBufferManager::PushPacketCopy(uint32_t, const uint8_t* packet, uint32_t size) {
    tag_MEDIA_PACKET_HEADER h{};
    if (!Admissible(packet, size, &h)) {
        return false;
    }
    uint32_t capacity = 0;
    uint8_t* copy = nullptr;
    {
        ZRAutoLock lock(m_Lock);
        copy = m_Pool.Take(size, &capacity);
    }
    if (copy == nullptr) {
        return false;
    }
    // Copied outside the lock: the delivering side pops meanwhile.
    memcpy(copy, packet, size);
    CheckStall(h.Timestamp);
    ZRAutoLock lock(m_Lock);
    AppendLocked(Node{h.Seq, h.Timestamp, copy, size, capacity});
    return true;
}

void ReceiveBufferManager::DropLocked(Node& node) {
    if (node.capacity != 0) {
        m_Pool.Give(node.packet, node.capacity);
    } else {
        delete[] node.packet;
    }
    node.packet = nullptr;
}

void ReceiveBufferManager::RecyclePacket(uint8_t* packet) {
    if (packet == nullptr) {
        return;
    }
    ZRAutoLock lock(m_Lock);
    // The newest record of this address is the packet's own.
    for (int i = 1; i <= kLentSlots; ++i) {
        // Adding kLentSlots keeps the index from going negative: with m_nNextLent 0 the first slot
        // looked at is 3.
        Lent& l = m_Lent[(m_nNextLent - i + kLentSlots) % kLentSlots];
        if (l.packet == packet) {
            const uint32_t capacity = l.capacity;
            l = Lent{};
            if (capacity != 0) {
                m_Pool.Give(packet, capacity);
            } else {
                delete[] packet;
            }
            return;
        }
    }
    // No record is left, for instance after four later pops. Pool blocks are new[] arrays too, so
    // deleting one is valid.
    delete[] packet;
}

void ReceiveBufferManager::CheckStall(uint32_t t) {
    ZRAutoLock lock(m_Lock);
    m_dwLastPushTs = t;
    const uint32_t p = m_dwLastPopTs;
    // Twice the target: with the longer delays a steady stream runs about the target ahead
    // of what is played, which is no stall.
    const uint32_t gap = m_dwDelay * 2 > m_Timing.dwStallGapMs ? m_dwDelay * 2
                                                               : m_Timing.dwStallGapMs;
    // A zero p means nothing was popped since the start or the last clear, so there is no playing
    // position to compare with. With a delay of 200 the gap is at least 400 ms.
    if (t != 0 && p != 0 && t > p && t - p >= gap) {
        const DWORD now = Now();
        if (m_dwStallTick == 0) {
            // Zero means no stall, so a clock reading of 0 is stored as 1.
            m_dwStallTick = now != 0 ? now : 1;
        } else if (TickElapsed(m_dwStallTick, now) > m_Timing.dwStallClearMs) {
            // The first packet far ahead only starts the timer. The queue is emptied when later
            // ones are still ahead after dwStallClearMs; one push within the gap resets the timer.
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
            // More than 100 packets with equal end timestamps report a span just over the target,
            // 210 for a delay of 200.
            s = m_dwDelay + 10;
        }
        if (span != nullptr) {
            *span = s;
        }
        if (m_dwCount == 0) {
            // Running dry starts the buffering again, so later pops wait for the target once more.
            m_bBuffering = 1;
            return false;
        }
        if (m_bBuffering != 0) {
            // With a delay of 200, 50 packets spanning 150 ms still wait; a 51st starts the output
            // whatever the span.
            if (s < m_dwDelay && m_dwCount < kStartCount) {
                return false;
            }
            m_bBuffering = 0;
        }
        node = m_List.front();
        m_List.pop_front();
        --m_dwCount;
        // Set even when the packet is dropped below, so the stall rule measures from the latest
        // one removed.
        m_dwLastPopTs = node.timestamp;
        m_dwMissed = 0;
        const tag_MEDIA_PACKET_HEADER h = DecodeMediaHeader(node.packet);
        uint16_t& next = IsAudioPayload(h.PayloadType) ? m_usNextAudioSeq : m_usNextVideoSeq;
        if (next == 0) {
            next = h.Seq;
        }
        if (h.Seq > next) {
            // If 10 was expected and 13 arrives, 3 are missing. Only a video gap makes the stream
            // wait for a key frame.
            m_dwMissed = static_cast<uint32_t>(h.Seq - next);
            if (!IsAudioPayload(h.PayloadType)) {
                m_bWaitKeyFrame = 1;
            }
        }
        next = static_cast<uint16_t>(h.Seq + 1);
        // The flag starts set, so video ahead of the first key frame is dropped as well. False
        // here means that this packet was discarded, not that the queue is empty.
        if (!IsAudioPayload(h.PayloadType) && m_bWaitKeyFrame != 0) {
            if ((h.Flags & MEDIA_FLAG_KEY) != 0) {
                m_bWaitKeyFrame = 0;
            } else {
                DropLocked(node);
                return false;
            }
        }
        if (h.Length == 0) {
            DropLocked(node);
            return false;
        }
        // Every handed-out packet is recorded, so a stale record of a reused address is
        // shadowed by the newer one.
        m_Lent[m_nNextLent] = Lent{node.packet, node.capacity};
        m_nNextLent = (m_nNextLent + 1) % kLentSlots;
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
    // The expected sequence numbers are kept, so the next pop counts the discarded packets as
    // missing and video waits for a key frame.
    m_List.ForEach([this](Node& n) { DropLocked(n); });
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
    // Applies from the next pop or stall check; output already running does not go back to
    // buffering.
    m_dwDelay = ms;
}

uint32_t ReceiveBufferManager::GetDelay() {
    ZRAutoLock lock(m_Lock);
    return m_dwDelay;
}

uint32_t ReceiveBufferManager::GetMissed() {
    ZRAutoLock lock(m_Lock);
    // Covers the last packet removed, audio or video; a pop that removes nothing leaves the value
    // as it was.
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
