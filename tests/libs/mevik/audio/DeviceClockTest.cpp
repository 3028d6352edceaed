// The hubs' device clock: which changes of the measured device time move the stamps. Each
// case is a run of 20 ms frames whose measured device time is the counted time plus a base,
// a wander, a scatter and an optional jump, as a sound server gives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "libs/mevik/audio/DeviceClock.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kFrameNs = 20 * kMs;
constexpr int kWindow = CDeviceClock::kWindowFrames;

struct ClockCase {
    const char* name;
    int frames;
    int64_t wanderMs;   // the measurement's bias moves this far, evenly over the run
    int64_t scatterMs;  // each measurement is up to this much later (a spread pattern)
    bool periods;       // or later by 0, 20 or 40 ms (a buffer reporting whole periods)
    int jumpFrame;      // from this frame on the device is jumpMs later (-1: never)
    int64_t jumpMs;
    int followedAt;     // the frame whose measurement the stamps take up for the jump
};

void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << c.name;
}

int64_t MeasuredOffset(const ClockCase& c, int k) {
    static const int kPeriods[8] = {1, 2, 1, 0, 1, 2, 1, 1};
    const int64_t base = 1480 * kMs;
    const int64_t wander = c.wanderMs * kMs * k / c.frames;
    const int64_t late = c.periods ? 20 * kMs * kPeriods[k % 8]
                                   : c.scatterMs * kMs * ((k * 7919) % 11) / 10;
    const int64_t jump = (c.jumpFrame >= 0 && k >= c.jumpFrame) ? c.jumpMs * kMs : 0;
    return base + wander + late + jump;
}

// The earliest measurement of the window that starts at frame `from`.
int64_t Earliest(const ClockCase& c, int from) {
    int64_t e = MeasuredOffset(c, from);
    for (int k = from; k < from + kWindow; ++k) e = std::min(e, MeasuredOffset(c, k));
    return e;
}

class DeviceClockTest : public ::testing::TestWithParam<ClockCase> {};

// The stamps settle on the earliest measurement of their first half second and keep it
// until the device jumps; then they take the jump up (at once when it is large) and settle
// again. A gradual wander of the measurement, however far, and the scatter of whole periods
// leave them where they were: two hubs of one device must not step at different moments.
TEST_P(DeviceClockTest, SettlesOnTheEarliestAndFollowsJumpsOnly) {
    const ClockCase& c = GetParam();
    CDeviceClock clock;
    std::vector<int64_t> got;
    for (int k = 0; k < c.frames; ++k) {
        const int64_t counted = int64_t(k) * kFrameNs;
        got.push_back(clock.Stamp(counted, counted + MeasuredOffset(c, k)) - counted);
    }
    const int end = c.followedAt >= 0 ? c.followedAt : c.frames;
    for (int k = kWindow; k < end; ++k)
        ASSERT_EQ(Earliest(c, 0), got[static_cast<size_t>(k)]) << "frame " << k;
    if (c.followedAt < 0) return;
    EXPECT_EQ(MeasuredOffset(c, c.followedAt), got[static_cast<size_t>(c.followedAt)]);
    for (int k = c.followedAt + kWindow; k < c.frames; ++k)
        ASSERT_EQ(Earliest(c, c.followedAt), got[static_cast<size_t>(k)]) << "frame " << k;
}

const ClockCase kClockCases[] = {
    // A sound server's playback queue: the measured play time drifts 30 ms over 10 s.
    {"WanderLaterNotFollowed", 500, 30, 2, false, -1, 0, -1},
    {"WanderEarlierNotFollowed", 500, -30, 2, false, -1, 0, -1},
    // A capture whose samples come in blocks: each measurement up to 15 ms late.
    {"ScatterNotFollowed", 500, 0, 15, false, -1, 0, -1},
    // A playback buffer whose room is reported in 20 ms periods.
    {"WholePeriodsNotFollowed", 500, 0, 0, true, -1, 0, -1},
    {"WholePeriodsWithWanderNotFollowed", 500, 15, 0, true, -1, 0, -1},
    // A stall: a large one is taken up on its third frame, one of 40 ms once half a second
    // of measurements is later; an earlier device at once.
    {"StallFollowedAtOnce", 400, 0, 2, false, 200, 1500, 202},
    {"StallAfterWanderFollowedAtOnce", 400, 15, 2, false, 300, 60, 302},
    {"SmallStallFollowedAfterAWindow", 400, 0, 2, false, 200, 40, 200 + kWindow - 1},
    {"StallAmidPeriodsFollowedAtOnce", 400, 0, 0, true, 200, 100, 202},
    {"EarlierJumpFollowedAtOnce", 400, 0, 2, false, 100, -35, 100},
};

