#include "framework/net/ZRThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "NetTestUtil.h"
#include "framework/runtime/ZROwnerCheck.h"

using namespace nettest;

namespace {

// A job that returns a fixed result and records when and where it ran.
class Job : public IZRThreadProxyEvent {
public:
    explicit Job(int32_t result) : m_result(result) {}
    int32_t OnThreadProxyRun(uint32_t index, uint32_t param) override {
        if (dead.load()) violations.fetch_add(1);
        lastIndex = index;
        lastParam = param;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (times.size() < 100000) times.push_back(NowMs());
        }
        calls.fetch_add(1);
        return m_result.load();
    }
    std::vector<uint64_t> Times() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return times;
    }
    std::atomic<int32_t> m_result;
    std::atomic<int> calls{0};
    std::atomic<bool> dead{false};
    std::atomic<int> violations{0};
    std::atomic<uint32_t> lastIndex{0};
    std::atomic<uint32_t> lastParam{0};

private:
    std::mutex m_mutex;
    std::vector<uint64_t> times;
};

bool WaitUntil(const std::function<bool()>& cond, int ms) {
    const uint64_t end = NowMs() + static_cast<uint64_t>(ms);
    while (!cond()) {
        if (NowMs() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ZRThreadPool, ResultZeroRunsAtOnceFiftyEveryFiftyMsMinusOneOnce) {
    ZRThreadPool pool;
    ASSERT_TRUE(pool.Create(42, 3, 0));
    Job now(0), paced(50), once(-1);
    EXPECT_NE(pool.Attach(&now), 0u);
    EXPECT_NE(pool.Attach(&paced), 0u);
    const uint32_t onceWorker = pool.Attach(&once);
    EXPECT_NE(onceWorker, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(520));
    pool.Detach(&now);
    pool.Detach(&paced);
    EXPECT_GT(now.calls.load(), 500);
    const std::vector<uint64_t> t = paced.Times();
    ASSERT_GE(t.size(), 5u);
    EXPECT_LE(t.size(), 12u);
    for (size_t i = 1; i < t.size(); ++i) {
        EXPECT_GE(t[i] - t[i - 1], 49u) << i;
    }
    EXPECT_EQ(once.calls.load(), 1);
    EXPECT_EQ(once.lastParam.load(), 42u);
    EXPECT_EQ(once.lastIndex.load(), onceWorker);
    // Its worker is idle again and takes the next job without a new thread.
    Job next(1);
    EXPECT_NE(pool.Attach(&next), 0u);
    EXPECT_EQ(pool.GetCount(), 3);
    pool.DestroyAll();
}

TEST(ZRThreadPool, CreateStopsAtTheCapAndAttachGrowsOnlyWhenAllowed) {
    {
        ZRThreadPool pool;
        EXPECT_TRUE(pool.Create(1, 2000, 1));
        EXPECT_EQ(pool.GetCount(), 1024);
        std::vector<std::unique_ptr<Job>> jobs;
        std::set<uint32_t> indices;
        for (int i = 0; i < 1024; ++i) {
            jobs.push_back(std::make_unique<Job>(5));
            const uint32_t index = pool.Attach(jobs.back().get());
            ASSERT_NE(index, 0u) << i;
            indices.insert(index);
        }
        EXPECT_EQ(indices.size(), 1024u);
        EXPECT_EQ(*indices.begin(), 1u);
        EXPECT_EQ(*indices.rbegin(), 1024u);
        Job extra(5);
        EXPECT_EQ(pool.Attach(&extra), 0u);  // full, even with grow set
        const uint64_t start = NowMs();
        pool.DestroyAll();
        EXPECT_LT(NowMs() - start, 10000u);
        EXPECT_EQ(pool.GetCount(), 0);
        // A new Create fills the slots from 0 again.
        EXPECT_TRUE(pool.Create(7, 2, 0));
        EXPECT_EQ(pool.GetCount(), 2);
        Job a(5), b(5), c(5);
        EXPECT_EQ(pool.Attach(&a), 1u);
        EXPECT_EQ(pool.Attach(&b), 2u);
        EXPECT_EQ(pool.Attach(&c), 0u);  // busy and no grow
        pool.DestroyAll();
    }
    {
        ZRThreadPool pool;
        EXPECT_TRUE(pool.Create(1, 0, 1));
        EXPECT_EQ(pool.GetCount(), 0);
        Job a(5);
        EXPECT_EQ(pool.Attach(&a), 1u);  // grown
        EXPECT_EQ(pool.GetCount(), 1);
        EXPECT_TRUE(WaitUntil([&] { return a.calls.load() > 0; }, 2000));
        pool.DestroyAll();
    }
}

TEST(ZRThreadPool, WorkersStartedOnDemandEndWhenIdleAndTheCreatedOnesStay) {
    ZRThreadPool pool;
    pool.SetIdleRetire(200);
    ASSERT_TRUE(pool.Create(0, 2, 1));
    const int base = nettest::CountThreads();
    std::vector<std::unique_ptr<Job>> jobs;
    for (int i = 0; i < 12; ++i) {
        jobs.push_back(std::make_unique<Job>(5));
        ASSERT_NE(pool.Attach(jobs.back().get()), 0u) << i;
    }
    EXPECT_EQ(pool.GetCount(), 12);
    EXPECT_EQ(nettest::CountThreads(), base + 10);
    for (auto& j : jobs) pool.Detach(j.get());
    // The ten grown workers end after the idle limit; the two of Create stay.
    EXPECT_TRUE(WaitUntil([&] { return pool.GetCount() == 2; }, 5000)) << pool.GetCount();
    EXPECT_TRUE(WaitUntil([&] { return nettest::CountThreads() == base; }, 15000))
        << nettest::CountThreads() << " threads, " << base << " before";
    // The freed slots are filled again from the lowest, and the jobs run.
    Job a(5), b(5), c(5);
    EXPECT_EQ(pool.Attach(&a), 1u);
    EXPECT_EQ(pool.Attach(&b), 2u);
    EXPECT_EQ(pool.Attach(&c), 3u);
    EXPECT_TRUE(WaitUntil([&] { return c.calls.load() > 0; }, 2000));
    // A worker that holds a job never ends for idleness.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(pool.GetCount(), 3);
    const int calls = c.calls.load();
    EXPECT_TRUE(WaitUntil([&] { return c.calls.load() > calls; }, 2000));
    pool.DestroyAll();
    EXPECT_EQ(pool.GetCount(), 0);
}

TEST(ZRThreadPool, DetachOfAJobNotAttachedChangesNothing) {
    ZRThreadPool pool;
    ASSERT_TRUE(pool.Create(0, 1, 0));
    Job running(1), stranger(1);
    ASSERT_EQ(pool.Attach(&running), 1u);
    pool.Detach(&stranger);
    pool.Detach(nullptr);
    const int before = running.calls.load();
    EXPECT_TRUE(WaitUntil([&] { return running.calls.load() > before + 3; }, 2000));
    EXPECT_EQ(stranger.calls.load(), 0);
    pool.DestroyAll();
}

TEST(ZRThreadPool, DestroyAllIsPromptWhileJobsSleepLong) {
    ZRThreadPool pool;
    ASSERT_TRUE(pool.Create(0, 4, 0));
    Job sleepy(100000);
    ASSERT_NE(pool.Attach(&sleepy), 0u);
    ASSERT_TRUE(WaitUntil([&] { return sleepy.calls.load() == 1; }, 2000));
    const uint64_t start = NowMs();
    pool.DestroyAll();
    EXPECT_LT(NowMs() - start, 1000u);
}

TEST(ZRThreadPool, DetachIsNotStarvedByAJobThatNeverSleeps) {
    ZRThreadPool pool;
    ASSERT_TRUE(pool.Create(0, 1, 0));
    Job busy(0);
    for (int round = 0; round < 20; ++round) {
        busy.dead = false;
        ASSERT_NE(pool.Attach(&busy), 0u);
        ASSERT_TRUE(WaitUntil([&] { return busy.calls.load() > 0; }, 2000));
        const uint64_t start = NowMs();
        pool.Detach(&busy);
        busy.dead = true;
        EXPECT_LT(NowMs() - start, 1000u) << round;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(busy.violations.load(), 0);
    pool.DestroyAll();
}

// Calls Attach and Detach on the pool from inside its own pass.
class ReentrantJob : public IZRThreadProxyEvent {
public:
    ReentrantJob(ZRThreadPool* pool, IZRThreadProxyEvent* other) : m_pool(pool), m_other(other) {}
    int32_t OnThreadProxyRun(uint32_t, uint32_t) override {
        m_pool->Attach(m_other);
        m_pool->Detach(m_other);
        passes.fetch_add(1);
        return 0;
    }
    std::atomic<int> passes{0};

private:
    ZRThreadPool* m_pool;
    IZRThreadProxyEvent* m_other;
};

TEST(ZRThreadPool, DetachFromOutsideDoesNotDeadlockAgainstAJobUsingThePool) {
    ZRThreadPool pool;
    ASSERT_TRUE(pool.Create(0, 4, 1));
    Job other(1);
    ReentrantJob a(&pool, &other), b(&pool, &other);
    const uint64_t end = NowMs() + 400;
    int rounds = 0;
    while (NowMs() < end) {
        pool.Attach(&a);
        pool.Attach(&b);
        pool.Detach(&a);
        pool.Detach(&b);
        ++rounds;
    }
    EXPECT_GT(rounds, 10);
    EXPECT_GT(a.passes.load() + b.passes.load(), 0);
    pool.DestroyAll();
}

TEST(ZRThreadPool, StressDetachedJobsAreNeverRunAgain) {
    ZRThreadPool pool;
    ASSERT_TRUE(pool.Create(9, 8, 1));
    std::atomic<int> violations{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t));
            for (int i = 0; i < 150; ++i) {
                const int32_t results[] = {0, 1, 2, -1};
                auto job = std::make_unique<Job>(results[rng() % 4]);
                if (pool.Attach(job.get()) == 0) continue;
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
                pool.Detach(job.get());
                job->dead = true;
                // Any later pass would be counted, and the deletion below caught by the
                // sanitizer builds.
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
                violations.fetch_add(job->violations.load());
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(violations.load(), 0);
    pool.DestroyAll();
}

TEST(ZRThreadPool, StressAJobAttachedInTheDetachGapIsNotLost) {
    // One worker. A job that ends itself (-1) is raced by Detach from another thread; a
    // second thread keeps attaching one-shot jobs into the freed worker. Each one that
    // was taken must run exactly once.
    ZRThreadPool pool;
    ASSERT_TRUE(pool.Create(0, 1, 0));
    std::atomic<bool> stop{false};
    std::thread racer([&] {
        Job ender(-1);
        while (!stop.load()) {
            const int before = ender.calls.load();
            if (pool.Attach(&ender) == 0) continue;
            // Detach right after its pass, in the gap before the worker frees itself.
            while (ender.calls.load() == before && !stop.load()) {
            }
            pool.Detach(&ender);
        }
        pool.Detach(&ender);
    });
    int taken = 0;
    int lost = 0;
    const uint64_t end = NowMs() + 1500;
    while (NowMs() < end) {
        Job shot(-1);
        if (pool.Attach(&shot) == 0) {
            continue;
        }
        ++taken;
        if (!WaitUntil([&] { return shot.calls.load() == 1; }, 2000)) ++lost;
        pool.Detach(&shot);
        EXPECT_LE(shot.calls.load(), 1);
    }
    stop = true;
    racer.join();
    EXPECT_GT(taken, 5);
    EXPECT_EQ(lost, 0);
    pool.DestroyAll();
}

// Ends itself by handing its worker to a successor: detaches, attaches the next job (which
// lands on this same, now idle worker) and returns -1.
class HandOverJob : public IZRThreadProxyEvent {
public:
    HandOverJob(ZRThreadPool* pool, IZRThreadProxyEvent* next) : m_pool(pool), m_next(next) {}
    int32_t OnThreadProxyRun(uint32_t index, uint32_t) override {
        m_pool->Detach(this);
        nextIndex = m_pool->Attach(m_next);
        ranOn = index;
        return -1;
    }
    std::atomic<uint32_t> nextIndex{0};
    std::atomic<uint32_t> ranOn{0};

private:
    ZRThreadPool* m_pool;
    IZRThreadProxyEvent* m_next;
};

TEST(ZRThreadPool, AJobAttachedBeforeTheMinusOneTakesEffectIsKept) {
    ZRThreadPool pool;
    ASSERT_TRUE(pool.Create(0, 1, 0));
    Job successor(5);
    HandOverJob first(&pool, &successor);
    ASSERT_EQ(pool.Attach(&first), 1u);
    ASSERT_TRUE(WaitUntil([&] { return first.ranOn.load() != 0; }, 2000));
    EXPECT_EQ(first.nextIndex.load(), 1u);
    // The -1 of the first job must not clear its successor.
    EXPECT_TRUE(WaitUntil([&] { return successor.calls.load() >= 3; }, 2000));
    pool.DestroyAll();
}

TEST(ZRThreadPool, AFreeWorkerIsFoundWhileItsLockIsHeldForAMoment) {
    // Four threads each attach and detach their two jobs in turn, 10000 times in all, so at
    // most four jobs are attached at once. The jobs never sleep (their worker takes its lock
    // again at once) and some end themselves (-1), so a worker is often free while its lock
    // is still held for a moment: by the pass that found its job gone, or by the clearing of
    // a -1. Such a worker must still be found: the pool never grows past the most jobs
    // attached at once, and with growth off and a worker per thread no attach is refused.
    struct Case {
        const char* name;
        int32_t workers;
        uint8_t grow;
    };
    constexpr int kThreads = 4;
    for (const Case c : {Case{"Growing", 0, 1}, Case{"FixedOnePerThread", kThreads, 0}}) {
        ZRThreadPool pool;
        ASSERT_TRUE(pool.Create(0, c.workers, c.grow));
        std::atomic<int> attached{0};
        std::atomic<int> peak{0};
        std::atomic<int> refused{0};
        std::vector<std::unique_ptr<Job>> jobs;
        for (int i = 0; i < 2 * kThreads; ++i) jobs.push_back(std::make_unique<Job>(i % 2 == 1 ? -1 : 0));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 10000 / kThreads; ++round) {
                    Job* job = jobs[2 * t + round % 2].get();
                    // Counted from before the attach until after the detach: the most workers
                    // that can be taken at any moment.
                    const int now = attached.fetch_add(1) + 1;
                    int seen = peak.load();
                    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                    }
                    const int before = job->calls.load();
                    if (pool.Attach(job) == 0) {
                        refused.fetch_add(1);
                    } else {
                        // Its first pass comes at once: an attach wakes an idle worker.
                        const uint64_t end = NowMs() + 2000;
                        while (job->calls.load() == before && NowMs() < end) {
                            std::this_thread::yield();
                        }
                    }
                    pool.Detach(job);
                    attached.fetch_sub(1);
                }
            });
        }
        for (auto& th : threads) th.join();
        EXPECT_EQ(refused.load(), 0) << c.name;
        EXPECT_LE(pool.GetCount(), std::max(peak.load(), static_cast<int>(c.workers))) << c.name;
        pool.DestroyAll();
    }
}

