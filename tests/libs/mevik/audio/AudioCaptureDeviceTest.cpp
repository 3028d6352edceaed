// Encoded capture (IAudioCapture) through a real sound server, set up as a user has it: a
// PulseAudio daemon of the test's own with a null sink whose monitor is the default source,
// and paplay playing a 440 Hz tone into it at its own default latency. The sink then renders
// in blocks of up to two seconds, so a new recorder of the monitor gets its first samples
// only after the block in progress: the capture must keep real time through that start and
// must not take the slow start for a lost device. One table of capture formats (every
// codec IAudioCapture encodes), each captured from the start and, for one format of each
// device rate, again after the server was killed and started anew.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "AudioEngineFixture.h"
#include "PulseServer.h"
#include "libs/mevik/audio/AudioCodec.h"
#include "libs/mevik/audio/DeviceClock.h"
#include "libs/mevik/audio/IAudioCapture.h"
#include "libs/mevik/audio/IAudioCodec.h"

namespace {

using Clock = std::chrono::steady_clock;

// Under ThreadSanitizer the process runs several times slower than real time needs: the
// callback rate and the start-up time are checked where the build runs in real time.
#if defined(__SANITIZE_THREAD__)
constexpr bool kRealTimeFigures = false;
#else
constexpr bool kRealTimeFigures = true;
#endif

constexpr double kToneHz = 440;
constexpr double kToneAmplitude = 8000;

struct CaptureFormat {
    const char* name;
    int codec;
    int frameMs;       // PCM time of one encoded frame, one frame per callback
    bool bRestart;     // the server is killed and started anew during the capture
};

const CaptureFormat kFormats[] = {
    {"Gsm", AUDIO_CODEC_GSM610, 20, false},
    {"G7231", AUDIO_CODEC_G7231, 30, false},
    {"Alaw", AUDIO_CODEC_ZJT, 20, false},
    {"G722", AUDIO_CODEC_G722, 20, false},
    {"SpeexNb", AUDIO_CODEC_SPEEX_NB, 20, false},
    {"SpeexWb", AUDIO_CODEC_SPEEX_WB, 20, false},
    {"SpeexUwb", AUDIO_CODEC_SPEEX_UWB, 20, false},
    // The device hub runs at the first consumer's rate: 8, 16 and 32 kHz.
    {"AlawAfterServerRestart", AUDIO_CODEC_ZJT, 20, true},
    {"SpeexWbAfterServerRestart", AUDIO_CODEC_SPEEX_WB, 20, true},
    {"SpeexUwbAfterServerRestart", AUDIO_CODEC_SPEEX_UWB, 20, true},
};

std::string PrintName(const testing::TestParamInfo<CaptureFormat>& info) { return info.param.name; }
void PrintTo(const CaptureFormat& c, std::ostream* os) { *os << c.name; }

long MsBetween(Clock::time_point a, Clock::time_point b) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());
}

// Lines the library printed, from a captured stderr.
size_t CountLines(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Mevik audio: ", 0) == 0 && line.find(part) != std::string::npos) ++n;
    return n;
}

// The encoded frames of one capture, decoded as they come, each with its arrival time.
class EncodedRecorder final : public IAudioCaptureEvent {
public:
    explicit EncodedRecorder(int codec) : m_codec(codec) {}
    ~EncodedRecorder() override {
        if (m_decoder) m_decoder->Release();
    }
    [[nodiscard]] bool OpenDecoder() {
        return CreateIAudioDecoder(m_codec, &m_decoder) && m_decoder->Open();
    }
    void OnAudioCaptured(int, const void*, int, int) override {}
    void OnAudioEncoded(const void* data, int length, int codec, int) override {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.emplace_back(b, b + length);
        m_arrivals.push_back(Clock::now());
        if (codec != m_codec) ++m_otherCodec;
    }

