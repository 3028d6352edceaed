#pragma once
// The engine's microphone chain for one 20 ms frame: speexdsp echo canceller against the
// far end, then the preprocessor's residual echo suppression (whenever the canceller is
// on), noise suppression, gain control and voice detection, each by the switch given for
// that frame. Owner thread only.

#include <cstdint>
#include <vector>

#include "libs/mevik/audio/AudioSwitches.h"

struct SpeexEchoState_;
struct SpeexPreprocessState_;

class CAudioProcessor {
public:
    // Length of the echo path the canceller models.
    static constexpr int kEchoTailMs = 100;
    // Most the noise suppressor attenuates noise by (speexdsp's own default).
    static constexpr int kNoiseSuppressDb = -15;

    explicit CAudioProcessor(int rate);
    ~CAudioProcessor();
    CAudioProcessor(const CAudioProcessor&) = delete;
    CAudioProcessor& operator=(const CAudioProcessor&) = delete;

    bool IsValid() const { return m_echo && m_pre; }
    int GetFrameSamples() const { return m_frame; }
    // Processes `mic` in place; `far` is what was played while it was recorded. Returns
    // false when voice detection is on and judged the frame silent.
    bool Process(int16_t* mic, const int16_t* far, const tag_AUDIO_SWITCHES& sw);
    // Forgets the echo path learnt so far (the far end moved against the microphone).
    void ResetEcho();

private:
    void Apply(const tag_AUDIO_SWITCHES& sw);

    const int m_frame;
    SpeexEchoState_* m_echo = nullptr;
    SpeexPreprocessState_* m_pre = nullptr;
    std::vector<int16_t> m_out;
    bool m_bApplied = false;
    tag_AUDIO_SWITCHES m_applied{};
};
