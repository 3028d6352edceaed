/*
 * Checks that a thread owner belongs to one thread at a time, and that the thread-check macros
 * abort on a thread other than the owner. An unclaimed owner goes to whichever thread asks first,
 * while an explicit Set moves it to the calling thread at any time. The first two tests read the
 * answers directly; the last one needs a process that dies, so it runs its claims and checks
 * inside death tests.
 */
#include "framework/runtime/ZROwnerCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Starts from true, so a false result must have come from the other thread. The join also orders
// its write before the return.
bool AskOnAnotherThread(PlatformThreadOwner& owner) {
    bool answer = true;
    std::thread([&] { answer = owner.IsCurrent(); }).join();
    return answer;
}

TEST(PlatformThreadOwner, FirstThreadToAskOwnsItAndANamedThreadTakesOver) {
    PlatformThreadOwner owner;
    EXPECT_TRUE(owner.IsCurrent());  // unclaimed: this thread takes it
    EXPECT_TRUE(owner.IsCurrent());
    EXPECT_FALSE(AskOnAnotherThread(owner));
    // A thread named later replaces the guess, also while the first caller still runs.
    bool namedSeesItself = false;
    std::thread([&] {
        owner.Set();
        namedSeesItself = owner.IsCurrent();
    }).join();
    EXPECT_TRUE(namedSeesItself);
    // The naming thread has already ended, yet asking here does not claim the owner back; that
    // takes another Set.
    EXPECT_FALSE(owner.IsCurrent());
    owner.Set();
    EXPECT_TRUE(owner.IsCurrent());
}

TEST(PlatformThreadOwner, ThreadsRacingForAnUnclaimedOwnerLeaveExactlyOneOwner) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 50; ++round) {
        PlatformThreadOwner owner;
        std::atomic<bool> go{false};
        std::atomic<int> owners{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                // Holding the threads at this gate until the last one is created makes their first
                // calls overlap.
                while (!go.load()) {
                    std::this_thread::yield();
                }
                // Asked twice: the winner keeps it, a loser never gets it on a second try.
                const bool first = owner.IsCurrent();
                const bool second = owner.IsCurrent();
                if (first && second) {
                    owners.fetch_add(1);
                } else if (first != second) {
                    // Eight consistent winners would add up to 8 at most, so a step of 100 keeps a
                    // changed answer from passing as the expected total of 1.
                    owners.fetch_add(100);
                }
            });
        }
        go = true;
        for (auto& t : threads) t.join();
        ASSERT_EQ(owners.load(), 1) << "round " << round;
    }
}

TEST(ZROwnerCheckDeathTest, ThreadChecksAbortOnEveryThreadButTheOwner) {
#if !ZR_OWNER_CHECKS
    GTEST_SKIP() << "owner checks are built into debug and sanitizer builds only";
#else
    // In this style the child process runs the test binary afresh up to the death statement
    // instead of continuing from a bare fork, which suits a statement that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void(ZROwnerThread&)> claim;  // on the test's thread
        std::function<void(ZROwnerThread&)> check;  // on the test's thread, then a worker's
        const char* failure;
    };
    const Case cases[] = {
        {"UI thread named at start", [](ZROwnerThread&) { PlatformUIThread().Set(); },
         [](ZROwnerThread&) { ZR_ASSERT_UI_THREAD(); }, "UI thread only"},
        {"UI thread taken by the first check", [](ZROwnerThread&) { ZR_ASSERT_UI_THREAD(); },
         [](ZROwnerThread&) { ZR_ASSERT_UI_THREAD(); }, "UI thread only"},
        {"owner thread named", [](ZROwnerThread& owner) { owner.Set(); },
         [](ZROwnerThread& owner) { ZR_ASSERT_OWNER_THREAD(owner); }, "owner thread only"},
        {"owner thread taken by the first check",
         [](ZROwnerThread& owner) { ZR_ASSERT_OWNER_THREAD(owner); },
         [](ZROwnerThread& owner) { ZR_ASSERT_OWNER_THREAD(owner); }, "owner thread only"},
    };
    // Each death statement runs in its own child, so a claim on the UI thread made in one case
    // does not carry over to the next.
    for (const Case& c : cases) {
        // The marker shows that the owner's own check passed before the worker's failed.
        EXPECT_DEATH(
            {
                ZROwnerThread owner;
                c.claim(owner);
                c.check(owner);
                std::fputs("owner passed\n", stderr);
                std::thread worker([&] { c.check(owner); });
                worker.join();
            },
            std::string("owner passed.*") + c.failure)
            << c.name;
    }
#endif
}

}  // namespace
