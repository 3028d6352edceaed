#include "media/relay/CPUUsage.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

// Hands out fixture samples in order; an empty queue is a failed reading.
struct SampleQueue {
    std::deque<tag_SYSTEM_TIMES> samples;
    int reads = 0;
    SystemTimesSource Source() {
        return [this](tag_SYSTEM_TIMES* out) {
            ++reads;
            if (samples.empty()) return false;
            *out = samples.front();
            samples.pop_front();
            return true;
        };
    }
};

TEST(CPUUsage, LoadBetweenReadings) {
    const struct {
        const char* name;
        tag_SYSTEM_TIMES before, after;
        DWORD want;
    } cases[] = {
        // idle, kernel (with idle), user
        {"wholly idle", {1000, 1000, 0}, {2000, 2000, 0}, 0},
        {"wholly busy in user", {1000, 1000, 0}, {1000, 1000, 500}, 100},
        {"wholly busy in kernel", {1000, 1000, 0}, {1000, 1500, 0}, 100},
        {"a quarter", {0, 0, 0}, {300, 300, 100}, 25},
        {"rounds down", {0, 0, 0}, {2, 2, 1}, 33},
        {"64-bit counts", {1ull << 40, 1ull << 41, 1ull << 41},
         {(1ull << 40) + 10, (1ull << 41) + 40, (1ull << 41) + 60}, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleQueue q;
        q.samples = {c.before, c.after};
        CPUUsage meter(q.Source());
        EXPECT_EQ(meter.GetUsage(), c.want);
    }
}

TEST(CPUUsage, NoTimePassedReturnsZeroAndKeepsTheReference) {
    SampleQueue q;
    q.samples = {{100, 100, 0}, {100, 100, 0}, {150, 200, 100}};
    CPUUsage meter(q.Source());
    EXPECT_EQ(meter.GetUsage(), 0u);
    // Measured against the first sample: total 200, idle 50.
    EXPECT_EQ(meter.GetUsage(), 75u);
}

TEST(CPUUsage, FailedOrBackwardReadingKeepsTheReference) {
    SampleQueue q;
    q.samples = {{100, 100, 100}, {50, 50, 50}};
    CPUUsage meter(q.Source());
    EXPECT_EQ(meter.GetUsage(), 0u);  // counters went backwards
    EXPECT_EQ(meter.GetUsage(), 0u);  // no reading at all
    q.samples = {{100, 200, 200}};
    EXPECT_EQ(meter.GetUsage(), 100u);
    EXPECT_EQ(q.reads, 4);
}

TEST(CPUUsage, ProcStatLineBecomesHundredNanosecondUnits) {
    // user nice system idle iowait irq softirq steal guest guest_nice, in 1/100 s ticks.
    const char* text =
        "cpu  100 20 30 400 50 6 7 8 9 10\n"
        "cpu0 50 10 15 200 25 3 3 4 4 5\n";
    tag_SYSTEM_TIMES t{};
    ASSERT_TRUE(ParseProcStat(text, 100, &t));
    const uint64_t tick = 100000;  // 10 ms in 100-ns units
    EXPECT_EQ(t.idle, (400 + 50) * tick);
    EXPECT_EQ(t.kernel, (30 + 6 + 7 + 8 + 400 + 50) * tick);
    EXPECT_EQ(t.user, (100 + 20) * tick);

    ASSERT_TRUE(ParseProcStat("cpu 1 2 3 4\n", 100, &t)) << "an old kernel's four fields";
    EXPECT_EQ(t.idle, 4 * tick);
    const char* bad[] = {"", "cpu0 1 2 3 4\n", "cpu 1 2 3\n", "intr 1 2 3 4\n"};
    for (const char* b : bad) EXPECT_FALSE(ParseProcStat(b, 100, &t)) << b;
    EXPECT_FALSE(ParseProcStat(text, 0, &t));
}

TEST(CPUUsage, ThisMachineGivesAPercentage) {
    tag_SYSTEM_TIMES t{};
    ASSERT_TRUE(ReadProcStatTimes(&t));
    EXPECT_GE(t.kernel, t.idle);
    CPUUsage meter;
    volatile uint64_t spin = 0;
    for (int i = 0; i < 20000000; ++i) spin = spin + i;
    EXPECT_LE(meter.GetUsage(), 100u);
}

}  // namespace