    // Test thread: decodes what came since the last call. False when a frame did not decode
    // to one frame's PCM.
    [[nodiscard]] bool Decode(int frameSamples) {
        std::vector<std::vector<uint8_t>> frames;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            frames.swap(m_pending);
        }
        for (const std::vector<uint8_t>& f : frames) {
            int16_t pcm[2048];
            int length = sizeof(pcm);
            if (!m_decoder->Decode(f.data(), int(f.size()), pcm, &length) ||
                length != frameSamples * 2)
                return false;
            m_pcm.insert(m_pcm.end(), pcm, pcm + frameSamples);
        }
        return true;
    }
    const std::vector<int16_t>& Pcm() const { return m_pcm; }
    size_t CallbacksSince(Clock::time_point t) {
        std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<size_t>(std::count_if(m_arrivals.begin(), m_arrivals.end(),
                                                 [t](Clock::time_point a) { return a >= t; }));
    }
    // The first arrival at or after t; Clock::time_point::max() when none.
    Clock::time_point FirstSince(Clock::time_point t) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (Clock::time_point a : m_arrivals)
            if (a >= t) return a;
        return Clock::time_point::max();
    }
    int OtherCodec() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_otherCodec;
    }

private:
    const int m_codec;
    IAudioDecoder* m_decoder = nullptr;
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_pending;
    std::vector<Clock::time_point> m_arrivals;
    int m_otherCodec = 0;
    std::vector<int16_t> m_pcm;  // test thread only
};

// Whether pcm[from, from + n) carries the tone: its 440 Hz component near the played level
// and most of the window's power.
struct ToneCheck {
    double amplitude;
    double share;  // the tone's power over the window's
};
[[nodiscard]] ToneCheck CheckTone(const std::vector<int16_t>& pcm, size_t from, size_t n, int rate) {
    const double a = audiotest::GoertzelAmplitude(pcm, from, from + n, kToneHz, rate);
    double power = 0;
    for (size_t i = from; i < from + n && i < pcm.size(); ++i) power += double(pcm[i]) * pcm[i];
    power /= double(n);
    return {a, power > 0 ? (a * a / 2) / power : 0};
}

class AudioCaptureDeviceTest : public ::testing::TestWithParam<CaptureFormat> {
protected:
    void SetUp() override {
        m_server = std::make_unique<PulseServer>(m_dir.File("pulse"), PulseServer::Mode::Bare);
        if (!m_server->Start()) GTEST_SKIP() << "no sound server: " << m_server->Error();
        SetDataRootOverride(m_dir.Path());
        setenv("PULSE_SERVER", m_server->Address().c_str(), 1);
        setenv("NUVRO_AUDIO_BACKEND", "portaudio", 1);
        // The system's limits for the start and the stall of a device; a lost one is tried
        // again sooner, so that the restart case ends in good time.
        tag_AUDIO_DEVICE_TIMING timing;
        timing.nRetryMs = 300;
        timing.nSlowRetryMs = 1000;
        SetAudioDeviceTiming(timing);
    }
    void TearDown() override {
        unsetenv("NUVRO_AUDIO_BACKEND");
        SetDataRootOverride("");
        SetAudioDeviceTiming(tag_AUDIO_DEVICE_TIMING{});
    }
    [[nodiscard]] bool PlayTone() {
        return m_server->StartPlaying(audiotest::Sine(kToneHz, PulseServer::kRate, kToneAmplitude, 60.0));
    }
    // Checks the callbacks over [from, from + ms) and the tone in the half-second windows
    // of the decoded PCM that came in its last `toneMs`.
    void ExpectRealTimeTone(EncodedRecorder& rec, Clock::time_point from, int ms, int toneMs,
                            const char* when);

    TestTempDir m_dir;
    std::unique_ptr<PulseServer> m_server;
};

