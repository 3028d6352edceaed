/*
 * Keeps the four microphone processing switches as independent atomics and computes the level of a
 * block of PCM.
 */
#include "libs/mevik/audio/AudioServices.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "libs/mevik/audio/AudioSwitches.h"

namespace {
std::atomic<bool> g_bAEC{true};
std::atomic<bool> g_bNS{true};
std::atomic<bool> g_bVAD{true};
std::atomic<bool> g_bAGC{true};
}  // namespace

void Mevik_SetAudioAEC(bool on) { g_bAEC.store(on); }
void Mevik_SetAudioNS(bool on) { g_bNS.store(on); }
void Mevik_SetAudioVAD(bool on) { g_bVAD.store(on); }
void Mevik_SetAudioAGC(bool on) { g_bAGC.store(on); }

tag_AUDIO_SWITCHES GetAudioSwitches() {
    // Four separate loads: a snapshot taken while another thread sets several switches can mix old
    // and new values.
    return {g_bAEC.load(), g_bNS.load(), g_bVAD.load(), g_bAGC.load()};
}

// With percent 50, an RMS of 16384 gives 16384 * 100 / 50 = 32768, which is full level.
int GetWaveVolume(const void* pcm, int samples, int percent) {
    if (pcm == nullptr || samples <= 0) return 0;
    if (percent <= 0) percent = 100;
    const int16_t* s = static_cast<const int16_t*>(pcm);
    double sum = 0.0;
    for (int i = 0; i < samples; ++i) sum += static_cast<double>(s[i]) * s[i];
    double rms = std::sqrt(sum / samples);
    double level = rms * 100.0 / percent;
    if (level >= 32768.0) return 32768;
    return static_cast<int>(level);
}
