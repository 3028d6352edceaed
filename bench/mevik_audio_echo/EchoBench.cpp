// Echo of white noise through a sound server of its own: the engine plays noise through its
// mixer into a PulseAudio null sink whose monitor is the microphone, so every sample played
// comes back. Each run measures the echo once without cancelling (the baseline) and once
// with it, each with a fresh engine, and prints by how much cancelling lowers the echo in
// each half second after the first write of noise.
//
//   bench_mevik_audio_echo [runs] [seconds]      (defaults: 5 runs of 4 s)

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestSignals.h"
#include "PulseServer.h"
#include "libs/mevik/audio/AudioCodec.h"
#include "libs/mevik/audio/AudioServices.h"
#include "libs/mevik/audio/IAudioEngine.h"
#include "libs/mevik/core/MevikIni.h"
#include "platform/PathResolver.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 16000;
constexpr int kFrame = kRate / 50;

// The microphone samples, each frame kept with its arrival time.
class MicRecorder final : public IAudioCaptureEvent {
public:
    void OnAudioCaptured(int, const void* pcm, int length, int) override {
        const int16_t* s = static_cast<const int16_t*>(pcm);
        std::lock_guard<std::mutex> lock(m_lock);
        m_frames.push_back({Clock::now(), std::vector<int16_t>(s, s + length / 2)});
    }
    void OnAudioEncoded(const void*, int, int, int) override {}
    struct Frame {
        Clock::time_point at;
        std::vector<int16_t> pcm;
    };
    std::vector<Frame> Frames() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_frames;
    }

private:
    std::mutex m_lock;
    std::vector<Frame> m_frames;
};

// The level in dB of the microphone frames that arrived in each half second from t0.
std::vector<double> HalfSecondLevels(const std::vector<MicRecorder::Frame>& frames,
                                     Clock::time_point t0, int halves) {
    std::vector<double> sum(static_cast<size_t>(halves), 0), n(static_cast<size_t>(halves), 0);
    for (const MicRecorder::Frame& f : frames) {
        const double ms = std::chrono::duration<double, std::milli>(f.at - t0).count();
        if (ms < 0) continue;
        const size_t k = static_cast<size_t>(ms / 500);
        if (k >= sum.size()) continue;
        for (int16_t s : f.pcm) sum[k] += double(s) * s;
        n[k] += double(f.pcm.size());
    }
    std::vector<double> db;
    for (size_t k = 0; k < sum.size(); ++k)
        db.push_back(10 * std::log10(n[k] > 0 ? sum[k] / n[k] + 1e-9 : 1e-9));
    return db;
}

// One engine: capture running for a second, then noise through the mixer in real time
// (100 ms ahead) for `seconds`. Returns the half-second levels from the first write.
std::vector<double> MeasureEcho(bool cancel, int seconds, unsigned seed) {
    Mevik_SetAudioAEC(cancel);
    Mevik_SetAudioNS(false);
    Mevik_SetAudioVAD(false);
    Mevik_SetAudioAGC(false);
    IAudioEngine* engine = nullptr;
    if (!CreateIAudioEngine(&engine) || !engine->Open(AUDIO_CODEC_SPEEX_WB, 1, 1, 1, 0)) {
        std::fprintf(stderr, "the engine did not open\n");
        std::exit(1);
    }
    MicRecorder mic;
    engine->StartCapture(0, &mic);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int id = engine->AddMixerInput();
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 3000.0);
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < seconds * 50; ++i) {
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(i * 20 - 100));
        int16_t chunk[kFrame];
        for (int16_t& s : chunk) s = static_cast<int16_t>(std::clamp(noise(gen), -32000.0, 32000.0));
        engine->WriteMixerInput(id, chunk, sizeof(chunk), kRate);
    }
    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(seconds * 1000));
    const std::vector<double> levels = HalfSecondLevels(mic.Frames(), t0, seconds * 2);
    engine->StopCapture();
    engine->RemoveMixerInput(id);
    engine->Release();
    return levels;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 4;
    char tmpl[] = "/tmp/nuvro-echo-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    PulseServer server(dir + "/pulse", PulseServer::Mode::Bare);
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", server.Error().c_str());
        return 1;
    }
    setenv("PULSE_SERVER", server.Address().c_str(), 1);
    setenv("NUVRO_AUDIO_BACKEND", "portaudio", 1);
    SetDataRootOverride(dir);
    WriteIniInt("WaveOut", "WaveOutVolumn", 100, "data\\nuvro.ini");

    std::printf("| run | echo without cancelling (dB) |");
    for (int k = 0; k < seconds * 2; ++k) std::printf(" %.1f-%.1f s |", k * 0.5, k * 0.5 + 0.5);
    std::printf("\n|---|---|");
    for (int k = 0; k < seconds * 2; ++k) std::printf("---|");
    std::printf("\n");
    for (int r = 0; r < runs; ++r) {
        const std::vector<double> base = MeasureEcho(false, seconds, 7 + r);
        const std::vector<double> aec = MeasureEcho(true, seconds, 7 + r);
        // The baseline's level once the echo is there: the median of its later halves.
        std::vector<double> later(base.begin() + 1, base.end());
        std::sort(later.begin(), later.end());
        const double echo = later[later.size() / 2];
        std::printf("| %d | %.1f |", r + 1, echo);
        for (double a : aec) std::printf(" %.1f |", echo - a);
        std::printf("\n");
        if (std::getenv("ECHO_BENCH_RAW")) {
            for (double b : base) std::printf(" %.1f", b);
            std::printf(" (baseline)\n");
            for (double a : aec) std::printf(" %.1f", a);
            std::printf(" (cancelled)\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
