#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <random>

#include "AudioEngineFixture.h"
#include "libs/mevik/audio/AudioCodec.h"
#include "libs/mevik/audio/IAudioEngine.h"

namespace {

// Under ThreadSanitizer the process runs several times slower than real time needs and the
// canceller gets its far end and microphone less evenly: it must still take a clear part
// of the echo away, the full figure is left to the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr double kEchoReducedDb = 6.0;
constexpr int kCatchUpMs = 2000;  // the microphone's lag behind the writer at the end
#else
constexpr double kEchoReducedDb = 10.0;
constexpr int kCatchUpMs = 300;
#endif

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

using AudioEngineFileTest = FileBackendTest;

// 440 Hz written at 8 kHz and 1 kHz written at 16 kHz come out of the 16 kHz output at
// their amplitudes times the [WaveOut] volume (50 unless set).
TEST_F(AudioEngineFileTest, MixesInputsOfDifferentRatesAtExpectedLevels) {
    struct Case {
        int volume;  // 0 = not written, the default 50 applies
        double gain;
    };
    for (Case c : {Case{0, 0.5}, Case{100, 1.0}}) {
        SCOPED_TRACE(c.volume);
        if (c.volume) SetOutputVolume(c.volume);
        IAudioEngine* engine = OpenTestEngine();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->GetCodec(), AUDIO_CODEC_SPEEX_WB);
        int low = engine->AddMixerInput();
        int high = engine->AddMixerInput();
        ASSERT_NE(low, -1);
        ASSERT_NE(high, -1);
        ASSERT_NE(low, high);
        std::vector<int16_t> a = audiotest::Sine(440, 8000, 8000, 1.6);
        std::vector<int16_t> b = audiotest::Sine(1000, 16000, 12000, 1.6);
        PacedProduce(80, 150, [&](int i) {
            EXPECT_TRUE(engine->WriteMixerInput(low, a.data() + i * 160, 320, 8000));
            EXPECT_TRUE(engine->WriteMixerInput(high, b.data() + i * 320, 640, 16000));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        engine->Release();

        std::vector<int16_t> out;
        int rate = 0;
        ASSERT_TRUE(audiotest::ReadWav(OutPath(), out, &rate));
        ASSERT_EQ(rate, 16000);
        size_t first = 0;
        while (first < out.size() && std::abs(out[first]) < 200) ++first;
        ASSERT_LT(first + 16000, out.size()) << "the tones never reached the output";
        // 100 ms windows over the steady part; the median ignores a window that a late
        // writer left short.
        std::vector<double> at440, at1k, at700;
        for (size_t w = first + 3200; w + 1600 <= first + 16000 + 3200 && w + 1600 <= out.size();
             w += 1600) {
            at440.push_back(audiotest::GoertzelAmplitude(out, w, w + 1600, 440, 16000));
            at1k.push_back(audiotest::GoertzelAmplitude(out, w, w + 1600, 1000, 16000));
            at700.push_back(audiotest::GoertzelAmplitude(out, w, w + 1600, 700, 16000));
        }
        EXPECT_NEAR(Median(at440), 8000 * c.gain, 8000 * c.gain * 0.1);
        EXPECT_NEAR(Median(at1k), 12000 * c.gain, 12000 * c.gain * 0.1);
        EXPECT_LT(Median(at700), 300) << "energy between the tones";
    }
}

// White noise as the far end of the echo cases (16 kHz).
std::vector<int16_t> FarNoise(int seconds) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 3000.0);
    std::vector<int16_t> far(static_cast<size_t>(16000 * seconds));
    for (int16_t& s : far) s = static_cast<int16_t>(std::clamp(noise(rng), -32000.0, 32000.0));
    return far;
}

// The level of 20 ms frames [fromMs/20, toMs/20) of `frames`.
double FramesLevelDb(const std::vector<std::vector<int16_t>>& frames, int fromMs, int toMs) {
    std::vector<int16_t> x;
    for (int n = fromMs / 20; n < toMs / 20 && n < int(frames.size()); ++n)
        x.insert(x.end(), frames[static_cast<size_t>(n)].begin(), frames[static_cast<size_t>(n)].end());
    return audiotest::RmsDb(x, 0, x.size());
}

