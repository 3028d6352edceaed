#pragma once
// Finds how long after its far end the echo reaches the microphone, from the signals
// themselves: the microphone (before echo cancelling) against what was played, both summed
// to 2000 values a second, correlated over every delay from kEarliestMs before the far
// end's stamp to kLatestMs after it. How the two stamps relate differs from one sound
// server set-up to the next by tens of milliseconds, more than the canceller's tail can
// spare. Each quarter second of microphone is judged once the far end is surely there (a
// quarter second later); a delay is reported when two quarters in a row show the same
// clear peak. Owner thread only.

#include <cstdint>
#include <vector>

class CEchoReference;

class CEchoDelayEstimator {
public:
    explicit CEchoDelayEstimator(int rate);

    // One microphone frame recorded from `startNs` on, before echo cancelling. True when a
    // delay was found, in *delayNs (the echo comes that long after the far end's stamp;
    // negative: before it).
    bool AddMic(const int16_t* mic, int samples, int64_t startNs, CEchoReference& far,
                int64_t* delayNs);

    static constexpr int kEarliestMs = 60;
    static constexpr int kLatestMs = 250;
    static constexpr int kBlockMs = 250;
    // The least normalised correlation that counts as an echo.
    static constexpr double kMinCorrelation = 0.4;

private:
    // The delay of the best peak of `block` (recorded from blockNs on), or false.
    bool Estimate(const std::vector<float>& block, int64_t blockNs, CEchoReference& far,
                  int64_t* delayNs);

    const int m_rate;
    const int m_factor;       // samples summed into one value
    const int m_blockValues;  // values in a block
    std::vector<float> m_block;    // the block being filled
    int64_t m_blockNs = 0;
    std::vector<float> m_judged;   // the block waiting for its far end
    int64_t m_judgedNs = 0;
    float m_sum = 0;
    int m_summed = 0;
    int64_t m_nextNs = -1;         // the time the next microphone sample should have
    bool m_bHaveLast = false;
    int64_t m_lastNs = 0;          // the previous block's delay
    std::vector<int16_t> m_farRaw;
    std::vector<float> m_far;
};
