// The jitter buffer's packet blocks: a steady stream is queued and delivered without an
// allocation per packet, recycled blocks carry each packet whole, and the pool keeps its
// bounds. Its own executable: it replaces the global allocation functions to count them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "media/relay/PacketBlockPool.h"
#include "media/relay/ReceiveBufferManager.h"
#include "peers/RelayWire.h"

namespace {
thread_local bool t_counting = false;
thread_local size_t t_allocations = 0;

void* Allocate(size_t n) {
    if (t_counting) ++t_allocations;
    return std::malloc(n == 0 ? 1 : n);
}
}  // namespace

void* operator new(size_t n) {
    void* p = Allocate(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n) {
    void* p = Allocate(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr uint8_t kAudio = 20;
constexpr uint8_t kVideo = 106;

// A stream of 25 video frames a second (a 30000-byte key frame every 25, 1500 to 3000 bytes
// otherwise) and 50 audio frames of 160 bytes, in arrival order, each payload filled with
// its own index.
std::vector<std::vector<uint8_t>> Stream(size_t count) {
    std::vector<std::vector<uint8_t>> packets;
    uint16_t aseq = 1, vseq = 1;
    for (size_t i = 0; packets.size() < count; ++i) {
        const uint32_t ts = 1000 + static_cast<uint32_t>(i) * 20;
        const uint8_t fill = static_cast<uint8_t>(packets.size());
        packets.push_back(relaywire::Packet(kAudio, 6, aseq++, ts, std::vector<uint8_t>(160, fill)));
        if (i % 2 == 0) {
            const bool key = (vseq - 1) % 25 == 0;
            const size_t bytes = key ? 30000 : 1500 + (i * 37) % 1500;
            const uint8_t vfill = static_cast<uint8_t>(packets.size());
            packets.push_back(relaywire::Packet(kVideo, static_cast<uint8_t>(key ? 7 : 6), vseq++,
                                                ts, std::vector<uint8_t>(bytes, vfill)));
        }
    }
    return packets;
}

struct Feed {
    size_t delivered = 0;
    bool intact = true;
    // Every n-th packet is pushed as the caller's own block, every n-th delivered one freed
    // by the caller instead of given back (0: never).
    size_t ownEvery = 0;
    size_t freeEvery = 0;

    // Pushes packets [from, to) and pops what is due after each push, checking every
    // delivered packet against the one pushed (they come in order).
    void Run(ReceiveBufferManager& buffer, const std::vector<std::vector<uint8_t>>& packets,
             size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const std::vector<uint8_t>& p = packets[i];
            const uint32_t size = static_cast<uint32_t>(p.size());
            if (ownEvery != 0 && i % ownEvery == 0) {
                uint8_t* own = new uint8_t[p.size()];
                memcpy(own, p.data(), p.size());
                EXPECT_TRUE(buffer.PushPacket(own, size));
            } else {
                EXPECT_TRUE(buffer.PushPacketCopy(0, p.data(), size));
            }
            uint8_t type = 0, key = 0, rate = 0;
            uint8_t* packet = nullptr;
            uint32_t length = 0, ts = 0, span = 0;
            while (buffer.PopPacket(&type, &packet, &length, &key, &rate, &ts, &span)) {
                const std::vector<uint8_t>& want = packets[delivered++];
                intact = intact && length + relaywire::kHeaderSize == want.size() &&
                         memcmp(packet, want.data(), want.size()) == 0;
                if (freeEvery != 0 && delivered % freeEvery == 0) {
                    delete[] packet;
                } else {
                    buffer.RecyclePacket(packet);
                }
            }
        }
    }
};

TEST(ReceiveBufferPool, SteadyStreamIsQueuedAndDeliveredWithoutAllocatingPerPacket) {
    const std::vector<std::vector<uint8_t>> packets = Stream(3000);
    ReceiveBufferManager buffer;
    buffer.SetDelay(100);
    Feed feed;
    // Warm-up: the queue reaches its depth and the pool its blocks.
    feed.Run(buffer, packets, 0, 1000);
    t_allocations = 0;
    t_counting = true;
    feed.Run(buffer, packets, 1000, packets.size());
    t_counting = false;
    EXPECT_EQ(t_allocations, 0u) << "allocations over 2000 packets";
    EXPECT_GT(feed.delivered, 2800u);
    EXPECT_TRUE(feed.intact) << "a recycled block lost or mixed a packet's bytes";
}

TEST(ReceiveBufferPool, PacketsThePopperFreesItselfAndOwnPushesMixWithRecycledOnes) {
    // A caller that frees some popped packets itself, and packets pushed as the caller's own
    // blocks, never make the pool hand out a block smaller than its packet (ASan would see
    // the copy run past it) nor one still in use.
    const std::vector<std::vector<uint8_t>> packets = Stream(600);
    ReceiveBufferManager buffer;
    buffer.SetDelay(0);
    Feed feed;
    feed.ownEvery = 3;
    feed.freeEvery = 4;
    feed.Run(buffer, packets, 0, packets.size());
    EXPECT_EQ(feed.delivered, packets.size());
    EXPECT_TRUE(feed.intact);
}

TEST(PacketBlockPool, BlocksHoldTheirSizeAndThePoolKeepsItsBounds) {
    PacketBlockPool pool;
    const struct {
        uint32_t size, capacity;
    } cases[] = {{13, 256}, {256, 256}, {257, 512}, {30012, 32768}, {0x100000 + 12, 0x200000}};
    for (const auto& c : cases) {
        uint32_t cap = 0;
        uint8_t* b = pool.Take(c.size, &cap);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(cap, c.capacity) << c.size;
        memset(b, 0xAB, c.size);
        pool.Give(b, cap);
        // The same block comes back for the same size.
        uint32_t again = 0;
        EXPECT_EQ(pool.Take(c.size, &again), b);
        EXPECT_EQ(again, cap);
        pool.Give(b, again);
    }
    // A block the pool did not size is freed, not kept.
    const size_t kept = pool.GetKeptBytes();
    pool.Give(new uint8_t[1000], 1000);
    EXPECT_EQ(pool.GetKeptBytes(), kept);
    // Per size and in all, the pool keeps no more than its bounds.
    std::vector<std::pair<uint8_t*, uint32_t>> taken;
    for (int i = 0; i < 40; ++i) {
        uint32_t cap = 0;
        taken.emplace_back(pool.Take(0x100000, &cap), cap);
    }
    for (auto& t : taken) pool.Give(t.first, t.second);
    EXPECT_LE(pool.GetKeptBytes(), PacketBlockPool::kMaxBytes);
}

}  // namespace
