/*
 * Checks two first-in, first-out queues of heap blocks, first on one thread and then with
 * producers and consumers running together. ZRDataPool2 hands out plain arrays, which the caller
 * frees with delete[]; ZRDataPool hands out ZRDataBuffer objects, which know their length and are
 * freed with delete, and it keeps a byte total. A block belongs to the queue from a successful
 * push until Pop, while a peeked pointer stays the queue's. The threaded tests number or pattern
 * their blocks so that a lost, doubled or reordered one can be recognised.
 */
#include "framework/runtime/ZRDataPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/runtime/ZRDataPool2.h"

namespace {

struct PushCase {
    const char* name;
    // Signed, so a negative length must be refused before it is turned into a size, where -1 would
    // become huge.
    int32_t len;
    bool queued;
};

void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }

class Pool2Push : public ::testing::TestWithParam<PushCase> {};

TEST_P(Pool2Push, QueuesOnlyPositiveLengths) {
    const PushCase& c = GetParam();
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // One queue for each kind of push, so that each count shows the effect of a single call.
    ZRDataPool2 copy, prefixed;
    EXPECT_EQ(copy.PushCopy(data, c.len), c.queued);
    EXPECT_EQ(prefixed.PushWithLength(data, c.len), c.queued);
    EXPECT_EQ(copy.GetCount(), c.queued ? 1u : 0u);
    EXPECT_EQ(prefixed.GetCount(), c.queued ? 1u : 0u);
    if (c.queued) {
        uint8_t* b = prefixed.Pop();
        uint32_t n;
        // The block starts with the length in the machine's own byte order and the data follows at
        // offset 4: for length 5, bytes 4 to 8. The prefix does not count itself.
        memcpy(&n, b, 4);
        EXPECT_EQ(n, static_cast<uint32_t>(c.len));
        EXPECT_EQ(memcmp(b + 4, data, static_cast<size_t>(c.len)), 0);
        delete[] b;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, Pool2Push,
                         ::testing::Values(PushCase{"Zero", 0, false},
                                           PushCase{"Negative", -1, false},
                                           PushCase{"MinInt", INT32_MIN, false},
                                           PushCase{"One", 1, true},
                                           PushCase{"Five", 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZRDataPool2, EmptyQueueYieldsNullAndZero) {
    ZRDataPool2 q;
    EXPECT_EQ(q.Pop(), nullptr);
    EXPECT_EQ(q.PeekFront(), nullptr);
    EXPECT_EQ(q.PeekBack(), nullptr);
    EXPECT_EQ(q.GetCount(), 0u);
    // Pop reports an empty queue by null, so a queued null could not be told from the end.
    EXPECT_FALSE(q.PushOwned(nullptr));
    EXPECT_EQ(q.GetCount(), 0u);
}

TEST(ZRDataPool2, FifoWithPeekAndClear) {
    ZRDataPool2 q;
    for (uint8_t i = 1; i <= 3; ++i) {
        uint8_t* b = new uint8_t[1]{i};
        ASSERT_TRUE(q.PushOwned(b));
    }
    // Peeking neither removes the block nor passes it on, so nothing is freed here.
    EXPECT_EQ(q.PeekFront()[0], 1);
    EXPECT_EQ(q.PeekBack()[0], 3);
    uint8_t* b = q.Pop();
    EXPECT_EQ(b[0], 1);
    delete[] b;
    EXPECT_EQ(q.GetCount(), 2u);
    // Two blocks are still queued and Clear has to free them, since no pointer to them is kept
    // here.
    q.Clear();
    EXPECT_EQ(q.GetCount(), 0u);
    EXPECT_EQ(q.Pop(), nullptr);
    // Blocks left in a destroyed queue are freed (LeakSanitizer checks).
    q.PushCopy("abc", 3);
}

// Pushes and pops interleaved so that the queue wraps around its storage and grows while
// wrapped: the order, the count and both ends stay right throughout.
TEST(ZRDataPool2, OrderHoldsAcrossWrapAndGrowth) {
    ZRDataPool2 q;
    uint32_t pushed = 0;
    uint32_t popped = 0;
    // Each block carries its number in the whole run, so a block found at either end shows its
    // exact place in the order.
    auto push = [&](int n) {
        for (int i = 0; i < n; ++i, ++pushed) {
            uint8_t* b = new uint8_t[4];
            memcpy(b, &pushed, 4);
            ASSERT_TRUE(q.PushOwned(b));
            uint32_t back;
            memcpy(&back, q.PeekBack(), 4);
            // pushed advances only after the loop body, so it still is the number of the block
            // just added.
            ASSERT_EQ(back, pushed);
        }
    };
    auto pop = [&](int n) {
        for (int i = 0; i < n; ++i, ++popped) {
            uint32_t front;
            memcpy(&front, q.PeekFront(), 4);
            ASSERT_EQ(front, popped);
            uint8_t* b = q.Pop();
            ASSERT_NE(b, nullptr);
            uint32_t seq;
            memcpy(&seq, b, 4);
            delete[] b;
            ASSERT_EQ(seq, popped);
        }
    };
    // Each step pops when enough blocks are queued and pushes otherwise. The depth goes 50, 10,
    // 110, 20, 320, 315, 1315, 15, so each larger push comes after pops have moved the front away
    // from the start of the storage.
    for (int n : {50, 40, 100, 90, 300, 5, 1000, 1300}) {
        if (pushed - popped >= static_cast<uint32_t>(n)) {
            pop(n);
        } else {
            push(n);
        }
        ASSERT_EQ(q.GetCount(), pushed - popped);
    }
    pop(static_cast<int>(pushed - popped));
    EXPECT_EQ(q.Pop(), nullptr);
    EXPECT_EQ(q.PeekFront(), nullptr);
    // The emptied queue must take blocks again, and once more after Clear.
    push(3);
    q.Clear();
    EXPECT_EQ(q.GetCount(), 0u);
    push(2);  // freed by the destructor
}

TEST(ZRDataPool, TotalBytesFollowsPushesAndPops) {
    ZRDataPool q;
    uint8_t buf[30] = {};
    ASSERT_TRUE(q.PushCopy(buf, 10));
    ASSERT_TRUE(q.PushCopy(buf, 20));
    ASSERT_TRUE(q.PushCopy(buf, 30));
    EXPECT_EQ(q.GetTotalBytes(), 60u);
    ZRDataBuffer* first = q.Pop();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetLength(), 10u);
    // This frees the wrapper and its bytes together. The total had already dropped from 60 to 50
    // when Pop handed the buffer over.
    delete first;
    EXPECT_EQ(q.GetTotalBytes(), 50u);
    EXPECT_EQ(q.PeekFront()->GetLength(), 20u);
    EXPECT_EQ(q.PeekBack()->GetLength(), 30u);
}

TEST(ZRDataPool, ZeroLengthQueuesNothingAndLeavesBlockWithCaller) {
    ZRDataPool q;
    uint8_t* mine = new uint8_t[4];
    // A refused PushOwned in this queue does not take the block, so it is freed exactly once,
    // below.
    EXPECT_FALSE(q.PushOwned(mine, 0));
    EXPECT_FALSE(q.PushCopy(mine, 0));
    EXPECT_FALSE(q.PushOwned(nullptr, 4));
    EXPECT_EQ(q.GetCount(), 0u);
    delete[] mine;  // still ours
    EXPECT_EQ(q.Pop(), nullptr);
}

TEST(ZRDataPool, DestroyedQueueFreesItsBuffers) {
    {
        ZRDataPool2 raw;
        raw.PushCopy("xyz", 3);
        ZRDataPool q;
        q.PushOwned(new uint8_t[8], 8);
        q.PushCopy("12345", 5);
    }
    SUCCEED();  // LeakSanitizer reports any block left behind
}

// Several producers and consumers: every block is seen exactly once, and the blocks of one
// producer leave in the order it pushed them.
TEST(ZRDataPool2, ProducersConsumersSeeEachBlockOnceInProducerOrder) {
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr int kEach = 20000;
    ZRDataPool2 q;
    std::atomic<int> consumed{0};
    // One counter for each block of each producer: 0 afterwards means lost and 2 means delivered
    // twice.
    std::vector<std::vector<uint8_t>> seen(kProducers, std::vector<uint8_t>(kEach, 0));
    std::mutex orderLock;
    // Starts at -1 so that each producer's first block, number 0, counts as in order.
    std::vector<int> lastSeq(kProducers, -1);
    std::atomic<bool> outOfOrder{false};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                int32_t item[2] = {p, i};
                // A failed push is tried again, because the consumers run until all 80000 blocks
                // have been counted.
                while (!q.PushCopy(item, sizeof item)) {
                }
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&] {
            // An empty queue is no reason to stop, as producers may still be running. The shared
            // count ends the loop for all consumers, whichever of them took the last block.
            while (consumed.load() < kProducers * kEach) {
                // Pop and the order check happen under one lock, so that two consumers
                // cannot reorder what they took between popping and recording.
                std::lock_guard<std::mutex> lock(orderLock);
                uint8_t* b = q.Pop();
                // Leaving the loop body releases the lock, so another consumer can get in before
                // the next try.
                if (b == nullptr) continue;
                int32_t item[2];
                memcpy(item, b, sizeof item);
                delete[] b;
                seen[item[0]][item[1]]++;
                // Equality counts as a fault too, since it would mean the same block came twice in
                // a row.
                if (item[1] <= lastSeq[item[0]]) outOfOrder = true;
                lastSeq[item[0]] = item[1];
                ++consumed;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(outOfOrder.load());
    for (int p = 0; p < kProducers; ++p) {
        for (int i = 0; i < kEach; ++i) {
            ASSERT_EQ(seen[p][i], 1) << "producer " << p << " block " << i;
        }
    }
    EXPECT_EQ(q.GetCount(), 0u);
}

// One producer, one consumer, copies of sizes around the sizes that get spare blocks and
// past them, both kinds of copy: every block arrives whole and unchanged, so a block is
// never handed out twice or filled past its size (the sanitizer builds check the bounds).
TEST(ZRDataPool2, MixedSizesArriveIntactBetweenThreads) {
    constexpr int kEach = 30000;
    const int32_t sizes[] = {1, 7, 64, 511, 1000, 1024, 1025, 1500, 2040, 2048, 2049, 5000};
    constexpr int kSizes = sizeof sizes / sizeof sizes[0];
    // The pattern depends on block number and position, so a neighbouring block's bytes or shifted
    // ones do not match.
    auto fill = [](uint8_t* p, int32_t len, int seq) {
        for (int32_t k = 0; k < len; ++k) p[k] = static_cast<uint8_t>(seq * 31 + k);
    };
    ZRDataPool2 q;
    std::thread producer([&] {
        // The same buffer is refilled for each block, so a queue that kept the pointer instead of
        // copying would deliver changed data.
        std::vector<uint8_t> buf(5000);
        for (int i = 0; i < kEach; ++i) {
            const int32_t len = sizes[i % kSizes];
            fill(buf.data(), len, i);
            // The kind of copy changes after each run of twelve sizes. Block 15, for example, has
            // size 511 (15 % 12 = 3) and a prefix (15 / 12 = 1).
            const bool prefixed = (i / kSizes) % 2 == 1;
            while (!(prefixed ? q.PushWithLength(buf.data(), len) : q.PushCopy(buf.data(), len))) {
            }
        }
    });
    std::vector<uint8_t> expected(5000);
    int bad = -1;
    // The header has no increment because an empty Pop must retry the same number. Size and kind
    // are worked out from i alone, which relies on blocks arriving in push order.
    for (int i = 0; i < kEach && bad < 0;) {
        uint8_t* b = q.Pop();
        if (b == nullptr) continue;
        const int32_t len = sizes[i % kSizes];
        const uint8_t* bytes = b;
        if ((i / kSizes) % 2 == 1) {
            uint32_t n;
            memcpy(&n, b, 4);
            if (n != static_cast<uint32_t>(len)) bad = i;
            bytes = b + 4;
        }
        fill(expected.data(), len, i);
        if (memcmp(bytes, expected.data(), static_cast<size_t>(len)) != 0) bad = i;
        delete[] b;
        ++i;
    }
    producer.join();
    EXPECT_EQ(bad, -1) << "block " << bad << " changed on its way";
    // After a mismatch the loop stops early while the producer goes on, so blocks may remain.
    // Clearing after the join catches them all.
    q.Clear();
    EXPECT_EQ(q.GetCount(), 0u);
}

TEST(ZRDataPool, ConcurrentPushPopKeepsTotalsConsistent) {
    ZRDataPool q;
    constexpr int kEach = 20000;
    std::atomic<uint64_t> poppedBytes{0};
    std::atomic<bool> done{false};
    std::thread producer([&] {
        uint8_t buf[7] = {};
        for (int i = 0; i < kEach; ++i) q.PushCopy(buf, 1 + i % 7);
        // Set only after the last push, so a consumer that sees it true knows that no more blocks
        // will come.
        done = true;
    });
    std::thread consumer([&] {
        for (;;) {
            ZRDataBuffer* b = q.Pop();
            if (b == nullptr) {
                // A null Pop alone is not the end, since a push may have followed it. done is read
                // first: once it is true the count can only fall, and zero then means that
                // everything was taken.
                if (done && q.GetCount() == 0) break;
                continue;
            }
            poppedBytes += b->GetLength();
            delete b;
        }
    });
    producer.join();
    consumer.join();
    uint64_t expected = 0;
    // Lengths run from 1 to 7 over and over: 2857 full rounds of 28 bytes and one last block of 1
    // make 79997.
    for (int i = 0; i < kEach; ++i) expected += 1 + i % 7;
    EXPECT_EQ(poppedBytes.load(), expected);
    // Pushes add to the total and pops subtract from it on different threads; a lost update would
    // leave it off zero.
    EXPECT_EQ(q.GetTotalBytes(), 0u);
}

}  // namespace
