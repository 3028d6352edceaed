// The send workers: a fixed set of threads writing many links without blocking.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/relay/RelaySendWorkers.h"
#include "media/relay/RelayTestUtil.h"
#include "media/relay/StreamSenderTestUtil.h"

namespace {

using sendertest::WaitFor;

// A link over one end of a socket pair: writes what was queued with non-blocking sends.
class PairTarget : public IRelaySendTarget {
public:
    PairTarget() {
        int fd[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
        mine = fd[0];
        peer = fd[1];
        int small = 16 * 1024;
        setsockopt(mine, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    }
    ~PairTarget() override {
        close(mine);
        close(peer);
    }
    void Queue(size_t bytes) {
        std::lock_guard<std::mutex> lock(m);
        queued += bytes;
    }
    WriteResult WriteQueued() override {
        calls.fetch_add(1);
        static const std::vector<char> chunk(64 * 1024, 'x');
        for (;;) {
            size_t want;
            {
                std::lock_guard<std::mutex> lock(m);
                want = queued < chunk.size() ? queued : chunk.size();
            }
            if (want == 0) return WriteResult::Idle;
            const ssize_t n = send(mine, chunk.data(), want, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0) {
                return errno == EAGAIN ? WriteResult::Blocked : WriteResult::Closed;
            }
            std::lock_guard<std::mutex> lock(m);
            queued -= static_cast<size_t>(n);
            written += static_cast<size_t>(n);
        }
    }
    int SendHandle() override { return mine; }
    // Reads what the peer end holds, up to ms.
    size_t Drain(size_t want, int ms) {
        std::vector<char> buf(64 * 1024);
        size_t got = 0;
        WaitFor([&] {
            for (;;) {
                const ssize_t n = recv(peer, buf.data(), buf.size(), MSG_DONTWAIT);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            return got >= want;
        }, ms);
        return got;
    }

    int mine = -1, peer = -1;
    std::mutex m;
    size_t queued = 0, written = 0;
    std::atomic<int> calls{0};
};

TEST(RelaySendWorkers, AStalledLinkDoesNotHoldTheOthersOnItsWorker) {
    RelaySendWorkers workers(1);
    PairTarget stalled, a, b;
    RelaySendWorkers::Ticket* ts = workers.Attach(&stalled);
    RelaySendWorkers::Ticket* ta = workers.Attach(&a);
    RelaySendWorkers::Ticket* tb = workers.Attach(&b);
    ASSERT_TRUE(ts && ta && tb);
    EXPECT_EQ(workers.GetRunningWorkers(), 1u);
    // Far more than the stalled link's socket holds: it blocks, the others flow.
    constexpr size_t kBytes = 4 * 1024 * 1024;
    stalled.Queue(kBytes);
    workers.Wake(ts);
    std::thread reader([&] { EXPECT_EQ(b.Drain(kBytes, 10000), kBytes); });
    a.Queue(kBytes);
    workers.Wake(ta);
    b.Queue(kBytes);
    workers.Wake(tb);
    EXPECT_EQ(a.Drain(kBytes, 10000), kBytes);
    reader.join();
    // The stalled link is written again once its peer reads.
    EXPECT_EQ(stalled.Drain(kBytes, 10000), kBytes);
    // A link that has nothing queued is not called on every wake of the others.
    const int callsBefore = stalled.calls.load();
    a.Queue(100);
    workers.Wake(ta);
    EXPECT_EQ(a.Drain(100, 3000), 100u);
    EXPECT_LE(stalled.calls.load(), callsBefore + 1);
    workers.Detach(ts);
    workers.Detach(ta);
    workers.Detach(tb);
}

TEST(RelaySendWorkers, LinksSpreadOverAtMostTheWorkersAndIdleWorkersEnd) {
    const int before = relaytest::ThreadBaseline();
    RelaySendWorkers workers(3, 200);
    std::vector<std::unique_ptr<PairTarget>> targets;
    std::vector<RelaySendWorkers::Ticket*> tickets;
    for (int i = 0; i < 20; ++i) {
        targets.push_back(std::make_unique<PairTarget>());
        tickets.push_back(workers.Attach(targets.back().get()));
        ASSERT_NE(tickets.back(), nullptr);
    }
    EXPECT_EQ(workers.GetRunningWorkers(), 3u);
    EXPECT_EQ(workers.GetAttached(), 20u);
    EXPECT_EQ(relaytest::CountThreads(), before + 3);
    for (int i = 0; i < 20; ++i) {
        targets[i]->Queue(1000);
        workers.Wake(tickets[i]);
    }
    for (int i = 0; i < 20; ++i) EXPECT_EQ(targets[i]->Drain(1000, 5000), 1000u) << i;
    // Detached, never called again, even when woken by a late caller meanwhile.
    for (auto* t : tickets) workers.Detach(t);
    EXPECT_EQ(workers.GetAttached(), 0u);
    // With no link the workers end after the idle limit, and start again on demand.
    EXPECT_TRUE(WaitFor([&] { return workers.GetRunningWorkers() == 0; }, 5000));
    EXPECT_TRUE(WaitFor([&] { return relaytest::CountThreads() == before; }, 15000))
        << relaytest::CountThreads() << " threads, " << before << " before";
    PairTarget again;
    RelaySendWorkers::Ticket* t = workers.Attach(&again);
    ASSERT_NE(t, nullptr);
    again.Queue(10);
    workers.Wake(t);
    EXPECT_EQ(again.Drain(10, 3000), 10u);
    workers.Detach(t);
    workers.Stop();
    EXPECT_EQ(workers.Attach(&again), nullptr) << "stopped: no attach";
}

TEST(RelaySendWorkers, DetachWaitsForAWriteInProgress) {
    RelaySendWorkers workers(1);
    struct SlowTarget : IRelaySendTarget {
        std::atomic<int> inWrite{0};
        std::atomic<bool> detached{false};
        std::atomic<bool> calledAfterDetach{false};
        WriteResult WriteQueued() override {
            if (detached.load()) calledAfterDetach.store(true);
            inWrite.store(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            inWrite.store(0);
            return WriteResult::More;  // wants to be served again and again
        }
        int SendHandle() override { return -1; }
    } slow;
    RelaySendWorkers::Ticket* t = workers.Attach(&slow);
    workers.Wake(t);
    ASSERT_TRUE(WaitFor([&] { return slow.inWrite.load() == 1; }, 3000));
    workers.Detach(t);
    EXPECT_EQ(slow.inWrite.load(), 0) << "Detach returned during a write";
    slow.detached.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(slow.calledAfterDetach.load());
}

TEST(RelaySendWorkers, TheDefaultCountFollowsTheCoresTheProcessMayUse) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &all)) cpus.push_back(c);
    }
    // The count is read from the calling thread's mask: each case runs on a thread of its
    // own, pinned to the first `allowed` cores.
    for (size_t allowed : {size_t{1}, size_t{2}, size_t{3}, cpus.size()}) {
        if (allowed == 0 || allowed > cpus.size()) continue;
        SCOPED_TRACE(allowed);
        size_t count = 0;
        std::thread t([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t i = 0; i < allowed; ++i) CPU_SET(cpus[i], &some);
            ASSERT_EQ(sched_setaffinity(0, sizeof(some), &some), 0);
            count = RelaySendWorkers::DefaultWorkerCount();
        });
        t.join();
        EXPECT_EQ(count, std::min<size_t>(allowed, 8));
    }
}

}  // namespace