INSTANTIATE_TEST_SUITE_P(Runs, DeviceClockTest, ::testing::ValuesIn(kClockCases),
                         [](const ::testing::TestParamInfo<ClockCase>& info) {
                             return std::string(info.param.name);
                         });

// A buffer that reports whole 20 ms periods, measured by a thread that wakes at about the
// moment the period ends: each measurement is on time or a period late (and late by a
// fraction of a millisecond more, as every wake-up is), and which of the two it is can stay
// the same for longer than half a second. The earliest then moves by a period and a little
// either way while the device plays on without a gap; the stamps stay where they were.
struct PeriodCase {
    const char* name;
    // Which measurements are a period late: segments from their first frame on, each a
    // pattern of '0' (on time) and '1' (a period late) repeated over the segment.
    std::vector<std::pair<int, const char*>> segments;
};

void PrintTo(const PeriodCase& c, std::ostream* os) {
    *os << c.name;
}

int64_t PeriodOffset(const PeriodCase& c, int k) {
    const char* pattern = "0";
    int from = 0;
    for (const auto& seg : c.segments) {
        if (seg.first > k) break;
        from = seg.first;
        pattern = seg.second;
    }
    const bool late = pattern[size_t(k - from) % std::char_traits<char>::length(pattern)] == '1';
    const int64_t wake = late ? 200000 + 100000 * ((k * 7919) % 11) : 10000 * ((k * 7919) % 11);
    return 1480 * kMs + (late ? 20 * kMs : 0) + wake;
}

class DeviceClockPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(DeviceClockPeriodTest, AWholePeriodEitherWayIsNotFollowed) {
    const PeriodCase& c = GetParam();
    const int frames = 500;
    CDeviceClock clock;
    int64_t settled = PeriodOffset(c, 0);
    for (int k = 0; k < kWindow; ++k) settled = std::min(settled, PeriodOffset(c, k));
    for (int k = 0; k < frames; ++k) {
        const int64_t counted = int64_t(k) * kFrameNs;
        const int64_t stamp = clock.Stamp(counted, counted + PeriodOffset(c, k)) - counted;
        if (k >= kWindow) {
            ASSERT_EQ(settled, stamp) << "frame " << k;
        }
    }
}

const PeriodCase kPeriodCases[] = {
    // Settled on late measurements; one on time at 4 s.
    {"OnTimeOnceAfterLateOnes", {{0, "1"}, {200, "0"}, {201, "1"}}},
    // Settled with some on time; for a second from 3 s every one late, then as before.
    {"LateForASecondAfterOnTimeOnes", {{0, "1101"}, {150, "1"}, {200, "1101"}}},
    // Late ones for a while, then all on time for good.
    {"OnTimeForGoodAfterLateOnes", {{0, "1"}, {250, "0"}}},
};

INSTANTIATE_TEST_SUITE_P(Runs, DeviceClockPeriodTest, ::testing::ValuesIn(kPeriodCases),
                         [](const ::testing::TestParamInfo<PeriodCase>& info) {
                             return std::string(info.param.name);
                         });

// Frames without a device time (a capture that has not started) keep the counted time; the
// first device time sets the clock, however far off; after Reset (a reopened device) the
// next measurement is taken, even a small change.
TEST(DeviceClockStartTest, FirstMeasurementSetsTheClock) {
    CDeviceClock clock;
    EXPECT_EQ(0, clock.Stamp(0, -1));
    EXPECT_EQ(kFrameNs + 1500 * kMs, clock.Stamp(kFrameNs, kFrameNs + 1500 * kMs));
    EXPECT_EQ(2 * kFrameNs + 1500 * kMs, clock.Stamp(2 * kFrameNs, -1));
    clock.Reset();
    EXPECT_EQ(3 * kFrameNs + 1512 * kMs, clock.Stamp(3 * kFrameNs, 3 * kFrameNs + 1512 * kMs));
}

}  // namespace
