#pragma once
// A locked FIFO queue of raw heap blocks (arrays of bytes, freed with delete[]). Ownership
// of a block passes with it. Any number of producer and consumer threads. The queue itself
// allocates nothing per block: its pointers sit in rings that keep their arrays while blocks
// come and go (Clear gives them back).
//
// Producers and consumers have a lock and a ring each, on cache lines of their own: a push
// appends to the producers' ring; a pop takes from the consumers' ring and, when that is
// empty, swaps the two rings in one short hold of the producers' lock, so that it takes a
// whole batch of blocks at once. The order is that of the pushes.

#include <atomic>
#include <cstdint>

#include "framework/runtime/ZRBlockRing.h"
#include "framework/runtime/ZRCritSec.h"

class ZRDataPool2 {
public:
    ZRDataPool2() = default;
    // Frees every block still queued.
    virtual ~ZRDataPool2();
    ZRDataPool2(const ZRDataPool2&) = delete;
    ZRDataPool2& operator=(const ZRDataPool2&) = delete;

    // Any thread. Queues a copy of len bytes; nothing for len <= 0 or a failed allocation.
    virtual bool PushCopy(const void* data, int32_t len);
    // Any thread. Queues a block the caller allocated with new[]; the queue owns it from
    // then on. A null block queues nothing.
    virtual bool PushOwned(uint8_t* block);
    // Any thread. Queues a tag_QUEUED_BUFFER: u32 len (host order), then a copy of the bytes.
    virtual bool PushWithLength(const void* data, int32_t len);
    // Any thread. The oldest block, removed; the caller frees it with delete[]. Null if empty.
    virtual uint8_t* Pop();
    // Single consumer only. The oldest / newest block, still owned by the queue.
    virtual uint8_t* PeekFront();
    virtual uint8_t* PeekBack();
    // Any thread.
    virtual uint32_t GetCount();
    // Any thread. Frees every queued block.
    virtual void Clear();

protected:
    // The producers' lock; deriving classes that keep their own queue guard it with this.
    ZRCritSec m_lock;

private:
    bool Append(uint8_t* block);
    // m_PopLock held. Moves what the producers queued into m_Taken (empty); false when
    // nothing was queued.
    bool TakeBatch();

    // Guarded by m_lock. The newer blocks, oldest first.
    ZRBlockRing m_blocks;
    // Written under m_lock; read without it where a momentary value is enough (an empty
    // queue is then answered without taking a lock, so a consumer that polls an empty queue
    // does not hold up its producers).
    std::atomic<uint32_t> m_dwInCount{0};

    // The consumers' side, apart from the producers' cache lines. Lock order: m_PopLock,
    // then m_lock.
    alignas(64) ZRCritSec m_PopLock;
    // Guarded by m_PopLock. The older blocks, oldest first.
    ZRBlockRing m_Taken;
    std::atomic<uint32_t> m_dwOutCount{0};
    // Keeps whatever follows the object off the consumers' line.
    alignas(64) uint8_t m_End = 0;
};
