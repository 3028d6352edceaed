#include "framework/runtime/ZRThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "framework/runtime/ZRThreadManager.h"
#include "platform/Tick.h"

namespace {

// A thread whose body is a function of the test.
class FnThread : public ZRThread {
public:
    explicit FnThread(std::function<void(FnThread*)> body) : m_body(std::move(body)) {}
    ~FnThread() override = default;
    std::atomic<bool> quit{false};
    std::atomic<int> runs{0};
    // Set as the last step of Run.
    std::atomic<bool> ended{false};

protected:
    void Run() override {
        ++runs;
        m_body(this);
        ended = true;
    }

private:
    std::function<void(FnThread*)> m_body;
};

DWORD TimeStop(ZRThread& t) {
    const DWORD start = GetTickCount();
    t.Stop();
    return GetTickCount() - start;
}

struct LifecycleCase {
    const char* name;
    bool start;
    std::function<void(FnThread*)> body;
    DWORD settleMs;  // time given to the body before Stop
    DWORD minStopMs;
    DWORD maxStopMs;
    bool runningAtStop;     // IsRunning just before the owner's Stop
    bool tellQuit = false;  // raise the body's own flag before Stop, as owners do
};
void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.name; }

class ThreadLifecycle : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(ThreadLifecycle, StopReturnsOnlyAfterRunEnded) {
    const LifecycleCase& c = GetParam();
    // On the heap, deleted right after Stop as owners do: a body still running would touch
    // freed memory.
    auto t = std::make_unique<FnThread>(c.body);
    if (c.start) {
        ASSERT_TRUE(t->Start());
    }
    SleepMs(c.settleMs);
    EXPECT_EQ(t->IsRunning(), c.runningAtStop) << c.name;
    if (c.tellQuit) {
        t->quit = true;
    }
    const DWORD took = TimeStop(*t);
    EXPECT_GE(took, c.minStopMs) << c.name;
    EXPECT_LE(took, c.maxStopMs) << c.name;
    EXPECT_EQ(t->ended.load(), c.start) << c.name;
    EXPECT_FALSE(t->IsRunning()) << c.name;
    // A second Stop does nothing.
    EXPECT_LT(TimeStop(*t), 1000u) << c.name;
    t.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadLifecycle,
    ::testing::Values(
        LifecycleCase{"NeverStarted", false, [](FnThread*) {}, 0, 0, 100, false},
        LifecycleCase{"RunReturnsAtOnce", true, [](FnThread*) {}, 50, 0, 100, false},
        LifecycleCase{"RunPollsItsFlag", true,
                      [](FnThread* t) {
                          while (!t->quit) SleepMs(1);
                      },
                      20, 0, 100, true, true},
        // The body ignores its flag and ends by itself after 3.5 s: Stop waits the 3 s exit
        // wait and then joins.
        LifecycleCase{"RunIgnoresItsFlag", true, [](FnThread*) { SleepMs(3500); }, 0, 3300,
                      6000, true},
        // The body stops itself (its handle is released) and keeps working: it still runs
        // until it returns, and the owner's Stop waits for that.
        LifecycleCase{"StopsItselfThenKeepsRunning", true,
                      [](FnThread* t) {
                          t->Stop();
                          SleepMs(300);
                      },
                      50, 0, 3000, true},
        // The same past the exit wait: after the 3 s the owner still waits for the end.
        LifecycleCase{"StopsItselfThenOutlastsTheExitWait", true,
                      [](FnThread* t) {
                          t->Stop();
                          SleepMs(3500);
                      },
                      50, 3300, 6000, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZRThread, PollingBodyEndsWhenToldThenStopJoinsPromptly) {
    FnThread t([](FnThread* self) {
        while (!self->quit) SleepMs(1);
    });
    ASSERT_TRUE(t.Start());
    EXPECT_TRUE(t.IsRunning());
    t.quit = true;
    EXPECT_LT(TimeStop(t), 1000u);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_TRUE(t.IsThreadStopped());
}

// A Start while a finished body's handle is still held must not reset the exit event: the
// Stop that follows would wait the full 3 s for an event nobody sets.
TEST(ZRThread, RestartAfterBodyReturnedDoesNotDelayStop) {
    FnThread t([](FnThread*) {});
    ASSERT_TRUE(t.Start());
    SleepMs(50);
    ASSERT_TRUE(t.Start());  // handle still held: no second thread
    EXPECT_EQ(t.runs.load(), 1);
    EXPECT_LT(TimeStop(t), 500u);
    // After Stop the object can be started again.
    ASSERT_TRUE(t.Start());
    SleepMs(50);
    EXPECT_LT(TimeStop(t), 500u);
    EXPECT_EQ(t.runs.load(), 2);
}

TEST(ZRThread, StartWhileRunningCreatesNoSecondThread) {
    FnThread t([](FnThread* self) {
        while (!self->quit) SleepMs(1);
    });
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.Start());
    SleepMs(30);
    t.quit = true;
    t.Stop();
    EXPECT_EQ(t.runs.load(), 1);
}

TEST(ZRThread, StopFromInsideItsOwnBodyDoesNotJoinItself) {
    std::atomic<bool> returned{false};
    FnThread t([&](FnThread* self) {
        self->Stop();
        returned = true;
    });
    ASSERT_TRUE(t.Start());
    const DWORD start = GetTickCount();
    while (!returned && GetTickCount() - start < 5000) SleepMs(1);
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(t.IsThreadStopped());
    // The object can be started again, and stopped normally.
    t.quit = true;
    ASSERT_TRUE(t.Start());
    SleepMs(20);
    EXPECT_LT(TimeStop(t), 3500u);
}

TEST(ZRThread, ConcurrentStopsJoinOnce) {
    FnThread t([](FnThread* self) {
        while (!self->quit) SleepMs(1);
        SleepMs(100);
    });
    ASSERT_TRUE(t.Start());
    t.quit = true;
    std::thread a([&] { t.Stop(); });
    std::thread b([&] { t.Stop(); });
    a.join();
    b.join();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.runs.load(), 1);
}

