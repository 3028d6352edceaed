#pragma once
// A locked FIFO queue of raw heap blocks (arrays of bytes, freed with delete[]). Ownership
// of a block passes with it. Any number of producer and consumer threads. Besides the
// blocks (and their spares, below) the queue allocates nothing per block: its pointers sit
// in rings that keep their arrays while blocks come and go (Clear gives them back).
//
// Producers and consumers have a lock and a ring each, on cache lines of their own: a push
// appends to the producers' ring; a pop takes from the consumers' ring and, when that is
// empty, swaps the two rings in one short hold of the producers' lock, so that it takes a
// whole batch of blocks at once. The order is that of the pushes. Both locks are
// ZRShortLocks: every hold is a few pointer moves (and a push's copy), so a thread that finds
// one taken spins instead of sleeping.
//
// A copy's block is freed by whoever pops it, usually another thread than the one that
// allocated it, and glibc serves such a free from the allocating thread's arena under that
// arena's lock, which the producer's next allocation wants too. So a pop of a copy up to
// kSpareBytes allocates a spare block of the same size in the consumer's thread (after the
// caller's last free, that is the block its thread cache just took back), and the spares go
// over to the producers every kHandOver pops and with each batch: a steady stream of copies then allocates and
// frees all its blocks in the consumer's thread, and a push takes a spare instead of
// allocating. A spare is used for a copy that needs no more than its size and at least half
// of it; one that does not fit is freed.

#include <atomic>
#include <cstdint>

#include "framework/runtime/ZRBlockRing.h"
#include "framework/runtime/ZRCritSec.h"

class ZRDataPool2 {
public:
    // Copies up to this size (with the length prefix of PushWithLength) get spares.
    static constexpr uint32_t kSpareBytes = 2048;
    // The most spares on each side (the producers' and the consumers'), so an idle queue
    // holds at most twice this many.
    static constexpr uint32_t kMaxSpares = 256;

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
    // For deriving classes that keep their own queue and guard it with this; the queue of
    // this class does not take it.
    ZRCritSec m_lock;

private:
    // bytes: the size of the allocation, 0 where unknown (the caller's block).
    bool Append(uint8_t* block, uint32_t bytes);
    // Queues a copy of len bytes at offset, in a block of bytes (>= offset + len); with
    // offset 4 the first four bytes hold len.
    bool PushBlock(const void* data, uint32_t len, uint32_t offset, uint32_t bytes);
    // m_PopLock held. Moves what the producers queued into m_Taken (empty), and the spares
    // allocated since into m_Spares; false when nothing was queued.
    bool TakeBatch();
    // m_PopLock held. A spare of bytes for the producers, where one is due.
    void Refill(uint32_t bytes);
    // m_PopLock and m_PushLock held. Moves spares from m_Refill to m_Spares.
    void HandOver();

    static constexpr uint32_t kHandOver = 32;

    // The producers' side, on cache lines of its own.
    alignas(64) ZRShortLock m_PushLock;
    // Guarded by m_PushLock. The newer blocks, oldest first.
    ZRBlockRing m_blocks;
    // Guarded by m_PushLock. Blocks the consumers allocated for the next copies, newest last.
    ZRBlockRing m_Spares;
    // Written under m_PushLock; read without it where a momentary value is enough (an empty
    // queue is then answered without taking a lock, so a consumer that polls an empty queue
    // does not hold up its producers).
    std::atomic<uint32_t> m_dwInCount{0};

    // The consumers' side, apart from the producers' cache lines. Lock order: m_PopLock,
    // then m_PushLock.
    alignas(64) ZRShortLock m_PopLock;
    // Guarded by m_PopLock. The older blocks, oldest first.
    ZRBlockRing m_Taken;
    // Guarded by m_PopLock. Spares allocated since the last batch was taken.
    ZRBlockRing m_Refill;
    std::atomic<uint32_t> m_dwOutCount{0};
    // Keeps whatever follows the object off the consumers' line.
    alignas(64) uint8_t m_End = 0;
};
