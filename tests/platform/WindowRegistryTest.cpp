/*
 * Tests posting and sending to window handles, with message-only windows whose handler is a
 * lambda. Posted messages wait in a queue until the thread that owns the window pumps it, so the
 * tests post first, pump next and check what the handler recorded last. A send from another thread
 * blocks until the owner answers it or the window is destroyed.
 */
#include "platform/WindowRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/MessageOnlyWindow.h"
#include "platform/Messages.h"
#include "platform/Tick.h"

namespace {

struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

TEST(WindowRegistry, PostKeepsOrderPerTarget) {
    std::vector<Received> got;
    MessageOnlyWindow w([&](UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        got.push_back({m, wp, lp});
        return 0;
    });
    const HWND h = w.GetSafeHwnd();
    ASSERT_NE(h, 0u);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(PostMessage(h, WM_USER + 2, static_cast<WPARAM>(i), -i));
    }
    EXPECT_EQ(w.PumpMessages(), 100);
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(got[i].msg, WM_USER + 2);
        EXPECT_EQ(got[i].wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(got[i].lParam, -i);
    }
}

TEST(WindowRegistry, DeadHandlesRefusePostsAndDropQueued) {
    int handled = 0;
    auto w = std::make_unique<MessageOnlyWindow>([&](UINT, WPARAM, LPARAM) -> LRESULT {
        ++handled;
        return 0;
    });
    const HWND h = w->GetSafeHwnd();
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(PostMessage(h, WM_USER, 0, 0));
    w->Destroy();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    // A handler may return 0 as well, so this result alone does not prove that none ran; the
    // handled counter settles it.
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    EXPECT_EQ(w->PumpMessages(), 0);
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(0xDEADBEEF, WM_USER, 0, 0));
}

TEST(WindowRegistry, HandlesAreNotReused) {
    HWND first;
    {
        MessageOnlyWindow a([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        first = a.GetSafeHwnd();
    }
    MessageOnlyWindow b([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_NE(b.GetSafeHwnd(), first);
    EXPECT_FALSE(PostMessage(first, WM_USER, 0, 0));
}

TEST(WindowRegistry, CrossThreadPostsArriveOnOwnerThreadInProducerOrder) {
    const std::thread::id owner = std::this_thread::get_id();
    constexpr int kProducers = 4;
    constexpr int kEach = 2000;
    // next[p] is the number expected from producer p. Order is checked per producer because the
    // threads may interleave freely. After 0 and 1 the entry is 2, so a 3 arriving then clears
    // ordered for good.
    std::vector<int> next(kProducers, 0);
    bool allOnOwner = true;
    bool ordered = true;
    int total = 0;
    MessageOnlyWindow w([&](UINT, WPARAM wp, LPARAM lp) -> LRESULT {
        allOnOwner = allOnOwner && std::this_thread::get_id() == owner;
        const int producer = static_cast<int>(wp);
        ordered = ordered && next[producer] == lp;
        next[producer] = static_cast<int>(lp) + 1;
        ++total;
        return 0;
    });
    const HWND h = w.GetSafeHwnd();
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([h, p] {
            for (int i = 0; i < kEach; ++i) {
                PostMessage(h, WM_USER, static_cast<WPARAM>(p), i);
            }
        });
    }
    const DWORD start = GetTickCount();
    // Unsigned subtraction gives the right elapsed time even if the tick count wraps, and the 20
    // second limit turns a lost message into a failure instead of a hang.
    while (total < kProducers * kEach && GetTickCount() - start < 20000) {
        w.WaitAndPump(50);
    }
    for (auto& t : producers) t.join();
    // With the producers joined no more posts can come, so this pump takes whatever the timed loop
    // left.
    w.PumpMessages();
    EXPECT_EQ(total, kProducers * kEach);
    EXPECT_TRUE(allOnOwner);
    EXPECT_TRUE(ordered);
}

TEST(WindowRegistry, SendFromWorkerRunsOnOwnerAndReturnsResult) {
    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<bool> onOwner{false};
    MessageOnlyWindow w([&](UINT m, WPARAM wp, LPARAM) -> LRESULT {
        onOwner = std::this_thread::get_id() == owner;
        return static_cast<LRESULT>(m + wp);
    });
    const HWND h = w.GetSafeHwnd();
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] { result = SendMessage(h, WM_USER, 5, 0); });
    const DWORD start = GetTickCount();
    // The worker stays blocked in SendMessage until this thread pumps. -1 can stand for no answer
    // yet because the handler returns WM_USER + 5.
    while (result.load() == -1 && GetTickCount() - start < 10000) {
        w.WaitAndPump(20);
    }
    worker.join();
    EXPECT_EQ(result.load(), static_cast<LRESULT>(WM_USER + 5));
    EXPECT_TRUE(onOwner.load());
    // On the owner thread itself SendMessage calls the handler directly.
    EXPECT_EQ(SendMessage(h, 7, 1, 0), 8);
}

TEST(WindowRegistry, SendWaitingOnDestroyedTargetReturnsZero) {
    auto w = std::make_unique<MessageOnlyWindow>([](UINT, WPARAM, LPARAM) -> LRESULT {
        return 42;
    });
    const HWND h = w->GetSafeHwnd();
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] { result = SendMessage(h, WM_USER, 0, 0); });
    while (w->GetQueuedCount() == 0) SleepMs(1);
    // The loop above has seen the send in the queue, so the window dies under a sender that is
    // already waiting. A result of 0 rather than 42 shows the handler did not answer it.
    w.reset();
    worker.join();
    EXPECT_EQ(result.load(), 0);
}

}  // namespace