// An owner error, handled without a crash or a leaked thread: the object is deleted after
// its body returned but without Stop. The held thread is released, not joined, and nothing
// the thread does afterwards touches the freed object.
TEST(ZRThread, DestroyedWithoutStopAfterBodyReturnedIsClean) {
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i) {
        auto* t = new FnThread([&](FnThread*) { ++ran; });
        ASSERT_TRUE(t->Start());
        while (t->IsRunning()) SleepMs(1);
        delete t;
    }
    EXPECT_EQ(ran.load(), 50);
}

// ---- ZRThreadManager ----

class RecordingEvent : public ZRThreadManagerEvent {
public:
    explicit RecordingEvent(ZRThreadManager* mgr) : m_mgr(mgr) {}
    void OnThreadRun(DWORD param) override {
        lastParam = param;
        ++runs;
        while (!m_mgr->IsStopped()) SleepMs(1);
        sawStop = true;
    }
    std::atomic<DWORD> lastParam{0};
    std::atomic<int> runs{0};
    std::atomic<bool> sawStop{false};

private:
    ZRThreadManager* m_mgr;
};

TEST(ZRThreadManager, RestartStopsOldBodyBeforeNewOneStarts) {
    ZRThreadManager mgr;
    RecordingEvent first(&mgr), second(&mgr);
    EXPECT_TRUE(mgr.IsStopped());
    ASSERT_TRUE(mgr.Start(1, &first));
    SleepMs(30);
    EXPECT_FALSE(mgr.IsStopped());
    EXPECT_EQ(first.lastParam.load(), 1u);

    ASSERT_TRUE(mgr.Start(2, &second));
    // The old body saw the stop and ended before Start returned.
    EXPECT_TRUE(first.sawStop.load());
    SleepMs(30);
    EXPECT_EQ(second.runs.load(), 1);
    EXPECT_EQ(second.lastParam.load(), 2u);
    EXPECT_EQ(first.runs.load(), 1);

    const DWORD start = GetTickCount();
    mgr.Stop();
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_TRUE(second.sawStop.load());
    EXPECT_TRUE(mgr.IsStopped());
}

// A body that stops its own manager and keeps working: the owner's Stop waits for it, so
// deleting the manager and the event right after is safe.
TEST(ZRThreadManager, OwnerStopWaitsForABodyThatStoppedItself) {
    struct SelfStopping : ZRThreadManagerEvent {
        ZRThreadManager* mgr = nullptr;
        std::atomic<bool> stoppedItself{false};
        std::atomic<bool> ended{false};
        void OnThreadRun(DWORD) override {
            mgr->Stop();
            stoppedItself = true;
            SleepMs(300);
            ended = true;
        }
    };
    auto mgr = std::make_unique<ZRThreadManager>();
    auto event = std::make_unique<SelfStopping>();
    event->mgr = mgr.get();
    ASSERT_TRUE(mgr->Start(3, event.get()));
    const DWORD start = GetTickCount();
    while (!event->stoppedItself && GetTickCount() - start < 5000) SleepMs(1);
    ASSERT_TRUE(event->stoppedItself.load());
    EXPECT_TRUE(mgr->IsStopped());
    EXPECT_TRUE(mgr->IsRunning());
    mgr->Stop();
    EXPECT_TRUE(event->ended.load());
    EXPECT_FALSE(mgr->IsRunning());
    mgr.reset();
    event.reset();
}

TEST(ZRThreadManager, NullEventStartsAThreadThatEndsAtOnce) {
    ZRThreadManager mgr;
    ASSERT_TRUE(mgr.Start(7, nullptr));
    SleepMs(30);
    EXPECT_FALSE(mgr.IsRunning());
    const DWORD start = GetTickCount();
    mgr.Stop();
    EXPECT_LT(GetTickCount() - start, 500u);
}

TEST(ZRThreadManager, OneEventRunsTwoLoopsToldApartByParam) {
    struct TwoLoops : ZRThreadManagerEvent {
        ZRThreadManager send, play;
        std::atomic<int> sendRuns{0}, playRuns{0};
        void OnThreadRun(DWORD param) override {
            ZRThreadManager& me = param == 1 ? send : play;
            (param == 1 ? sendRuns : playRuns)++;
            while (!me.IsStopped()) SleepMs(1);
        }
    } loops;
    ASSERT_TRUE(loops.send.Start(1, &loops));
    ASSERT_TRUE(loops.play.Start(2, &loops));
    SleepMs(30);
    loops.send.Stop();
    EXPECT_TRUE(loops.play.IsRunning());
    loops.play.Stop();
    EXPECT_EQ(loops.sendRuns.load(), 1);
    EXPECT_EQ(loops.playRuns.load(), 1);
}

}  // namespace