// Links woken inside a batch are written only once its outermost scope ends, and then all
// of them; a wake from another thread meanwhile is not held back by a batch.
TEST(RelaySendWorkers, WakesInABatchWaitForItsEndAndOtherThreadsDoNot) {
    RelaySendWorkers workers(1);
    std::vector<std::unique_ptr<PairTarget>> targets;
    std::vector<RelaySendWorkers::Ticket*> tickets;
    for (int i = 0; i < 17; ++i) {
        targets.push_back(std::make_unique<PairTarget>());
        tickets.push_back(workers.Attach(targets.back().get()));
        ASSERT_NE(tickets.back(), nullptr);
    }
    auto writtenOf = [](PairTarget& t) {
        std::lock_guard<std::mutex> lock(t.m);
        return t.written;
    };
    // The last link is the other thread's. A first write of it, then a pause: the worker
    // is asleep when the batch begins.
    PairTarget& other = *targets.back();
    other.Queue(10);
    workers.Wake(tickets.back());
    ASSERT_TRUE(WaitFor([&] { return writtenOf(other) == 10; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        RelaySendWorkers::WakeBatch outer;
        {
            RelaySendWorkers::WakeBatch inner;
            for (size_t i = 0; i + 1 < targets.size(); ++i) {
                targets[i]->Queue(100);
                workers.Wake(tickets[i]);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (size_t i = 0; i + 1 < targets.size(); ++i) {
            EXPECT_EQ(writtenOf(*targets[i]), 0u) << "link " << i << " before the batch ended";
        }
    }
    for (size_t i = 0; i + 1 < targets.size(); ++i) {
        EXPECT_TRUE(WaitFor([&] { return writtenOf(*targets[i]) == 100; }, 3000)) << i;
        EXPECT_EQ(targets[i]->Drain(100, 3000), 100u) << i;
    }
    {
        RelaySendWorkers::WakeBatch held;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::thread([&] {
            other.Queue(100);
            workers.Wake(tickets.back());
        }).join();
        EXPECT_TRUE(WaitFor([&] { return writtenOf(other) == 110; }, 3000))
            << "another thread's wake waited for this thread's batch";
    }
    for (auto* t : tickets) workers.Detach(t);
}
