#include "libs/mevik/audio/EchoDelayEstimator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "libs/mevik/audio/EchoReference.h"

namespace {
constexpr int kValuesPerSecond = 2000;
constexpr int64_t kMs = 1000000;
// Two blocks agree when their delays differ by at most this much.
constexpr int64_t kAgreeNs = 1 * kMs;
}  // namespace

CEchoDelayEstimator::CEchoDelayEstimator(int rate)
    : m_rate(rate),
      m_factor(std::max(1, rate / kValuesPerSecond)),
      m_blockValues(rate / std::max(1, rate / kValuesPerSecond) * kBlockMs / 1000) {}

bool CEchoDelayEstimator::AddMic(const int16_t* mic, int samples, int64_t startNs,
                                 CEchoReference& far, int64_t* delayNs) {
    // A microphone that does not follow on (its clock jumped) starts the blocks anew.
    const int64_t sampleNs = 1000000000LL / m_rate;
    if (m_nextNs < 0 || std::llabs(startNs - m_nextNs) > 2 * sampleNs) {
        m_block.clear();
        m_judged.clear();
        m_summed = 0;
        m_sum = 0;
        m_bHaveLast = false;
    }
    m_nextNs = startNs + int64_t(samples) * 1000000000LL / m_rate;
    bool found = false;
    for (int i = 0; i < samples; ++i) {
        if (m_block.empty() && m_summed == 0) m_blockNs = startNs + int64_t(i) * 1000000000LL / m_rate;
        m_sum += mic[i];
        if (++m_summed < m_factor) continue;
        m_block.push_back(m_sum);
        m_sum = 0;
        m_summed = 0;
        if (static_cast<int>(m_block.size()) < m_blockValues) continue;
        if (!m_judged.empty()) {
            int64_t d = 0;
            if (Estimate(m_judged, m_judgedNs, far, &d)) {
                if (m_bHaveLast && std::llabs(d - m_lastNs) <= kAgreeNs) {
                    *delayNs = d;
                    found = true;
                }
                m_bHaveLast = true;
                m_lastNs = d;
            } else {
                m_bHaveLast = false;
            }
        }
        m_judged.swap(m_block);
        m_judgedNs = m_blockNs;
        m_block.clear();
    }
    return found;
}

bool CEchoDelayEstimator::Estimate(const std::vector<float>& block, int64_t blockNs,
                                   CEchoReference& far, int64_t* delayNs) {
    const int valueNs = static_cast<int>(int64_t(m_factor) * 1000000000LL / m_rate);
    const int early = static_cast<int>(int64_t(kEarliestMs) * kMs / valueNs);
    const int late = static_cast<int>(int64_t(kLatestMs) * kMs / valueNs);
    const int n = static_cast<int>(block.size());
    // The far end from kLatestMs before the block to kEarliestMs after it.
    const int farValues = late + n + early;
    m_farRaw.resize(static_cast<size_t>(farValues) * static_cast<size_t>(m_factor));
    far.Read(blockNs - int64_t(late) * valueNs, m_farRaw.data(), static_cast<int>(m_farRaw.size()));
    m_far.assign(static_cast<size_t>(farValues), 0.0f);
    for (size_t i = 0; i < m_farRaw.size(); ++i) m_far[i / static_cast<size_t>(m_factor)] += m_farRaw[i];

    double micEnergy = 0;
    for (float v : block) micEnergy += double(v) * v;
    if (micEnergy <= 0) return false;
    // Far energy of the window for each delay, slid along.
    double farEnergy = 0;
    for (int i = 0; i < n; ++i) farEnergy += double(m_far[static_cast<size_t>(late + early + i)]) * m_far[static_cast<size_t>(late + early + i)];
    double best = 0;
    int bestLag = 0;
    // Delay `lag` values: microphone value i against far value (late + i - lag).
    for (int lag = -early; lag <= late; ++lag) {
        const float* f = m_far.data() + (late - lag);
        if (lag > -early) {
            // The window moved one value earlier: add its new first value, drop its last.
            const double in = f[0], out = f[n];
            farEnergy += in * in - out * out;
        }
        double c = 0;
        for (int i = 0; i < n; ++i) c += double(block[static_cast<size_t>(i)]) * f[i];
        if (farEnergy <= 0) continue;
        const double r = std::fabs(c) / std::sqrt(micEnergy * farEnergy);
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    if (best < kMinCorrelation) return false;
    *delayNs = int64_t(bestLag) * valueNs;
    return true;
}