// The microphone file's 20 ms frames, as the capture delivers them without processing.
std::vector<std::vector<int16_t>> MicFrames(const std::vector<int16_t>& mic) {
    std::vector<std::vector<int16_t>> frames;
    for (size_t i = 0; i + 320 <= mic.size(); i += 320) frames.emplace_back(mic.begin() + i, mic.begin() + i + 320);
    return frames;
}

// Plays `far` into a mixer input in real time with echo cancelling on and the microphone
// file in place; the delivered frames (frame n is microphone samples [320 n, 320 (n + 1))).
// `before(i)` runs before the i-th 20 ms is written.
std::vector<std::vector<int16_t>> RunEchoEngine(const std::vector<int16_t>& far,
                                                const std::function<void(int)>& before) {
    IAudioEngine* engine = OpenTestEngine();
    EXPECT_NE(engine, nullptr);
    if (!engine) return {};
    int input = engine->AddMixerInput();
    EXPECT_NE(input, -1);
    CaptureRecorder rec;
    EXPECT_TRUE(engine->StartCapture(0, &rec));
    PacedProduce(static_cast<int>(far.size() / 320), 150, [&](int i) {
        before(i);
        engine->WriteMixerInput(input, far.data() + i * 320, 640, 16000);
    });
    // The writer ran ahead of the clock; let the microphone catch up.
    std::this_thread::sleep_for(std::chrono::milliseconds(kCatchUpMs));
    engine->StopCapture();
    engine->Release();
    return rec.Frames();
}

// White noise as the far end, echoed into the microphone 150 ms later at -6 dB. With
// echo cancelling the delivered microphone loses at least 10 dB once the canceller has
// converged; switched off while running, the echo comes through again.
TEST_F(AudioEngineFileTest, CancelsEchoUntilSwitchedOff) {
    const int rate = 16000;
    const std::vector<int16_t> far = FarNoise(7);
    std::vector<int16_t> mic(far.size(), 0);
    const size_t delay = rate * 150 / 1000;
    for (size_t i = delay; i < mic.size(); ++i) mic[i] = static_cast<int16_t>(far[i - delay] / 2);
    ASSERT_TRUE(audiotest::WriteWav(MicPath(), mic, rate));
    SetOutputVolume(100);
    SetSwitches(true, false, false, false);

    const std::vector<std::vector<int16_t>> frames = RunEchoEngine(far, [](int i) {
        if (i == 5 * 50) Mevik_SetAudioAEC(false);  // at 5 s
    });
    ASSERT_GE(frames.size(), size_t(6800 / 20)) << "the measured span was not captured";
    const std::vector<std::vector<int16_t>> heard = MicFrames(mic);
    // The canceller needs a few seconds to converge on noise over its 320 ms tail; the
    // switch lands up to 0.3 s early on the microphone's clock (the writer runs ahead).
    double micOn = FramesLevelDb(heard, 3200, 4400), outOn = FramesLevelDb(frames, 3200, 4400);
    double micOff = FramesLevelDb(heard, 5400, 6800), outOff = FramesLevelDb(frames, 5400, 6800);
    EXPECT_GE(micOn - outOn, kEchoReducedDb) << "echo cancelling on";
    EXPECT_LT(std::abs(micOff - outOff), 2.0) << "echo cancelling switched off";
}

// The echo path steps while the canceller runs (a sound server skipping a period that
// neither device clock takes for a jump): the echo comes 20 ms later than it did, still
// well within the canceller's tail. The canceller is started anew on the new path and
// cancels again within two seconds.
TEST_F(AudioEngineFileTest, CancelsEchoAgainAfterItsPathSteps) {
    const int rate = 16000;
    const std::vector<int16_t> far = FarNoise(8);
    std::vector<int16_t> mic(far.size(), 0);
    const size_t stepAt = size_t(rate) * 7 / 2;  // 3.5 s
    for (size_t i = 0; i < mic.size(); ++i) {
        const size_t delay = size_t(rate) * (i < stepAt ? 150 : 170) / 1000;
        if (i >= delay) mic[i] = static_cast<int16_t>(far[i - delay] / 2);
    }
    ASSERT_TRUE(audiotest::WriteWav(MicPath(), mic, rate));
    SetOutputVolume(100);
    SetSwitches(true, false, false, false);

    const std::vector<std::vector<int16_t>> frames = RunEchoEngine(far, [](int) {});
    ASSERT_GE(frames.size(), size_t(7800 / 20)) << "the measured span was not captured";
    const std::vector<std::vector<int16_t>> heard = MicFrames(mic);
    const double before = FramesLevelDb(heard, 2400, 3400) - FramesLevelDb(frames, 2400, 3400);
    const double after = FramesLevelDb(heard, 5800, 7800) - FramesLevelDb(frames, 5800, 7800);
    std::printf("echo reduced by %.1f dB before the step, %.1f dB 2.3-4.3 s after it\n", before, after);
    EXPECT_GE(before, kEchoReducedDb) << "before the step";
    EXPECT_GE(after, kEchoReducedDb) << "after the step";
}