void AudioCaptureDeviceTest::ExpectRealTimeTone(EncodedRecorder& rec, Clock::time_point from,
                                                int ms, int toneMs, const char* when) {
    const CaptureFormat& f = GetParam();
    const int rate = GetAudioCodecSampleRate(f.codec);
    const int frameSamples = rate * f.frameMs / 1000;
    std::this_thread::sleep_until(from + std::chrono::milliseconds(ms - toneMs));
    ASSERT_TRUE(rec.Decode(frameSamples)) << when << ": a frame did not decode";
    const size_t toneFrom = rec.Pcm().size();
    std::this_thread::sleep_until(from + std::chrono::milliseconds(ms));
    const size_t callbacks = rec.CallbacksSince(from);
    ASSERT_TRUE(rec.Decode(frameSamples)) << when << ": a frame did not decode";
    const std::vector<int16_t>& pcm = rec.Pcm();
    const size_t due = size_t(ms / f.frameMs);
    std::printf("%s, %s: %zu callbacks in %d ms (%zu due)", f.name, when, callbacks, ms, due);
    if (kRealTimeFigures) {
        EXPECT_GE(callbacks * 10, due * 8) << when << ": callbacks behind real time";
        EXPECT_LE(callbacks, due + 25) << when << ": callbacks beyond real time";
    }
    // Every half second of what came in the last `toneMs` carries the tone.
    const size_t window = size_t(rate) / 2;
    ASSERT_GE(pcm.size(), toneFrom + window) << when << ": no PCM for the tone";
    for (size_t w = toneFrom; w + window <= pcm.size(); w += window) {
        const ToneCheck t = CheckTone(pcm, w, window, rate);
        std::printf(", %.0f/%.2f", t.amplitude, t.share);
        EXPECT_GT(t.amplitude, kToneAmplitude * 0.6) << when << ": window at " << w;
        EXPECT_GT(t.share, 0.7) << when << ": window at " << w;
    }
    std::printf("\n");
}

TEST_P(AudioCaptureDeviceTest, EncodedFramesCarryTheToneInRealTime) {
    const CaptureFormat& f = GetParam();
    ASSERT_TRUE(PlayTone());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EncodedRecorder rec(f.codec);
    ASSERT_TRUE(rec.OpenDecoder());
    IAudioCapture* capture = nullptr;
    ASSERT_TRUE(CreateIAudioCapture(0, &capture));

    testing::internal::CaptureStderr();
    const Clock::time_point opened = Clock::now();
    ASSERT_TRUE(capture->Open(0, 0, &f.codec, &rec));
    // From the start: one frame per frame time, and the tone once the server's first block
    // has come (within two seconds).
    ExpectRealTimeTone(rec, opened, 5000, 2500, "from the start");
    const Clock::time_point first = rec.FirstSince(opened);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (kRealTimeFigures) {
        EXPECT_LT(MsBetween(opened, first), 500) << "the first frame came late";
    }
    EXPECT_EQ(0u, CountLines(printed, " lost ")) << "a starting device taken for lost:\n" << printed;

    if (f.bRestart) {
        m_server->Kill();
        m_server->StopPlaying();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(m_server->Start()) << m_server->Error();
        ASSERT_TRUE(PlayTone());
        // The device is tried again every 300 ms and may wait two seconds for the server's
        // first block: the tone is back within a few seconds.
        const int frameSamples = GetAudioCodecSampleRate(f.codec) * f.frameMs / 1000;
        bool back = false;
        for (const Clock::time_point t0 = Clock::now(); !back && MsBetween(t0, Clock::now()) < 10000;) {
            const size_t from = rec.Pcm().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ASSERT_TRUE(rec.Decode(frameSamples));
            const size_t n = rec.Pcm().size() - from;
            back = n > 0 && CheckTone(rec.Pcm(), from, n, GetAudioCodecSampleRate(f.codec)).amplitude >
                                kToneAmplitude * 0.6;
        }
        ASSERT_TRUE(back) << "capture did not recover after the server came back";
        ExpectRealTimeTone(rec, Clock::now(), 3000, 2000, "after the restart");
    }
    EXPECT_EQ(0, rec.OtherCodec()) << "frames labelled with another codec";

    const Clock::time_point t0 = Clock::now();
    capture->Release();
    EXPECT_LT(MsBetween(t0, Clock::now()), 1000) << "Release took long";
    m_server->StopPlaying();
}

INSTANTIATE_TEST_SUITE_P(SoundServer, AudioCaptureDeviceTest, ::testing::ValuesIn(kFormats),
                         PrintName);

}  // namespace
