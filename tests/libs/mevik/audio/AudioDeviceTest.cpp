// Sound through a real sound server: a PulseAudio daemon of the test's own with a null sink
// (the default sink) and its monitor (the default source), reached through PortAudio and
// ALSA's pulse plug-in. One table of cases: playback, capture, a capture that starts while
// playback runs, echo cancelling of broadband echo, the server killed and started again,
// and the device lists. Every case ends with timed Stop and Release calls.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <sstream>
#include <thread>

#include "AudioEngineFixture.h"
#include "PulseServer.h"
#include "libs/mevik/audio/AudioCodec.h"
#include "libs/mevik/audio/DeviceClock.h"
#include "libs/mevik/audio/IAudioCodec.h"
#include "libs/mevik/audio/IAudioEngine.h"
#include "libs/mevik/audio/IAudioPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = PulseServer::kRate;

// Under ThreadSanitizer the process runs several times slower than real time needs, so the
// figures of sound quality, start-up time and CPU are left to the other builds; what the
// audio threads do (and that they do it without races) is checked in all.
#if defined(__SANITIZE_THREAD__)
constexpr bool kRealTimeFigures = false;
#else
constexpr bool kRealTimeFigures = true;
#endif

enum class Case {
    kMixerPlayback,
    kPlayerPlayback,
    kCapture,
    kCaptureAfterPlayback,
    kEchoOfNoise,
    kServerKilledDuringPlayback,
    kServerKilledDuringCapture,
    kServerKilledDuringBoth,
    kServerAbsentAtStart,
    kDeviceLists,
};

struct DeviceCase {
    const char* name;
    Case what;
};

const DeviceCase kCases[] = {
    {"MixerPlayback", Case::kMixerPlayback},
    {"PlayerPlayback", Case::kPlayerPlayback},
    {"Capture", Case::kCapture},
    {"CaptureAfterPlayback", Case::kCaptureAfterPlayback},
    {"EchoOfNoise", Case::kEchoOfNoise},
    {"ServerKilledDuringPlayback", Case::kServerKilledDuringPlayback},
    {"ServerKilledDuringCapture", Case::kServerKilledDuringCapture},
    {"ServerKilledDuringBoth", Case::kServerKilledDuringBoth},
    {"ServerAbsentAtStart", Case::kServerAbsentAtStart},
    {"DeviceLists", Case::kDeviceLists},
};

std::string PrintName(const testing::TestParamInfo<DeviceCase>& info) { return info.param.name; }
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

// CPU time (user and system) of the whole process, in seconds.
double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long MsSince(Clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

std::vector<int16_t> WhiteNoise(double seconds, double amplitude, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0.0, amplitude);
    std::vector<int16_t> out(static_cast<size_t>(kRate * seconds));
    for (int16_t& s : out) s = static_cast<int16_t>(std::clamp(d(gen), -32000.0, 32000.0));
    return out;
}

// Collects the engine's microphone frames with their arrival times.
class MicRecorder final : public IAudioCaptureEvent {
public:
    void OnAudioCaptured(int, const void* pcm, int length, int) override {
        std::lock_guard<std::mutex> lock(m_lock);
        const int16_t* s = static_cast<const int16_t*>(pcm);
        m_samples.insert(m_samples.end(), s, s + length / 2);
        m_arrivals.push_back(Clock::now());
        if (length != int(sizeof(int16_t)) * (kRate / 50)) ++m_otherSizes;
    }
    // Callbacks whose frame was not one of 20 ms.
    size_t OtherFrameSizes() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_otherSizes;
    }
    void OnAudioEncoded(const void*, int, int, int) override {}
    std::vector<int16_t> Samples() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_samples;
    }
    std::vector<Clock::time_point> Arrivals() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_arrivals;
    }
    size_t FramesSince(Clock::time_point t) {
        std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<size_t>(std::count_if(m_arrivals.begin(), m_arrivals.end(),
                                                 [t](Clock::time_point a) { return a >= t; }));
    }

