// The echo delay estimator against a far end and a microphone built sample by sample: the
// microphone is the far end moved by a known delay, scaled and with noise of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "libs/mevik/audio/EchoDelayEstimator.h"
#include "libs/mevik/audio/EchoReference.h"

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = kRate / 50;
constexpr int64_t kFrameNs = 20 * 1000000LL;
constexpr int64_t kStartNs = 5000 * 1000000LL;

struct DelayCase {
    const char* name;
    double delayMs;  // the echo's delay after the far end's stamp; negative: before it
    double echoGain; // 0: the microphone hears none of the far end
    double ownNoise; // the microphone's own noise, standard deviation
};

void PrintTo(const DelayCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs `seconds` of far end and microphone; the first delay reported, in ms, or NAN.
double FirstReportedDelayMs(const DelayCase& c, double seconds) {
    std::mt19937 rng(11);
    std::normal_distribution<double> far(0.0, 3000.0), own(0.0, 1.0);
    const int total = static_cast<int>(seconds * kRate);
    const int shift = static_cast<int>(std::lround(c.delayMs * kRate / 1000));
    // The far end from 0.5 s before the microphone's start to 0.5 s after its end.
    const int lead = kRate / 2;
    std::vector<int16_t> played(static_cast<size_t>(total + 2 * lead));
    for (int16_t& s : played) s = static_cast<int16_t>(std::clamp(far(rng), -32000.0, 32000.0));
    CEchoReference reference(kRate);
    CEchoDelayEstimator estimator(kRate);
    int fed = 0;
    for (int k = 0; k * kFrame + kFrame <= total; ++k) {
        // The far end is played ahead of the microphone, as a device's queue has it.
        while (fed < k * kFrame + lead + kRate / 4) {
            const int64_t at = kStartNs - int64_t(lead) * 1000000000 / kRate + int64_t(fed) * 1000000000 / kRate;
            reference.OnPlayed(played.data() + fed, kFrame, kRate, at);
            fed += kFrame;
        }
        int16_t mic[kFrame];
        for (int i = 0; i < kFrame; ++i) {
            const int t = k * kFrame + i;  // microphone sample t is heard at kStartNs + t
            const double echo = c.echoGain * played[static_cast<size_t>(lead + t - shift)];
            mic[i] = static_cast<int16_t>(std::clamp(echo + c.ownNoise * own(rng), -32000.0, 32000.0));
        }
        int64_t delayNs = 0;
        if (estimator.AddMic(mic, kFrame, kStartNs + int64_t(k) * kFrameNs, reference, &delayNs))
            return double(delayNs) / 1e6;
    }
    return NAN;
}

class EchoDelayEstimatorTest : public ::testing::TestWithParam<DelayCase> {};

// An echo anywhere from 60 ms before its far end's stamp to 250 ms after it is found to
// within a millisecond, under the microphone's own noise, within a second of microphone.
TEST_P(EchoDelayEstimatorTest, FindsTheDelay) {
    const DelayCase& c = GetParam();
    const double got = FirstReportedDelayMs(c, 1.0);
    ASSERT_FALSE(std::isnan(got)) << "no delay reported";
    EXPECT_NEAR(c.delayMs, got, 1.0);
}

const DelayCase kDelayCases[] = {
    {"EchoBeforeItsStamp", -18.5, 0.8, 300},
    {"EchoAtItsStamp", 0, 0.8, 300},
    {"EchoAfterItsStamp", 21.5, 0.5, 300},
    {"LongEchoPath", 150, 0.5, 300},
    {"LatestEcho", 245, 0.5, 300},
    {"InvertedEcho", 40, -0.5, 300},
    {"EchoUnderLoudNoise", 60, 0.3, 1500},
};

INSTANTIATE_TEST_SUITE_P(Echoes, EchoDelayEstimatorTest, ::testing::ValuesIn(kDelayCases),
                         [](const ::testing::TestParamInfo<DelayCase>& info) {
                             return std::string(info.param.name);
                         });

// A microphone that does not hear the far end (a headset), or hears it beyond the searched
// span, gives no delay at all.
TEST(EchoDelayEstimatorSilenceTest, NoEchoNoDelay) {
    EXPECT_TRUE(std::isnan(FirstReportedDelayMs({"NoEcho", 0, 0, 3000}, 3.0)));
    EXPECT_TRUE(std::isnan(FirstReportedDelayMs({"Silence", 0, 0, 0}, 3.0)));
    EXPECT_TRUE(std::isnan(FirstReportedDelayMs({"BeyondTheSpan", 400, 0.8, 300}, 3.0)));
}

}  // namespace
