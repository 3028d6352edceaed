#include "libs/mevik/audio/AudioProcessor.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <cstring>

CAudioProcessor::CAudioProcessor(int rate) : m_frame(rate / 50), m_out(static_cast<size_t>(rate / 50)) {
    m_echo = speex_echo_state_init(m_frame, rate * kEchoTailMs / 1000);
    m_pre = speex_preprocess_state_init(m_frame, rate);
    if (m_echo) {
        spx_int32_t r = rate;
        speex_echo_ctl(m_echo, SPEEX_ECHO_SET_SAMPLING_RATE, &r);
    }
}

CAudioProcessor::~CAudioProcessor() {
    if (m_pre) speex_preprocess_state_destroy(m_pre);
    if (m_echo) speex_echo_state_destroy(m_echo);
}

void CAudioProcessor::Apply(const tag_AUDIO_SWITCHES& sw) {
    if (m_bApplied && sw.bAEC == m_applied.bAEC && sw.bNS == m_applied.bNS &&
        sw.bVAD == m_applied.bVAD && sw.bAGC == m_applied.bAGC)
        return;
    spx_int32_t on;
    // speexdsp applies its spectral gain, and with it the suppression of the echo the
    // canceller left behind, only while its denoiser runs. With the canceller on the
    // denoiser therefore always runs; without noise suppression it is allowed no
    // attenuation of noise (0 dB), so that only the residual echo is suppressed.
    on = (sw.bNS || sw.bAEC) ? 1 : 0;
    speex_preprocess_ctl(m_pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
    spx_int32_t noiseDb = sw.bNS ? kNoiseSuppressDb : 0;
    speex_preprocess_ctl(m_pre, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noiseDb);
    on = sw.bAGC ? 1 : 0;
    speex_preprocess_ctl(m_pre, SPEEX_PREPROCESS_SET_AGC, &on);
    // speexdsp warns on stderr at every change of this one; it starts off.
    if (sw.bVAD != (m_bApplied ? m_applied.bVAD : false)) {
        on = sw.bVAD ? 1 : 0;
        speex_preprocess_ctl(m_pre, SPEEX_PREPROCESS_SET_VAD, &on);
    }
    // The canceller's residual tells the preprocessor how much echo is left to suppress.
    speex_preprocess_ctl(m_pre, SPEEX_PREPROCESS_SET_ECHO_STATE, sw.bAEC ? m_echo : nullptr);
    m_applied = sw;
    m_bApplied = true;
}

bool CAudioProcessor::Process(int16_t* mic, const int16_t* far, const tag_AUDIO_SWITCHES& sw) {
    if (!IsValid()) return true;
    Apply(sw);
    if (sw.bAEC) {
        speex_echo_cancellation(m_echo, mic, far, m_out.data());
        std::memcpy(mic, m_out.data(), m_out.size() * 2);
    }
    if (!sw.bAEC && !sw.bNS && !sw.bAGC && !sw.bVAD) return true;
    int voice = speex_preprocess_run(m_pre, mic);
    return !sw.bVAD || voice != 0;
}

void CAudioProcessor::ResetEcho() {
    if (m_echo) speex_echo_state_reset(m_echo);
}
