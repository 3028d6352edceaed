// The per-port workers with a recording writer: callers never wait for the line, order per
// port, ports apart, prompt stop.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "media/ptz/PTZFrame.h"
#include "media/ptz/PTZWorker.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records every write; while the gate is closed, writes to the gated port wait.
class Recorder : public IPTZLineWriter {
public:
    struct Entry {
        DWORD port;
        std::vector<BYTE> bytes;
    };
    // The entered flag is raised before the gate and the entry stored after it, so a held write is
    // visible to WaitEntered but absent from Entries. Waiting releases the mutex, which lets
    // another port's write pass meanwhile.
    void WriteFrame(DWORD port, const SerialLineSettings&, const BYTE* data,
                    size_t length) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        // Gated writes and WaitEntered sleep on this one condition variable, so waking a single
        // sleeper could pick the wrong one.
        m_cond.notify_all();
        m_cond.wait(lock, [&] { return m_open || port != m_gatedPort; });
        m_entries.push_back({port, {data, data + length}});
    }
    // Gates one port at a time; a later call moves the gate to its own port.
    void Close(DWORD port) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gatedPort = port;
        m_open = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_cond.notify_all();
    }
    // The flag is never reset, so this reports only that some first write has begun. It gives
    // false after ten seconds without one.
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(10), [&] { return m_entered; });
    }
    // Returns a copy taken under the lock, because a worker may still be appending.
    std::vector<Entry> Entries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_open = true;
    bool m_entered = false;
    DWORD m_gatedPort = 0xFFFFFFFF;
    std::vector<Entry> m_entries;
};

// Uses EXPECT_TRUE because the fatal ASSERT_TRUE cannot be used in a function that returns a
// value.
PTZPlan OneByte(BYTE b, DWORD pauseMs = 0) {
    PTZPlan p;
    EXPECT_TRUE(p.Add(&b, 1, pauseMs));
    return p;
}

}  // namespace