// A microphone file of voice-like bursts around 1.5 s of silence: with voice detection on
// the silent frames are not delivered, except for the detector's hang-over after speech
// (about 0.4 s, so that word endings survive); with it off every frame is.
TEST_F(AudioEngineFileTest, VoiceDetectionDropsSilentFrames) {
    const int rate = 16000;
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<int16_t> mic;
    auto burst = [&](double seconds) {
        // Noise shaped by a 4 Hz syllable envelope, as speech is.
        for (int i = 0; i < int(seconds * rate); ++i) {
            double env = 0.55 + 0.45 * std::sin(2 * M_PI * 4 * i / rate);
            mic.push_back(static_cast<int16_t>(4000 * env * noise(rng)));
        }
    };
    burst(0.8);
    const size_t silentFrom = mic.size() / 320;
    mic.resize(mic.size() + rate * 3 / 2, 0);
    const size_t silentTo = mic.size() / 320;
    burst(0.6);
    const size_t total = mic.size() / 320;
    ASSERT_TRUE(audiotest::WriteWav(MicPath(), mic, rate));

    for (bool vad : {false, true}) {
        SCOPED_TRACE(vad);
        SetSwitches(false, true, vad, false);
        IAudioEngine* engine = OpenTestEngine();
        ASSERT_NE(engine, nullptr);
        CaptureRecorder rec;
        ASSERT_TRUE(engine->StartCapture(0, &rec));
        // After the file the back end records silence: the file has been read once a silent
        // frame follows the second burst (the hang-over delivers some even with detection on).
        // A loaded machine may take much longer than the file's own 3 s.
        auto loudness = [&] {
            std::vector<bool> out;
            for (const auto& f : rec.Frames()) out.push_back(audiotest::RmsDb(f, 0, f.size()) >= 10);
            return out;
        };
        auto fileRead = [&] {
            std::vector<bool> l = loudness();
            auto first = std::find(l.begin(), l.end(), true);
            int changes = 0;
            for (auto it = first; it != l.end() && it + 1 != l.end(); ++it) changes += *it != *(it + 1);
            return changes >= 3;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(total * 20 + 20000);
        while (!fileRead() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        engine->StopCapture();
        engine->Release();
        // What was delivered of the file and the 100 ms after it: the file ends in speech, so
        // that is up to its last loud frame and five more; later frames are the back end's own
        // silence, however long the wait took.
        std::vector<bool> l = loudness();
        const auto lastLoud = std::find(l.rbegin(), l.rend(), true);
        ASSERT_NE(lastLoud, l.rend()) << "nothing loud was delivered";
        l.resize(std::min(l.size(), static_cast<size_t>(l.rend() - lastLoud) + 5));
        const size_t loud = static_cast<size_t>(std::count(l.begin(), l.end(), true));
        const size_t silent = l.size() - loud;
        const size_t speechFrames = total - (silentTo - silentFrom);
        if (!vad) {
            EXPECT_GE(silent, silentTo - silentFrom);
            EXPECT_GE(loud, speechFrames - 5);
        } else {
            EXPECT_LE(silent, (silentTo - silentFrom) / 2) << "silent frames were delivered";
            EXPECT_GE(loud, speechFrames / 2) << "voice was dropped";
        }
    }
}

// Without a sound device (CI has none) the engine still opens, mixes and captures.
TEST(AudioEngineNoDevice, OpensAndRunsWithoutSoundDevice) {
    for (const char* backend : {"null", "auto", "portaudio"}) {
        SCOPED_TRACE(backend);
        setenv("NUVRO_AUDIO_BACKEND", backend, 1);
        IAudioEngine* engine = OpenTestEngine();
        ASSERT_NE(engine, nullptr);
        int input = engine->AddMixerInput();
        ASSERT_NE(input, -1);
        // Silence: on a machine that has a sound card this test plays through it.
        std::vector<int16_t> pcm(800, 0);
        EXPECT_TRUE(engine->WriteMixerInput(input, pcm.data(), int(pcm.size() * 2), 8000));
        Mevik_SetAudioVAD(false);
        CaptureRecorder rec;
        ASSERT_TRUE(engine->StartCapture(0, &rec));
        EXPECT_TRUE(rec.WaitFor(3, 5000)) << "no microphone frames";
        engine->StopCapture();
        Mevik_SetAudioVAD(true);
        engine->RemoveMixerInput(input);
        EXPECT_FALSE(engine->WriteMixerInput(input, pcm.data(), 320, 8000));
        engine->Release();
    }
    unsetenv("NUVRO_AUDIO_BACKEND");
}

// Channels write their input from receive threads while the window thread closes them:
// removal while a write runs is safe, and writes to the removed id fail.
TEST(AudioEngineMixer, RemoveInputWhileWritten) {
    setenv("NUVRO_AUDIO_BACKEND", "null", 1);
    IAudioEngine* engine = OpenTestEngine();
    ASSERT_NE(engine, nullptr);
    std::atomic<int> id{engine->AddMixerInput()};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<int16_t> pcm = audiotest::Sine(440, 32000, 3000, 0.02);
        while (!stop.load()) engine->WriteMixerInput(id.load(), pcm.data(), int(pcm.size() * 2), 32000);
    });
    for (int i = 0; i < 200; ++i) {
        int old = id.load();
        id.store(engine->AddMixerInput());
        engine->RemoveMixerInput(old);
        int16_t pcm[160] = {};
        EXPECT_FALSE(engine->WriteMixerInput(old, pcm, 320, 8000));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.store(true);
    writer.join();
    engine->Release();
    unsetenv("NUVRO_AUDIO_BACKEND");
}

TEST(AudioEngineOpen, RefusesBadArgumentsAndClosedUse) {
    setenv("NUVRO_AUDIO_BACKEND", "null", 1);
    IAudioEngine* engine = nullptr;
    ASSERT_TRUE(CreateIAudioEngine(&engine));
    CaptureRecorder rec;
    EXPECT_EQ(engine->GetCodec(), AUDIO_CODEC_NONE);
    EXPECT_EQ(engine->AddMixerInput(), -1) << "not open";
    EXPECT_FALSE(engine->StartCapture(0, &rec)) << "not open";
    EXPECT_FALSE(engine->Open(17, 1, 1, 1, 0)) << "no codec";
    EXPECT_FALSE(engine->Open(21, 2, 1, 1, 0)) << "stereo";
    ASSERT_TRUE(engine->Open(AUDIO_CODEC_SPEEX_UWB, 1, 1, 0, 0));
    EXPECT_FALSE(engine->Open(21, 1, 1, 1, 0)) << "second open";
    EXPECT_FALSE(engine->StartCapture(0, &rec)) << "opened without capture";
    EXPECT_FALSE(engine->StartCapture(0, nullptr));
    int id = engine->AddMixerInput();
    ASSERT_NE(id, -1);
    int16_t pcm[160] = {};
    EXPECT_FALSE(engine->WriteMixerInput(id, pcm, 320, 0)) << "no rate";
    EXPECT_FALSE(engine->WriteMixerInput(id, nullptr, 320, 8000));
    EXPECT_FALSE(engine->WriteMixerInput(id + 1, pcm, 320, 8000)) << "unknown id";
    EXPECT_TRUE(engine->WriteMixerInput(id, pcm, 320, 8000));
    engine->StopCapture();  // nothing runs: harmless
    engine->Release();
    unsetenv("NUVRO_AUDIO_BACKEND");
}

}  // namespace
