// The queues under failing and counted allocations. This program replaces the global
// allocation functions with ones that can fail a chosen allocation of the calling thread
// and notice when one watched pointer is freed; they behave normally while nothing is armed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/runtime/ZRDataPool.h"
#include "framework/runtime/ZRDataPool2.h"

namespace {
thread_local bool t_armed = false;
thread_local long t_allocs = 0;    // allocations counted while armed
thread_local long t_failAt = 0;    // the counted allocation that fails (from 1); 0: none
thread_local const void* t_watched = nullptr;
thread_local bool t_watchedFreed = false;

void* Allocate(size_t n) {
    if (t_armed && ++t_allocs == t_failAt) {
        throw std::bad_alloc();
    }
    void* p = malloc(n != 0 ? n : 1);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void Free(void* p) noexcept {
    if (p != nullptr && p == t_watched) {
        t_watchedFreed = true;
    }
    free(p);
}
}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }

namespace {

// Counts (and optionally fails) the allocations of the calling thread for its scope.
class AllocWatch {
public:
    explicit AllocWatch(long failAt = 0, const void* watched = nullptr) {
        t_allocs = 0;
        t_failAt = failAt;
        t_watched = watched;
        t_watchedFreed = false;
        t_armed = true;
    }
    ~AllocWatch() { Stop(); }
    void Stop() {
        t_armed = false;
        t_failAt = 0;
    }
    long Count() const { return t_allocs; }
    bool WatchedFreed() const { return t_watchedFreed; }
};

struct OwnedFailCase {
    const char* name;
    long failAt;  // which allocation of the push fails
};
void PrintTo(const OwnedFailCase& c, std::ostream* os) { *os << c.name; }

class PoolPushOwnedFails : public ::testing::TestWithParam<OwnedFailCase> {};

// Whichever allocation fails, a false leaves the block with the caller: not freed, not
// queued, and still usable by the caller.
TEST_P(PoolPushOwnedFails, CallerKeepsTheBlock) {
    const OwnedFailCase& c = GetParam();
    ZRDataPool q;
    uint8_t* block = new uint8_t[16];
    bool pushed;
    bool freed;
    {
        AllocWatch watch(c.failAt, block);
        pushed = q.PushOwned(block, 16);
        freed = watch.WatchedFreed();
    }
    EXPECT_FALSE(pushed) << c.name;
    EXPECT_FALSE(freed) << c.name;
    EXPECT_EQ(q.GetCount(), 0u);
    EXPECT_EQ(q.GetTotalBytes(), 0u);
    EXPECT_EQ(q.Pop(), nullptr);
    block[15] = 1;  // still the caller's
    delete[] block;
    // The queue still works afterwards.
    EXPECT_TRUE(q.PushOwned(new uint8_t[4], 4));
    EXPECT_EQ(q.GetTotalBytes(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Allocations, PoolPushOwnedFails,
                         ::testing::Values(OwnedFailCase{"Wrapper", 1},
                                           OwnedFailCase{"ListEntry", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// PushCopy's own copy, wrapper or list entry failing: nothing queued and nothing left
// behind (LeakSanitizer checks the sanitizer builds).
TEST(ZRDataPool, PushCopyFailingAnyAllocationQueuesNothing) {
    for (long failAt : {1L, 2L, 3L}) {
        ZRDataPool q;
        const uint8_t data[5] = {1, 2, 3, 4, 5};
        bool pushed;
        {
            AllocWatch watch(failAt);
            pushed = q.PushCopy(data, sizeof data);
        }
        EXPECT_FALSE(pushed) << "allocation " << failAt;
        EXPECT_EQ(q.GetCount(), 0u) << "allocation " << failAt;
        EXPECT_EQ(q.GetTotalBytes(), 0u) << "allocation " << failAt;
    }
}

// Once the queue has been as deep as it gets, moving blocks through it allocates nothing
// but the blocks themselves.
TEST(ZRDataPool2, PushesAllocateNothingBeyondTheBlock) {
    constexpr int kDepth = 300;
    ZRDataPool2 q;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kDepth; ++i) ASSERT_TRUE(q.PushCopy("x", 1));
        for (int i = 0; i < kDepth; ++i) delete[] q.Pop();
    }
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < kDepth; ++i) blocks.push_back(new uint8_t[8]);
    long owned;
    long copies;
    {
        AllocWatch watch;
        for (int round = 0; round < 3; ++round) {
            for (uint8_t* b : blocks) ASSERT_TRUE(q.PushOwned(b));
            for (uint8_t*& b : blocks) b = q.Pop();
        }
        owned = watch.Count();
        for (int i = 0; i < kDepth / 2; ++i) {
            ASSERT_TRUE(q.PushCopy("abc", 3));
            ASSERT_TRUE(q.PushWithLength("abc", 3));
        }
        copies = watch.Count() - owned;
    }
    EXPECT_EQ(owned, 0);
    EXPECT_EQ(copies, kDepth);  // one block each
    for (uint8_t* b : blocks) delete[] b;
    EXPECT_EQ(q.GetCount(), static_cast<uint32_t>(kDepth));
}

// Copies pushed and popped in rounds: once the first rounds have passed (and the queue's
// arrays have grown), the producer's pushes allocate nothing (they fill blocks the
// consumer's pops allocated) and a pop allocates at most one block; every block still holds its own copy, so a block is never
// queued twice.
TEST(ZRDataPool2, SteadyCopiesAreAllocatedByTheConsumer) {
    constexpr int kRound = 100;
    constexpr int kLen = 1024;
    ZRDataPool2 q;
    std::vector<uint8_t> data(kLen);
    for (int round = 0; round < 6; ++round) {
        long pushAllocs;
        long popAllocs;
        {
            AllocWatch watch;
            for (int i = 0; i < kRound; ++i) {
                memset(data.data(), round * kRound + i, kLen);
                ASSERT_TRUE(q.PushCopy(data.data(), kLen));
            }
            pushAllocs = watch.Count();
        }
        {
            AllocWatch watch;
            for (int i = 0; i < kRound; ++i) {
                uint8_t* b = q.Pop();
                ASSERT_NE(b, nullptr);
                const uint8_t want = static_cast<uint8_t>(round * kRound + i);
                EXPECT_TRUE(b[0] == want && b[kLen - 1] == want) << round << "/" << i;
                delete[] b;
            }
            popAllocs = watch.Count();
        }
        if (round >= 2) {
            EXPECT_EQ(pushAllocs, 0) << "round " << round;
            EXPECT_LE(popAllocs, kRound) << "round " << round;
        }
    }
}

struct SpareFitCase {
    const char* name;
    bool prefixed;  // PushWithLength (4-byte length first, 8 bytes more) or PushCopy
    int32_t len;
    bool allocates;
};
void PrintTo(const SpareFitCase& c, std::ostream* os) { *os << c.name; }

class Pool2SpareFit : public ::testing::TestWithParam<SpareFitCase> {};

// With spares of 1024 bytes waiting, a copy takes one only when it needs no more than its
// size and at least half of it; the copy arrives whole either way (the sanitizer builds
// catch a copy written past a spare too small for it).
TEST_P(Pool2SpareFit, UsesASpareOnlyWhenItFits) {
    const SpareFitCase& c = GetParam();
    ZRDataPool2 q;
    std::vector<uint8_t> data(4096, 0x3C);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(q.PushCopy(data.data(), 1024));
        for (int i = 0; i < 40; ++i) delete[] q.Pop();
    }
    for (int32_t k = 0; k < c.len; ++k) data[k] = static_cast<uint8_t>(k * 7);
    long allocs;
    {
        AllocWatch watch;
        ASSERT_TRUE(c.prefixed ? q.PushWithLength(data.data(), c.len)
                               : q.PushCopy(data.data(), c.len));
        allocs = watch.Count();
    }
    EXPECT_EQ(allocs, c.allocates ? 1 : 0);
    uint8_t* b = q.Pop();
    ASSERT_NE(b, nullptr);
    const uint8_t* bytes = b;
    if (c.prefixed) {
        uint32_t n;
        memcpy(&n, b, 4);
        EXPECT_EQ(n, static_cast<uint32_t>(c.len));
        bytes = b + 4;
    }
    EXPECT_EQ(memcmp(bytes, data.data(), static_cast<size_t>(c.len)), 0);
    delete[] b;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Pool2SpareFit,
    ::testing::Values(SpareFitCase{"Same", false, 1024, false},
                      SpareFitCase{"Half", false, 512, false},
                      SpareFitCase{"UnderHalf", false, 511, true},
                      SpareFitCase{"OneOver", false, 1025, true},
                      SpareFitCase{"Twice", false, 2048, true},
                      SpareFitCase{"PrefixedFits", true, 1016, false},
                      SpareFitCase{"PrefixedOneOver", true, 1017, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A deep queue drained: the pops allocate spares up to the bound only (and the arrays that
// hold them), so an idle queue holds no more than that after a burst.
TEST(ZRDataPool2, DrainedBurstKeepsBoundedSpares) {
    constexpr int kBurst = 3000;
    ZRDataPool2 q;
    for (int i = 0; i < kBurst; ++i) ASSERT_TRUE(q.PushCopy("0123456789abcdef", 16));
    long allocs;
    {
        AllocWatch watch;
        for (int i = 0; i < kBurst; ++i) delete[] q.Pop();
        allocs = watch.Count();
    }
    EXPECT_LE(allocs, 2L * ZRDataPool2::kMaxSpares + 8);
    EXPECT_EQ(q.GetCount(), 0u);
}

// A pop whose spare cannot be allocated (the block or the array that holds spares) still
// hands over its block whole, and leaves nothing behind.
TEST(ZRDataPool2, PopGivesItsBlockWhenTheSpareFails) {
    for (long failAt : {1L, 2L}) {
        ZRDataPool2 q;
        ASSERT_TRUE(q.PushCopy("spare", 5));
        ASSERT_TRUE(q.PushCopy("later", 5));
        uint8_t* b;
        {
            AllocWatch watch(failAt);
            b = q.Pop();
        }
        ASSERT_NE(b, nullptr) << "allocation " << failAt;
        EXPECT_EQ(memcmp(b, "spare", 5), 0) << "allocation " << failAt;
        delete[] b;
        b = q.Pop();
        ASSERT_NE(b, nullptr) << "allocation " << failAt;
        EXPECT_EQ(memcmp(b, "later", 5), 0) << "allocation " << failAt;
        delete[] b;
        EXPECT_EQ(q.GetCount(), 0u);
    }
}

// The queue's own array failing to grow: the push reports false, nothing is queued or
// lost, and what was queued before stays in order.
TEST(ZRDataPool2, FailedGrowthQueuesNothingAndKeepsTheQueue) {
    ZRDataPool2 q;
    for (uint8_t i = 0; i < 64; ++i) ASSERT_TRUE(q.PushOwned(new uint8_t[1]{i}));
    // The 65th pointer needs a larger array. The block passed to the queue is the queue's
    // from then on, also when the push fails (the sanitizer builds check that it is freed).
    uint8_t* extra = new uint8_t[1]{64};
    bool pushed;
    {
        AllocWatch watch(1);
        pushed = q.PushOwned(extra);
    }
    EXPECT_FALSE(pushed);
    EXPECT_EQ(q.GetCount(), 64u);
    for (uint8_t i = 0; i < 64; ++i) {
        uint8_t* b = q.Pop();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b[0], i);
        delete[] b;
    }
    EXPECT_TRUE(q.PushCopy("z", 1));
    EXPECT_EQ(q.GetCount(), 1u);
}

}  // namespace