TEST(PtzWorker, CallerDoesNotWaitForABlockedLine) {
    // Declared before the pool, so it is destroyed after it; the pool keeps working through this
    // pointer.
    Recorder rec;
    CPTZWorkerPool pool(&rec);
    rec.Close(0);
    ASSERT_TRUE(pool.Submit(0, OneByte(1)));
    // Without this wait the submits below might run before the line is stuck and prove nothing.
    ASSERT_TRUE(rec.WaitEntered());
    // The line is stuck in the first write; the callers still return at once.
    const auto start = Clock::now();
    for (int i = 2; i <= 50; ++i) ASSERT_TRUE(pool.Submit(0, OneByte(BYTE(i))));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    // Another port is not held up by the stuck one.
    ASSERT_TRUE(pool.Submit(1, OneByte(0xEE)));
    // Polls for at most about five seconds (1000 times 5 ms). WaitIdle cannot serve here while
    // port 0 is held.
    for (int i = 0; i < 1000 && rec.Entries().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The held write of port 0 is not recorded yet, so the single entry must come from port 1.
    ASSERT_EQ(rec.Entries().size(), 1u);
    EXPECT_EQ(rec.Entries()[0].port, 1u);
    // The gate has to open before WaitIdle, or port 0 could never drain.
    rec.Open();
    ASSERT_TRUE(pool.WaitIdle(10000));
    std::vector<BYTE> port0;
    for (const auto& e : rec.Entries()) {
        if (e.port == 0) port0.push_back(e.bytes[0]);
    }
    ASSERT_EQ(port0.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(port0[i], BYTE(i + 1));
}

TEST(PtzWorker, ThousandQueuedCommandsDrainInOrder) {
    Recorder rec;
    CPTZWorkerPool pool(&rec);
    for (int i = 0; i < 1000; ++i) {
        PTZPlan p;
        // A single byte cannot number 1000 commands, so the index is split: 999 goes out as 3 and
        // 231, and 3 * 256 + 231 gives 999 again.
        const BYTE b[2] = {BYTE(i >> 8), BYTE(i)};
        ASSERT_TRUE(p.Add(b, 2));
        ASSERT_TRUE(pool.Submit(7, p));
    }
    ASSERT_TRUE(pool.WaitIdle(30000));
    const auto entries = rec.Entries();
    ASSERT_EQ(entries.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(entries[i].port, 7u);
        EXPECT_EQ((entries[i].bytes[0] << 8) | entries[i].bytes[1], i);
    }
}

TEST(PtzWorker, StopReturnsPromptlyDuringAPause) {
    Recorder rec;
    CPTZWorkerPool pool(&rec);
    PTZPlan p = OneByte(1);
    const BYTE two = 2;
    ASSERT_TRUE(p.Add(&two, 1, 60000));  // a minute's pause before the second byte
    ASSERT_TRUE(pool.Submit(0, p));
    // Makes sure the worker has begun the plan, so that Stop meets a command in progress and not
    // one still queued.
    ASSERT_TRUE(rec.WaitEntered());
    const auto start = Clock::now();
    pool.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    // The first byte was written, and the second was dropped with its pause, not sent early.
    ASSERT_EQ(rec.Entries().size(), 1u);
    // A stopped pool takes nothing more.
    EXPECT_FALSE(pool.Submit(0, OneByte(3)));
}

TEST(PtzWorker, RefusesWhatCannotBeWritten) {
    Recorder rec;
    CPTZWorkerPool pool(&rec);
    EXPECT_FALSE(pool.Submit(0, PTZPlan{}));
    EXPECT_FALSE(pool.Submit(256, OneByte(1)));
    EXPECT_FALSE(pool.Submit(0xFFFFFFFF, OneByte(1)));
    // 255 is the highest port accepted, 256 the lowest refused above.
    EXPECT_TRUE(pool.Submit(255, OneByte(1)));
    ASSERT_TRUE(pool.WaitIdle(10000));
    ASSERT_EQ(rec.Entries().size(), 1u);
    EXPECT_EQ(rec.Entries()[0].port, 255u);
}

TEST(PtzWorker, PlanRefusesWritesPastItsLimits) {
    PTZPlan p;
    BYTE big[PTZWrite::kMaxBytes + 1] = {};
    EXPECT_FALSE(p.Add(big, sizeof big));
    EXPECT_EQ(p.count, 0u);
    // Fills every slot with a write of the largest size, so the one-byte write after it can only
    // fail for want of a slot.
    for (size_t i = 0; i < PTZPlan::kMaxWrites; ++i) EXPECT_TRUE(p.Add(big, PTZWrite::kMaxBytes));
    EXPECT_FALSE(p.Add(big, 1));
    EXPECT_EQ(p.count, PTZPlan::kMaxWrites);
}

// Stopping an idle pool and one that never started a worker is quick and clean.
TEST(PtzWorker, StopInEveryState) {
    {
        // This pool is destroyed without a Submit or a Stop, so its destructor alone has to cope.
        Recorder rec;
        CPTZWorkerPool pool(&rec);
    }
    Recorder rec;
    CPTZWorkerPool pool(&rec);
    ASSERT_TRUE(pool.Submit(3, OneByte(1)));
    ASSERT_TRUE(pool.WaitIdle(10000));
    pool.Stop();
    pool.Stop();
    EXPECT_EQ(rec.Entries().size(), 1u);
}

// The pauses of real plans between the writes, as the worker makes them.
TEST(PtzWorker, PausesBetweenTheWritesOfOneCommand) {
    // Notes the time at which each write begins; the mutex is needed because the worker fills the
    // list while the test owns it.
    class Clocked : public IPTZLineWriter {
    public:
        void WriteFrame(DWORD, const SerialLineSettings&, const BYTE*, size_t) override {
            std::lock_guard<std::mutex> lock(mutex);
            times.push_back(Clock::now());
        }
        std::mutex mutex;
        std::vector<Clock::time_point> times;
    };
    struct Case {
        DWORD id;
        // One gap fewer than the writes expected: two values mean three writes, and {45000} means
        // two writes at least 45 ms apart.
        std::vector<long> minGapsUs;
    };
    const Case cases[] = {{5, {9000, 9000}}, {13, {9000, 9000}}, {37, {9000, 9000}}, {31, {45000}}};
    for (const Case& c : cases) {
        Clocked rec;
        CPTZWorkerPool pool(&rec);
        ASSERT_TRUE(pool.Submit(0, PTZEncodeCommand(c.id, 9600, 1, 50, 101, 0)));
        ASSERT_TRUE(pool.WaitIdle(10000));
        // Declared after the pool, so the lock is released before the pool's destructor runs.
        std::lock_guard<std::mutex> lock(rec.mutex);
        ASSERT_EQ(rec.times.size(), c.minGapsUs.size() + 1) << c.id;
        for (size_t i = 0; i < c.minGapsUs.size(); ++i) {
            const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(
                rec.times[i + 1] - rec.times[i]);
            EXPECT_GE(gap.count(), c.minGapsUs[i]) << c.id;
            EXPECT_LT(gap.count(), 5000000) << c.id;
        }
    }
}
