#pragma once
// A streaming mono 16-bit resampler (speexdsp). Equal rates copy the samples through.
// Owner thread only.

#include <cstdint>
#include <vector>

struct SpeexResamplerState_;

class CAudioResampler {
public:
    CAudioResampler() = default;
    ~CAudioResampler();
    CAudioResampler(const CAudioResampler&) = delete;
    CAudioResampler& operator=(const CAudioResampler&) = delete;

    // (Re)configures for the two rates, keeping the filter's history when only the rates
    // change. False for a rate outside 1000..192000 or when speexdsp refuses.
    bool SetRates(int inRate, int outRate);
    int GetInRate() const { return m_inRate; }
    int GetOutRate() const { return m_outRate; }
    // Resamples `count` samples and appends the result to `out`.
    void Process(const int16_t* in, int count, std::vector<int16_t>& out);

    // Resampler quality used everywhere (speexdsp 0..10; 3 is its voice setting).
    static constexpr int kQuality = 3;

private:
    SpeexResamplerState_* m_state = nullptr;
    int m_inRate = 0;
    int m_outRate = 0;
};
