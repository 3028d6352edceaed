// The engine microphone's time line: which changes of a hub's stamps it takes up. Each case is
// a run of 20 ms hub frames whose stamps are the counted time plus an offset per frame, as a
// hub's clock gives them: settling by a few milliseconds after a start, or jumping.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "libs/mevik/audio/DeviceClock.h"
#include "libs/mevik/audio/MicTimeline.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kFrameNs = 20 * kMs;

struct TimelineCase {
    const char* name;
    std::vector<int64_t> stampMs;     // each frame's stamp less its counted time
    std::vector<int64_t> expectedMs;  // the time line's first sample less the counted time
};

void PrintTo(const TimelineCase& c, std::ostream* os) {
    *os << c.name;
}

const int64_t kJumpMs = CDeviceClock::kResyncNs / kMs + 1;

const TimelineCase kTimelineCases[] = {
    // A capture clock settling on its earliest measurement (seen: 3.7 and 1.9 ms earlier,
    // then 1.9 ms later, within the first half second): the count goes on.
    {"SettlingIsNotFollowed", {0, 0, -4, -4, -6, -4, -8}, {0, 0, 0, 0, 0, 0, 0}},
    {"SettlingFromAFirstStampFarOff", {1500, 1500, 1497, 1498, 1492}, {1500, 1500, 1500, 1500, 1500}},
    // Within the clock's own tolerance, either way.
    {"ToleranceEitherWay", {0, kJumpMs - 1, -(kJumpMs - 1), 0}, {0, 0, 0, 0}},
    // A jump (a stall, a slow start's first samples, a reopened device) is taken up at once,
    // and the count goes on from the new stamp.
    {"JumpLater", {0, 0, kJumpMs, kJumpMs, kJumpMs - 3}, {0, 0, kJumpMs, kJumpMs, kJumpMs}},
    {"JumpEarlier", {5, 5, 5 - kJumpMs, 5 - kJumpMs}, {5, 5, 5 - kJumpMs, 5 - kJumpMs}},
    {"SlowStartOfAStream", {0, 0, 1542, 1540, 1538, 1542}, {0, 0, 1542, 1542, 1542, 1542}},
};

class MicTimelineTest : public ::testing::TestWithParam<TimelineCase> {};

// Every frame is cut out at once (hub and engine at one rate: nothing stays pending).
TEST_P(MicTimelineTest, FollowsJumpsOnly) {
    const TimelineCase& c = GetParam();
    ASSERT_EQ(c.stampMs.size(), c.expectedMs.size());
    CMicTimeline time;
    for (size_t k = 0; k < c.stampMs.size(); ++k) {
        const int64_t counted = int64_t(k) * kFrameNs;
        time.Arrive(counted + c.stampMs[k] * kMs, 0);
        EXPECT_EQ(counted + c.expectedMs[k] * kMs, time.FirstNs()) << "frame " << k;
        time.Take(kFrameNs);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, MicTimelineTest, ::testing::ValuesIn(kTimelineCases),
                         [](const ::testing::TestParamInfo<TimelineCase>& info) {
                             return std::string(info.param.name);
                         });

// A resampled hub leaves part of a frame pending: a new hub frame is placed after it, and
// its stamp is judged against where the pending samples end.
TEST(MicTimelinePendingTest, PendingSamplesPrecedeTheNewFrame) {
    CMicTimeline time;
    time.Arrive(100 * kMs, 0);
    time.Take(20 * kMs);  // one 20 ms frame cut out of a 30 ms hub frame: 10 ms pending
    time.Arrive(130 * kMs + 2 * kMs, 10 * kMs);
    EXPECT_EQ(120 * kMs, time.FirstNs());
    time.Arrive(130 * kMs + 40 * kMs, 10 * kMs);
    EXPECT_EQ(160 * kMs, time.FirstNs());
}

}  // namespace