private:
    std::mutex m_lock;
    std::vector<int16_t> m_samples;
    std::vector<Clock::time_point> m_arrivals;
    size_t m_otherSizes = 0;
};

// Feeds a mixer input in real time on its own thread (20 ms a step, 100 ms ahead) with a
// looped signal, until stopped.
class MixerFeeder {
public:
    MixerFeeder(IAudioEngine* engine, std::vector<int16_t> signal)
        : m_engine(engine), m_signal(std::move(signal)), m_id(engine->AddMixerInput()) {
        m_thread = std::thread([this] {
            const auto start = Clock::now();
            size_t pos = 0;
            for (int i = 0; !m_stop.load(); ++i) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(i * 20 - 100));
                int16_t chunk[kRate / 50];
                for (int16_t& s : chunk) s = m_signal[pos++ % m_signal.size()];
                if (i == 0) m_firstNs.store(Clock::now().time_since_epoch().count());
                m_engine->WriteMixerInput(m_id, chunk, sizeof(chunk), kRate);
            }
        });
    }
    ~MixerFeeder() {
        m_stop.store(true);
        m_thread.join();
        m_engine->RemoveMixerInput(m_id);
    }
    bool Ok() const { return m_id != -1; }
    Clock::time_point FirstWrite() const {
        return Clock::time_point(Clock::duration(m_firstNs.load()));
    }

private:
    IAudioEngine* m_engine;
    std::vector<int16_t> m_signal;
    int m_id;
    std::atomic<bool> m_stop{false};
    std::atomic<Clock::rep> m_firstNs{0};
    std::thread m_thread;
};

// Lines the library printed, from a captured stderr.
size_t CountLines(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Mevik audio: ", 0) == 0 && line.find(part) != std::string::npos) ++n;
    return n;
}

class AudioDeviceTest : public ::testing::TestWithParam<DeviceCase> {
protected:
    void SetUp() override {
        m_server = std::make_unique<PulseServer>(m_dir.File("pulse"));
        if (!m_server->Start()) GTEST_SKIP() << "no sound server: " << m_server->Error();
        SetDataRootOverride(m_dir.Path());
        ASSERT_TRUE(WriteIniInt("WaveOut", "WaveOutVolumn", 100, "data\\nuvro.ini"));
        setenv("PULSE_SERVER", m_server->Address().c_str(), 1);
        setenv("NUVRO_AUDIO_BACKEND", "portaudio", 1);
        tag_AUDIO_DEVICE_TIMING timing;
        timing.nStallMs = 400;
        timing.nRetryMs = 300;
        timing.nSlowRetryMs = 1000;
        SetAudioDeviceTiming(timing);
        SetAudioSwitches(false, false, false, false);
    }
    void TearDown() override {
        unsetenv("NUVRO_AUDIO_BACKEND");
        SetDataRootOverride("");
        SetAudioDeviceTiming(tag_AUDIO_DEVICE_TIMING{});
        SetAudioSwitches(true, true, true, true);
    }
    // Times StopCapture and Release of an engine.
    void EndEngine(IAudioEngine* engine, const char* state) {
        auto t0 = Clock::now();
        engine->StopCapture();
        const long stopMs = MsSince(t0);
        t0 = Clock::now();
        engine->Release();
        const long releaseMs = MsSince(t0);
        std::printf("%s, %s: StopCapture %ld ms, Release %ld ms\n", GetParam().name, state,
                    stopMs, releaseMs);
        EXPECT_LT(stopMs, 500) << state;
        EXPECT_LT(releaseMs, 500) << state;
    }
    // Records the monitor for `ms` and fits `freq` over its middle. A recording that came
    // out short fails the test only when `mustRecord`.
    audiotest::ToneFit RecordTone(int ms, double freq, bool mustRecord = true) {
        EXPECT_TRUE(m_server->StartRecording());
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::vector<int16_t> got = m_server->StopRecording();
        if (got.size() < size_t(kRate) / 4) {
            if (mustRecord) ADD_FAILURE() << "the monitor recorded " << got.size() << " samples";
            return {0, -100};
        }
        return audiotest::FitTone(got, got.size() / 4, got.size() * 3 / 4, freq, kRate);
    }
    // Waits until the monitor carries `freq` at about `amplitude` again.
    bool ToneComesBack(double freq, double amplitude, int withinMs) {
        const auto t0 = Clock::now();
        while (MsSince(t0) < withinMs) {
            audiotest::ToneFit f = RecordTone(800, freq, false);
            if (f.amplitude > amplitude * 0.7) return true;
        }
        return false;
    }

