#pragma once
// The jitter buffer of a received stream: whole packets (header and payload) queued as they
// arrive and popped at a paced rate once the buffered span reaches the target delay. Counts
// sequence gaps, drops video after a gap until the next key frame, and empties itself when
// packets keep arriving far ahead of what is being played. Also the playout buffer of the
// meeting channel.
//
// Threads: push from the receiving thread, pop from the delivering thread, any other
// operation from any thread; the list is under its own lock.

#include <cstdint>

#include "framework/runtime/ZRCritSec.h"
#include "media/relay/PacketBlockPool.h"
#include "media/relay/RingQueue.h"
#include "media/relay/RelayTiming.h"
#include "platform/Win32Types.h"

class ReceiveBufferManager {
public:
    // The millisecond clock of the stall rule; GetTickCount unless a test passes its own.
    typedef DWORD (*Clock)();
    static constexpr uint32_t kMinPacket = 13;  // a header and at least one payload byte
    // With this many packets waiting the buffer stops waiting for the target span.
    static constexpr uint32_t kStartCount = 51;
    // With more than this many waiting and no measurable span, the span counts as reached.
    static constexpr uint32_t kFullCount = 100;

    explicit ReceiveBufferManager(const tag_RELAY_TIMING& timing = tag_RELAY_TIMING(),
                                  Clock clock = nullptr);
    // Frees every packet.
    virtual ~ReceiveBufferManager();
    ReceiveBufferManager(const ReceiveBufferManager&) = delete;
    ReceiveBufferManager& operator=(const ReceiveBufferManager&) = delete;

    // Takes a new[] packet of size bytes (13 .. 12 + 0x100000, its Length within them).
    // Other packets are refused (false) and left to the caller.
    bool PushPacket(uint8_t* packet, uint32_t size);
    // Queues a copy in a block of the buffer's pool; reserved is not read.
    bool PushPacketCopy(uint32_t reserved, const uint8_t* packet, uint32_t size);
    // The next due packet: true hands *packet (new[], header and payload) to the caller,
    // who frees it with delete[] or gives it back with RecyclePacket.
    // span: the buffered time from oldest to newest as measured by this pop.
    bool PopPacket(uint8_t* payloadType, uint8_t** packet, uint32_t* payloadLength,
                   uint8_t* key, uint8_t* frameRate, uint32_t* timestamp, uint32_t* span);
    // Takes back a packet PopPacket handed out, for the pool (a packet it cannot place, such
    // as one the caller pushed itself, is freed). The receive path's pops and pushes then
    // reuse the same blocks.
    void RecyclePacket(uint8_t* packet);
    // Frees every packet; the last popped timestamp becomes 0.
    void Clear();
    // The stall rule for a packet with timestamp t about to be pushed.
    void CheckStall(uint32_t timestamp);

    void SetDelay(uint32_t ms);
    uint32_t GetDelay();
    // Packets the last pop found missing.
    uint32_t GetMissed();
    uint32_t GetCount();
    bool IsBuffering();
    // How often the stall rule emptied the buffer.
    uint32_t GetStallClears();
    void SetReceiverId(uint32_t id);

protected:
    struct Node {
        uint16_t seq = 0;
        uint32_t timestamp = 0;
        uint8_t* packet = nullptr;  // owned, new[]
        uint32_t length = 0;
        uint32_t capacity = 0;  // a pool block's size; 0: the pusher's own block
    };
    // Popped pool blocks not yet given back: the few most recent ones are remembered, so
    // that RecyclePacket knows their size. A caller that frees its packets itself only
    // pushes the oldest out.
    static constexpr int kLentSlots = 4;
    struct Lent {
        uint8_t* packet = nullptr;
        uint32_t capacity = 0;
    };

    // m_Lock held.
    void ClearLocked();
    // m_Lock held. Frees a node's packet or keeps its block.
    void DropLocked(Node& node);
    // m_Lock held. Queues node (its packet checked by the caller).
    void AppendLocked(const Node& node);
    DWORD Now() const;

    const tag_RELAY_TIMING m_Timing;
    const Clock m_clock;

    ZRCritSec m_Lock;
    // Guarded by m_Lock, in the record's order.
    uint8_t m_bPullMode = 0;
    uint32_t m_dwDelay = 200;
    uint32_t m_dwMissed = 0;
    uint8_t m_bBuffering = 1;
    // 0: the next packet of that kind sets the expected number.
    uint16_t m_usNextAudioSeq = 0;
    uint16_t m_usNextVideoSeq = 0;
    uint8_t m_bWaitKeyFrame = 1;
    RingQueue<Node> m_List;
    uint32_t m_dwCount = 0;
    PacketBlockPool m_Pool;
    Lent m_Lent[kLentSlots];
    int m_nNextLent = 0;
    uint32_t m_dwReceiverId = 0;
    uint32_t m_dwLastPopTs = 0;
    uint32_t m_dwLastPushTs = 0;
    uint32_t m_dwStallTick = 0;  // 0: no stall
    uint32_t m_dwStallClears = 0;
};