TEST(ZRThreadPoolDeathTest, DestroyedWithWorkersRunningIsCaught) {
#if !ZR_OWNER_CHECKS
    GTEST_SKIP() << "owner checks are built into debug and sanitizer builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* pool = new ZRThreadPool;
            pool->Create(0, 2, 0);
            delete pool;
        },
        "DestroyAll");
    auto* pool = new ZRThreadPool;
    ASSERT_TRUE(pool->Create(0, 2, 0));
    pool->DestroyAll();
    delete pool;
#endif
}

TEST(ZRThreadProxy, AttachEventTakesOnlyWhenIdleAndNullDetaches) {
    ZRThreadProxy worker;
    Job a(5), b(5);
    EXPECT_FALSE(worker.AttachEvent(&a));  // not started
    ASSERT_TRUE(worker.Start(3, 11));
    EXPECT_TRUE(worker.AttachEvent(&a));
    EXPECT_FALSE(worker.AttachEvent(&b));
    EXPECT_TRUE(WaitUntil([&] { return a.calls.load() > 0; }, 2000));
    EXPECT_EQ(a.lastIndex.load(), 3u);
    EXPECT_EQ(a.lastParam.load(), 11u);
    EXPECT_TRUE(worker.AttachEvent(nullptr));
    EXPECT_TRUE(worker.IsIdle());
    EXPECT_TRUE(worker.AttachEvent(&b));
    worker.Stop();
    EXPECT_TRUE(worker.IsIdle());
}

}  // namespace