    void RunMixerPlayback();
    void RunPlayerPlayback();
    void RunCapture(bool afterPlayback);
    void RunEchoOfNoise();
    void RunServerKilled(bool playback, bool capture);
    void RunServerAbsentAtStart();
    void ExpectResumed(bool playback, bool capture, MicRecorder& mic);
    void RunDeviceLists();

    TestTempDir m_dir;
    std::unique_ptr<PulseServer> m_server;
};

void AudioDeviceTest::RunMixerPlayback() {
    IAudioEngine* engine = OpenTestEngine();
    ASSERT_NE(nullptr, engine);
    ASSERT_TRUE(m_server->StartRecording());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto recordStart = Clock::now() - std::chrono::milliseconds(300);
    auto feeder = std::make_unique<MixerFeeder>(engine, audiotest::Sine(1000, kRate, 10000, 1.0));
    ASSERT_TRUE(feeder->Ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::vector<int16_t> got = m_server->StopRecording();
    ASSERT_GT(got.size(), size_t(kRate));
    const audiotest::ToneFit f = audiotest::FitTone(got, got.size() * 2 / 3, got.size(), 1000, kRate);
    if (kRealTimeFigures) {
        EXPECT_NEAR(10000, f.amplitude, 600) << "the mixer's tone on the sink";
        EXPECT_GT(f.snrDb, 30);
    }
    // From the first write to the first loud sample on the monitor (the recorder's own
    // start-up latency included, so this is an upper bound).
    size_t first = 0;
    while (first < got.size() && std::abs(got[first]) < 3000) ++first;
    const double latencyMs =
        std::chrono::duration<double, std::milli>(recordStart - feeder->FirstWrite()).count() +
        first * 1000.0 / kRate;
    std::printf("MixerPlayback: amplitude %.0f of 10000, %.1f dB, at most %.0f ms from the "
                "first write to the sink\n", f.amplitude, f.snrDb, latencyMs);
    EXPECT_LT(latencyMs, 1000);
    feeder.reset();
    EndEngine(engine, "playing");
}

void AudioDeviceTest::RunPlayerPlayback() {
    IAudioPlayer* player = nullptr;
    ASSERT_TRUE(CreateIAudioPlayer(&player));
    ASSERT_TRUE(player->Open(0, 0, AUDIO_CODEC_SPEEX_WB, 1));
    IAudioEncoder* encoder = nullptr;
    ASSERT_TRUE(CreateIAudioEncoder(AUDIO_CODEC_SPEEX_WB, &encoder));
    ASSERT_TRUE(encoder->Open(0));
    const std::vector<int16_t> tone = audiotest::Sine(700, kRate, 8000, 3.0);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        const auto start = Clock::now();
        for (int i = 0; !stop.load() && (i + 1) * 320 <= int(tone.size()); ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i * 20 - 100));
            uint8_t packet[1024];
            int length = sizeof(packet);
            if (encoder->Encode(tone.data() + i * 320, 640, packet, &length))
                player->PlayFrame(packet, length, AUDIO_CODEC_SPEEX_WB, DWORD(i * 20));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const audiotest::ToneFit f = RecordTone(1500, 700);
    stop.store(true);
    sender.join();
    if (kRealTimeFigures) {
        EXPECT_NEAR(8000, f.amplitude, 2000) << "the player's tone on the sink";
        EXPECT_GT(f.snrDb, 10);
    }
    encoder->Release();
    const auto t0 = Clock::now();
    player->Release();
    std::printf("PlayerPlayback: Release %ld ms\n", MsSince(t0));
    EXPECT_LT(MsSince(t0), 500);
}

