#pragma once
// A locked FIFO queue of raw heap blocks (arrays of bytes, freed with delete[]). Ownership
// of a block passes with it. Any number of producer and consumer threads. The queue itself
// allocates nothing per block: its pointers sit in a ring that keeps its array while blocks
// come and go (Clear gives the array back).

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
    ZRCritSec m_lock;
    // Guarded by m_lock.
    ZRBlockRing m_blocks;
    // Written under m_lock; read without it where a momentary value is enough (an empty
    // queue is then answered without taking the lock, so a consumer that polls an empty
    // queue does not hold up its producers).
    std::atomic<uint32_t> m_dwCount{0};

private:
    bool Append(uint8_t* block);
};
