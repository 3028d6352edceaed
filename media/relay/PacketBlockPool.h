#pragma once
// Spare packet blocks of the jitter buffer, so that a steady stream is queued without an
// allocation per packet. Blocks are new[] arrays in power-of-two sizes from 256 bytes up to
// the largest packet; a block taken for a packet is the smallest free one that holds it, so
// the pool follows the stream's own packet sizes. At most kPerClass blocks of each size and
// kMaxBytes in all are kept; the rest are freed when they come back.
//
// Threads: not locked; the owner calls it under its own lock.

#include <cstddef>
#include <cstdint>
#include <vector>

class PacketBlockPool {
public:
    static constexpr uint32_t kMinBlock = 256;
    static constexpr size_t kPerClass = 16;
    static constexpr size_t kMaxBytes = 8u << 20;

    PacketBlockPool() = default;
    // Frees every block kept.
    ~PacketBlockPool();
    PacketBlockPool(const PacketBlockPool&) = delete;
    PacketBlockPool& operator=(const PacketBlockPool&) = delete;

    // A block of at least size bytes (new[]; delete[] frees it too) and its capacity; null
    // when memory is short.
    uint8_t* Take(uint32_t size, uint32_t* capacity);
    // Keeps block (new[], capacity bytes as Take gave it) for a later Take, or frees it.
    void Give(uint8_t* block, uint32_t capacity);
    // Bytes kept in spare blocks.
    size_t GetKeptBytes() const { return m_kept; }

private:
    // The class of a capacity: 0 for 256 bytes, 1 for 512, ...
    static size_t ClassOf(uint32_t capacity);

    std::vector<std::vector<uint8_t*>> m_free;  // by class; owned blocks
    size_t m_kept = 0;
};