void AudioDeviceTest::RunCapture(bool afterPlayback) {
    IAudioEngine* engine = OpenTestEngine();
    ASSERT_NE(nullptr, engine);
    std::unique_ptr<MixerFeeder> feeder;
    if (afterPlayback) {
        // Quiet playback (it is heard on the monitor too), started a second before.
        feeder = std::make_unique<MixerFeeder>(engine, audiotest::Sine(440, kRate, 300, 1.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    } else {
        ASSERT_TRUE(m_server->StartPlaying(audiotest::Sine(440, kRate, 8000, 6.0)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    MicRecorder mic;
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    ASSERT_TRUE(engine->StartCapture(0, &mic));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const double cpu = ProcessCpuSeconds() - cpu0;
    const long wall = MsSince(t0);
    // Opening the device can take seconds on a loaded machine (the first frame's delay is
    // a real-time figure, checked below where the build runs in real time).
    while (mic.Arrivals().empty() && MsSince(t0) < 15000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<Clock::time_point> arrivals = mic.Arrivals();
    if (arrivals.empty()) {
        ADD_FAILURE() << "no microphone frame";
        feeder.reset();
        EndEngine(engine, "capturing");  // before mic goes, which the engine still calls
        return;
    }
    const long firstMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(arrivals.front() - t0).count());
    std::printf("%s: first frame after %ld ms, %.0f %% of a core over %ld ms\n",
                GetParam().name, firstMs, 100 * cpu * 1000 / wall, wall);
    if (afterPlayback) {
        if (kRealTimeFigures) {
            EXPECT_LT(firstMs, 200) << "the first frame came late";
            EXPECT_LT(cpu * 1000 / wall, 0.5) << "capture start spun on a core";
        }
    } else {
        // A second more: the frame rate and the signal.
        const auto t1 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        const double perSecond = mic.FramesSince(t1) * 1000.0 / MsSince(t1);
        const std::vector<int16_t> got = mic.Samples();
        // The signal comes from pacat, which a loaded machine can make skip now and then:
        // the median of four half-second windows.
        ASSERT_GT(got.size(), size_t(kRate) * 2);
        std::vector<double> amplitude, snr;
        for (size_t w = 0; w < 4; ++w) {
            const size_t from = got.size() - size_t(kRate) * 2 + w * size_t(kRate) / 2;
            const audiotest::ToneFit fit = audiotest::FitTone(got, from, from + kRate / 2, 440, kRate);
            amplitude.push_back(fit.amplitude);
            snr.push_back(fit.snrDb);
        }
        std::sort(amplitude.begin(), amplitude.end());
        std::sort(snr.begin(), snr.end());
        const audiotest::ToneFit f{(amplitude[1] + amplitude[2]) / 2, (snr[1] + snr[2]) / 2};
        std::printf("Capture: amplitude %.0f of 8000, %.1f dB, %.1f callbacks a second\n",
                    f.amplitude, f.snrDb, perSecond);
        // Every callback carries one 20-ms frame. How many come a second is a real-time
        // figure: a capture thread slowed by the thread sanitizer falls behind and then
        // drains what the server buffered, 70 or more a second for a while.
        EXPECT_EQ(mic.OtherFrameSizes(), 0u) << "callbacks with a frame other than 20 ms";
        if (kRealTimeFigures) {
            EXPECT_NEAR(50, perSecond, 8) << "callbacks per second";
            EXPECT_NEAR(8000, f.amplitude, 1200) << "the captured level";
            EXPECT_GT(f.snrDb, 15);
        }
        m_server->StopPlaying();
    }
    feeder.reset();
    EndEngine(engine, "capturing");
}

void AudioDeviceTest::RunEchoOfNoise() {
    // The far end plays white noise; the microphone (the monitor) hears it all back.
    double level[2] = {0, 0};
    for (int aec = 0; aec < 2; ++aec) {
        SetAudioSwitches(aec == 1, false, false, false);
        IAudioEngine* engine = OpenTestEngine();
        ASSERT_NE(nullptr, engine);
        auto feeder = std::make_unique<MixerFeeder>(engine, WhiteNoise(4.0, 3000, 7));
        MicRecorder mic;
        ASSERT_TRUE(engine->StartCapture(0, &mic));
        std::this_thread::sleep_for(std::chrono::milliseconds(6000));
        // The device can take seconds to open on a loaded machine: five and a half seconds
        // of microphone samples, so the windows below come after four seconds of adapting.
        for (const auto t1 = Clock::now();
             mic.Samples().size() < size_t(kRate) * 11 / 2 && MsSince(t1) < 15000;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<int16_t> got = mic.Samples();
        if (got.size() <= size_t(kRate) * 4) {
            ADD_FAILURE() << "only " << got.size() << " microphone samples";
            feeder.reset();
            EndEngine(engine, "capturing");  // before mic goes, which the engine still calls
            return;
        }
        // After the canceller has had four seconds to adapt. A loaded machine can make the
        // sound server skip now and then, and the canceller needs a moment to find the echo
        // again: the median of six quarter-second windows of the last 1.5 s.
        std::vector<double> windows;
        for (size_t w = 0; w < 6; ++w) {
            const size_t from = got.size() - size_t(kRate) * 3 / 2 + w * size_t(kRate) / 4;
            windows.push_back(audiotest::RmsDb(got, from, from + size_t(kRate) / 4));
        }
        std::sort(windows.begin(), windows.end());
        level[aec] = (windows[2] + windows[3]) / 2;
        feeder.reset();
        EndEngine(engine, aec ? "cancelling echo" : "capturing");
    }
    std::printf("EchoOfNoise: %.1f dB without, %.1f dB with echo cancelling\n", level[0], level[1]);
    EXPECT_GT(level[0], 50) << "the echo did not reach the microphone";
    if (kRealTimeFigures) {
        EXPECT_GE(level[0] - level[1], 15) << "broadband echo was not cancelled";
    }
}

void AudioDeviceTest::RunServerKilled(bool playback, bool capture) {
    IAudioEngine* engine = OpenTestEngine();
    ASSERT_NE(nullptr, engine);
    std::unique_ptr<MixerFeeder> feeder;
    if (playback) feeder = std::make_unique<MixerFeeder>(engine, audiotest::Sine(1000, kRate, 8000, 1.0));
    MicRecorder mic;
    if (capture) {
        ASSERT_TRUE(m_server->StartPlaying(audiotest::Sine(440, kRate, 8000, 30.0)));
        ASSERT_TRUE(engine->StartCapture(0, &mic));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    for (const auto t1 = Clock::now(); capture && mic.FramesSince(Clock::time_point()) < 20 &&
                                       MsSince(t1) < 5000;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (capture) {
        ASSERT_GE(mic.FramesSince(Clock::time_point()), 20u) << "no capture before";
    }

    testing::internal::CaptureStderr();
    m_server->Kill();
    m_server->StopPlaying();
    // The loss is noticed within the stall limit (PortAudio prints its own failed host
    // calls at that moment; its printer cannot be routed); then the server stays away.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::string atLoss = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const double cpu = ProcessCpuSeconds() - cpu0;
    const long goneMs = MsSince(t0);
    const size_t framesGone = mic.FramesSince(t0);
    const std::string whileGone = testing::internal::GetCapturedStderr();
    std::printf("%s: %.1f %% of a core and %zu frames over %ld ms without the server\n",
                GetParam().name, 100 * cpu * 1000 / goneMs, framesGone, goneMs);
    if (kRealTimeFigures) {
        EXPECT_LT(cpu * 1000 / goneMs, 0.10) << "the audio threads spin without the server";
    }
    // Silence comes on the steady clock's schedule, so a capture thread held back by a loaded
    // machine (or by an attempt to open the device again) catches up with a burst: frames due
    // up to half a second before t0 may still arrive in the window. Faster than real time
    // (a loop that does not wait, or two of them) gives far more.
    EXPECT_LE(framesGone, size_t(goneMs / 20 + 25)) << "frames beyond real time";
    // One line per lost device (the engine plays its mixer even without inputs, so its
    // output is lost too), and nothing at all from the attempts to open them again.
    const std::string printed = atLoss + whileGone;
    EXPECT_EQ(1u, CountLines(printed, "output device")) << printed;
    EXPECT_EQ(capture ? 1u : 0u, CountLines(printed, "input device")) << printed;
    EXPECT_EQ("", whileGone) << "printed while the server was away";

    ASSERT_TRUE(m_server->Start()) << m_server->Error();
    ExpectResumed(playback, capture, mic);
    feeder.reset();
    EndEngine(engine, "after the server came back");
}

void AudioDeviceTest::ExpectResumed(bool playback, bool capture, MicRecorder& mic) {
    if (playback) {
        EXPECT_TRUE(ToneComesBack(1000, 8000, 8000)) << "playback did not resume";
    }
    if (capture) {
        ASSERT_TRUE(m_server->StartPlaying(audiotest::Sine(440, kRate, 8000, 30.0)));
        bool back = false;
        for (const auto t1 = Clock::now(); !back && MsSince(t1) < 8000;) {
            const size_t before = mic.Samples().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            const std::vector<int16_t> got = mic.Samples();
            if (got.size() > before + size_t(kRate) / 4)
                back = audiotest::FitTone(got, before, got.size(), 440, kRate).amplitude > 5000;
        }
        EXPECT_TRUE(back) << "capture did not resume";
        m_server->StopPlaying();
    }
}

void AudioDeviceTest::RunServerAbsentAtStart() {
    // Nothing to open: the engine still opens, plays into nothing and records silence.
    m_server->Kill();
    IAudioEngine* engine = OpenTestEngine();
    ASSERT_NE(nullptr, engine);
    auto feeder = std::make_unique<MixerFeeder>(engine, audiotest::Sine(1000, kRate, 8000, 1.0));
    MicRecorder mic;
    ASSERT_TRUE(engine->StartCapture(0, &mic));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The devices are tried again until the server is there.
    ASSERT_TRUE(m_server->Start()) << m_server->Error();
    ExpectResumed(true, true, mic);
    feeder.reset();
    EndEngine(engine, "after the server came");
}

void AudioDeviceTest::RunDeviceLists() {
    char names[16][kAudioDeviceNameSize];
    for (bool input : {false, true}) {
        const int n = input ? GetSoundCaptureDeviceName(names, 16) : GetWaveOutDeviceName(names, 16);
        ASSERT_GT(n, 0) << (input ? "no input devices" : "no output devices");
        bool pulse = false;
        for (int i = 0; i < n; ++i) pulse |= std::string(names[i]) == "pulse";
        EXPECT_TRUE(pulse) << "the sound server's device is not listed";
    }
}

}  // namespace

TEST_P(AudioDeviceTest, WorksThroughTheSoundServer) {
    switch (GetParam().what) {
    case Case::kMixerPlayback: RunMixerPlayback(); break;
    case Case::kPlayerPlayback: RunPlayerPlayback(); break;
    case Case::kCapture: RunCapture(false); break;
    case Case::kCaptureAfterPlayback: RunCapture(true); break;
    case Case::kEchoOfNoise: RunEchoOfNoise(); break;
    case Case::kServerKilledDuringPlayback: RunServerKilled(true, false); break;
    case Case::kServerKilledDuringCapture: RunServerKilled(false, true); break;
    case Case::kServerKilledDuringBoth: RunServerKilled(true, true); break;
    case Case::kServerAbsentAtStart: RunServerAbsentAtStart(); break;
    case Case::kDeviceLists: RunDeviceLists(); break;
    }
}

INSTANTIATE_TEST_SUITE_P(SoundServer, AudioDeviceTest, ::testing::ValuesIn(kCases), PrintName);
