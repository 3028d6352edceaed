/*
 * Drives captures, players and engines over a microphone WAV and an output WAV and checks what
 * reaches their callbacks, the level window and the output. Tones are encoded, carried through the
 * device layer, decoded and fitted, so a pass means that the sound survived. Level messages are
 * posted to a window and need the test thread to pump it. Recorders must outlive the capture that
 * calls them: stop or release first, then close the recorder, then count late callbacks. The back
 * end is chosen through environment variables.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>

#include "AudioEngineFixture.h"
#include "libs/mevik/audio/AudioCodec.h"
#include "libs/mevik/audio/IAudioCapture.h"
#include "libs/mevik/audio/IAudioCodec.h"
#include "libs/mevik/audio/IAudioEngine.h"
#include "libs/mevik/audio/IAudioPlayer.h"
#include "platform/MessageOnlyWindow.h"
#include "platform/Tick.h"

namespace {

using AudioCaptureFileTest = FileBackendTest;

// Collects posted level messages with their arrival ticks.
struct LevelSink {
    std::vector<std::pair<DWORD, LPARAM>> got;
    UINT message = 0;
    // The handler captures `this`, so a sink must stay where it was built. The window is declared
    // last: the vector and the message number exist before it can deliver, and outlive it on
    // destruction.
    MessageOnlyWindow window{[this](UINT msg, WPARAM, LPARAM l) {
        if (msg == message) got.emplace_back(GetTickCount(), l);
        return LRESULT(0);
    }};
    // Posted messages are handled only when this thread pumps, and the tick is taken in the
    // handler. A late pump therefore shifts arrival times, not the times of posting.
    void PumpFor(int ms) {
        DWORD start = GetTickCount();
        while (TickElapsed(start, GetTickCount()) < DWORD(ms)) window.WaitAndPump(10);
    }
    // The shortest gap between two messages, in ms.
    DWORD MinGap() const {
        // With fewer than two messages the result stays 0xFFFFFFFF and would pass a lower-bound
        // check, so callers assert the count first. The unsigned difference survives the tick
        // counter's wrap: from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
        DWORD gap = 0xFFFFFFFF;
        for (size_t i = 1; i < got.size(); ++i) gap = std::min(gap, got[i].first - got[i - 1].first);
        return gap;
    }
};

// A relay-station capture (codec 18) and a screen-channel capture (codec 21) share the
// microphone file: each gets whole frames of its own codec, one per call, carrying the
// microphone's tone, and level messages no closer than 300 ms.
TEST_F(AudioCaptureFileTest, SharedMicrophoneEncodedPerConsumer) {
    ASSERT_TRUE(audiotest::WriteWav(MicPath(), audiotest::Sine(440, 16000, 8000, 3.0), 16000));
    struct Case {
        int kind;
        int codec;
        int frameBytes;
    };
    // Both sizes stand for 20 ms of sound: 160 samples at 8 kHz in 160 bytes, and 320 samples at
    // 16 kHz in 32 bytes.
    const Case cases[] = {{0, AUDIO_CODEC_ZJT, 160}, {1, AUDIO_CODEC_SPEEX_WB, 32}};
    LevelSink levels;
    levels.message = kAudioCaptureLevelMessage;
    CaptureRecorder rec[2];
    IAudioCapture* cap[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(CreateIAudioCapture(cases[i].kind, &cap[i]));
        // Only the first capture gets the window. Messages from two consumers would interleave and
        // make the shortest gap meaningless.
        ASSERT_TRUE(cap[i]->Open(i == 0 ? levels.window.GetSafeHwnd() : 0, 0, &cases[i].codec,
                                 &rec[i]));
    }
    levels.PumpFor(1500);
    for (int i = 0; i < 2; ++i) {
        cap[i]->Release();
        rec[i].Close();
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].codec);
        std::vector<std::vector<uint8_t>> frames = rec[i].Encoded();
        // At 20 ms a frame, 1500 ms gives about 75 frames; asking for 50 leaves room for start-up.
        ASSERT_GE(frames.size(), 50u);
        for (size_t f = 0; f < frames.size(); ++f) {
            ASSERT_EQ(frames[f].size(), size_t(cases[i].frameBytes)) << f;
            ASSERT_EQ(rec[i].Codecs()[f], cases[i].codec);
        }
        IAudioDecoder* dec = nullptr;
        ASSERT_TRUE(CreateIAudioDecoder(cases[i].codec, &dec));
        ASSERT_TRUE(dec->Open());
        std::vector<int16_t> pcm;
        for (const auto& f : frames) {
            int16_t out[640];
            // The length goes in as the capacity in bytes and comes back as the bytes written,
            // hence the halving to count samples.
            int len = sizeof out;
            ASSERT_TRUE(dec->Decode(f.data(), int(f.size()), out, &len));
            pcm.insert(pcm.end(), out, out + len / 2);
        }
        dec->Release();
        const int rate = GetAudioCodecSampleRate(cases[i].codec);
        // The first third is left out so that the start of the stream does not weigh on the fit.
        audiotest::ToneFit fit = audiotest::FitTone(pcm, pcm.size() / 3, pcm.size(), 440, rate);
        EXPECT_NEAR(fit.amplitude, 8000, 2000);
        EXPECT_GE(fit.snrDb, 10.0);
    }
    EXPECT_EQ(rec[0].AfterClose() + rec[1].AfterClose(), 0) << "callback after Release";
    ASSERT_GE(levels.got.size(), 3u);
    EXPECT_GE(levels.MinGap(), 250u) << "throttled to one per 300 ms (arrival jitter allowed)";
    // The limit lies above the tone's peak of 8000, so the reading is a scaled level and not the
    // raw sample value.
    EXPECT_GT(levels.got.back().second, 10000) << "a -12 dBFS tone reads loud";
}

TEST(AudioCaptureOpen, RefusesBadKindsCodecsAndArguments) {
    setenv("NUVRO_AUDIO_BACKEND", "null", 1);
    // A junk pointer going in shows that a failed create stores null itself.
    IAudioCapture* cap = reinterpret_cast<IAudioCapture*>(1);
    EXPECT_FALSE(CreateIAudioCapture(2, &cap));
    EXPECT_EQ(cap, nullptr);
    EXPECT_FALSE(CreateIAudioCapture(3, &cap));
    ASSERT_TRUE(CreateIAudioCapture(0, &cap));
    CaptureRecorder rec;
    const int bad = AUDIO_CODEC_NONE, good = AUDIO_CODEC_GSM610;
    // The refused opens must leave the capture usable, because the valid open below is made on the
    // same object.
    EXPECT_FALSE(cap->Open(0, 0, &bad, &rec));
    EXPECT_FALSE(cap->Open(0, 0, nullptr, &rec));
    EXPECT_FALSE(cap->Open(0, 0, &good, nullptr));
    ASSERT_TRUE(cap->Open(0, 0, &good, &rec));
    EXPECT_FALSE(cap->Open(0, 0, &good, &rec)) << "second open";
    EXPECT_TRUE(rec.WaitFor(2, 5000)) << "null device delivers silence";
    cap->Release();
    unsetenv("NUVRO_AUDIO_BACKEND");
}

// Players share the output with the engine: a G.722 player and an A-law player play
// their tones at their volumes, switching codec on the way, and report levels at most
// every 50 ms.
TEST_F(AudioCaptureFileTest, PlayersMixIntoTheOutputAtTheirVolume) {
    // With the output at full volume only the player's own 50 scales the tone: 10000 in, 5000
    // expected out.
    SetOutputVolume(100);
    LevelSink levels;
    levels.message = 9912;
    IAudioPlayer* player = nullptr;
    ASSERT_TRUE(CreateIAudioPlayer(&player));
    ASSERT_FALSE(player->PlayFrame("x", 1, AUDIO_CODEC_ZJT, 0)) << "not open";
    ASSERT_FALSE(player->Open(0, 9912, AUDIO_CODEC_NONE, 2)) << "stereo";
    ASSERT_TRUE(player->Open(levels.window.GetSafeHwnd(), 9912, AUDIO_CODEC_NONE, 1));
    player->SetVolume(50);
    IAudioEncoder* g722 = nullptr;
    IAudioEncoder* alaw = nullptr;
    ASSERT_TRUE(CreateIAudioEncoder(AUDIO_CODEC_G722, &g722) && g722->Open(0));
    ASSERT_TRUE(CreateIAudioEncoder(AUDIO_CODEC_ZJT, &alaw) && alaw->Open(0));
    // 1.6 s at 8 kHz is 12800 samples, exactly the 80 packets of 160 samples sent below.
    std::vector<int16_t> tone = audiotest::Sine(500, 8000, 10000, 1.6);
    PacedProduce(80, 150, [&](int i) {
        IAudioEncoder* enc = i < 40 ? g722 : alaw;
        uint8_t packet[1024];
        int len = sizeof packet;
        ASSERT_TRUE(enc->Encode(tone.data() + i * 160, 320, packet, &len));
        // Success with zero bytes means that the encoder still holds an incomplete frame, so there
        // is nothing to play yet.
        if (len > 0) {
            EXPECT_TRUE(player->PlayFrame(packet, len, enc->GetCodec(), DWORD(i)));
        }
        // Pumping between packets stamps level messages near their arrival. Left to the end, they
        // would be handled together with gaps near zero.
        levels.window.PumpMessages();
    });
    levels.PumpFor(200);
    player->Release();
    g722->Release();
    alaw->Release();

    std::vector<int16_t> out;
    int rate = 0;
    ASSERT_TRUE(audiotest::ReadWav(OutPath(), out, &rate));
    // The output begins with silence of unknown length, so positions are counted from the first
    // sample that reaches 200.
    size_t first = 0;
    while (first < out.size() && std::abs(out[first]) < 200) ++first;
    ASSERT_LT(first + 16000 * 15 / 10, out.size());
    // Halfway through each codec's part.
    for (size_t at : {first + 4800, first + 17600}) {
        double a = audiotest::GoertzelAmplitude(out, at, at + 3200, 500, rate);
        EXPECT_NEAR(a, 5000, 600) << "at " << at - first;
    }
    ASSERT_GE(levels.got.size(), 10u);
    EXPECT_GE(levels.MinGap(), 35u) << "throttled to one per 50 ms (arrival jitter allowed)";
}

// Start and stop the engine's microphone over and over while frames flow and encoding
// captures come and go on the same device; one consumer stops itself from its callback.
// No callback may arrive after StopCapture or Release returned.
TEST_F(AudioCaptureFileTest, StartStopWhileFramesFlow) {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 2000.0);
    std::vector<int16_t> mic(16000 * 3);
    for (int16_t& s : mic) s = int16_t(noise(rng));
    ASSERT_TRUE(audiotest::WriteWav(MicPath(), mic, 16000));
    // Voice detection is off so that the callback counts do not hinge on whether noise passes for
    // speech.
    Mevik_SetAudioVAD(false);

    IAudioEngine* engine = nullptr;
    ASSERT_TRUE(CreateIAudioEngine(&engine));
    ASSERT_TRUE(engine->Open(AUDIO_CODEC_SPEEX_WB, 1, 1, 1, 0));

    // Stops the engine's capture from inside its second callback.
    struct SelfStopper final : IAudioCaptureEvent {
        IAudioEngine* engine;
        std::atomic<int> calls{0};
        void OnAudioCaptured(int, const void*, int, int) override {
            // Testing for exactly 2 stops once per run. The stop is made on the callback's own
            // thread, so it must not wait for that callback to end, or it would never return.
            if (++calls == 2) engine->StopCapture();
        }
        void OnAudioEncoded(const void*, int, int, int) override {}
    } stopper;
    stopper.engine = engine;

    std::atomic<bool> stop{false};
    std::thread churn([&] {
        const int codecs[] = {AUDIO_CODEC_ZJT, AUDIO_CODEC_GSM610, AUDIO_CODEC_SPEEX_NB};
        for (int i = 0; !stop.load(); ++i) {
            // The recorder lives on for 5 ms after Release, so a late callback lands in a live
            // object and is counted.
            CaptureRecorder rec;
            IAudioCapture* cap = nullptr;
            // Kind alternates and the codec cycles through three, so six rounds cover the six
            // pairings.
            ASSERT_TRUE(CreateIAudioCapture(i & 1, &cap));
            ASSERT_TRUE(cap->Open(0, 0, &codecs[i % 3], &rec));
            std::this_thread::sleep_for(std::chrono::milliseconds(15 + i % 30));
            cap->Release();
            rec.Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(rec.AfterClose(), 0);
        }
    });
    CaptureRecorder rec;
    for (int i = 0; i < 40; ++i) {
        rec.Reopen();
        ASSERT_TRUE(engine->StartCapture(0, &rec));
        // 60 ms lets frames through, while 7 ms is shorter than one 20 ms frame and stops the
        // capture while it is still starting.
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 4 == 0 ? 60 : 7));
        engine->StopCapture();
        rec.Close();
        if (i % 10 == 9) {
            // Resetting the count is safe from races here because the stopper is not capturing. It
            // ends its own run, so the next round can start without another stop.
            stopper.calls = 0;
            ASSERT_TRUE(engine->StartCapture(0, &stopper));
            for (int w = 0; w < 300 && stopper.calls.load() < 2; ++w)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(stopper.calls.load(), 2);
        }
    }
    EXPECT_GT(rec.Count(), 0u) << "no frame ever arrived";
    // The churn thread uses locals of this test, so it is joined before they go. The pause
    // afterwards gives stray callbacks time to show up.
    stop.store(true);
    churn.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rec.AfterClose(), 0);
    EXPECT_EQ(stopper.calls.load(), 2) << "called after stopping itself";
    engine->Release();
}

// StopCapture from another thread waits for the callback in progress, even when that
// callback is itself stopping the capture; the hub it stopped starts again afterwards.
TEST_F(AudioCaptureFileTest, StopWaitsForTheRunningCallback) {
    IAudioEngine* engine = nullptr;
    ASSERT_TRUE(CreateIAudioEngine(&engine));
    ASSERT_TRUE(engine->Open(AUDIO_CODEC_SPEEX_WB, 1, 1, 1, 0));
    Mevik_SetAudioVAD(false);
    struct SlowStopper final : IAudioCaptureEvent {
        IAudioEngine* engine;
        std::atomic<int> calls{0};
        std::atomic<bool> inside{false}, done{false};
        void OnAudioCaptured(int, const void*, int, int) override {
            // Later calls are only counted, which lets the test notice frames delivered after the
            // stop.
            if (++calls > 1) return;
            // Set before the sleep, so the main thread calls StopCapture while this callback is
            // still busy. `done` comes last and proves that the outer stop waited for the whole
            // callback, nested stop included.
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            engine->StopCapture();
            done = true;
        }
        void OnAudioEncoded(const void*, int, int, int) override {}
    } ev;
    ev.engine = engine;
    ASSERT_TRUE(engine->StartCapture(0, &ev));
    for (int w = 0; w < 500 && !ev.inside.load(); ++w)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(ev.inside.load());
    engine->StopCapture();
    EXPECT_TRUE(ev.done.load()) << "returned while the callback ran";
    // 60 ms is three frame times, enough for a capture that kept running to raise the count above
    // 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(ev.calls.load(), 1);
    // The microphone stopped itself as its hub's only consumer; it starts again.
    CaptureRecorder rec;
    ASSERT_TRUE(engine->StartCapture(0, &rec));
    EXPECT_TRUE(rec.WaitFor(3, 5000)) << "no frames after a self-stop";
    // Release ends the capture still running, before `rec` goes out of scope.
    engine->Release();
}

TEST_F(AudioCaptureFileTest, DeviceListsOfTheFileBackEnd) {
    char names[4][kAudioDeviceNameSize];
    EXPECT_EQ(GetSoundCaptureDeviceName(names, 4), 1);
    EXPECT_NE(std::string(names[0]).find("mic.wav"), std::string::npos);
    EXPECT_EQ(GetWaveOutDeviceName(names, 4), 1);
    EXPECT_NE(std::string(names[0]).find("out.wav"), std::string::npos);
    EXPECT_EQ(GetWaveOutDeviceName(names, 0), 0);
    EXPECT_EQ(GetWaveOutDeviceName(nullptr, 4), 0);
    // A name longer than a slot is cut to 254 bytes.
    std::string longName = m_dir.File(std::string(200, 'n') + "/" + std::string(100, 'm') + ".wav");
    setenv("NUVRO_AUDIO_MIC_FILE", longName.c_str(), 1);
    // The fill makes a missing terminator, or a write into the second slot, visible.
    std::memset(names, 'x', sizeof names);
    ASSERT_EQ(GetSoundCaptureDeviceName(names, 1), 1);
    EXPECT_EQ(std::strlen(names[0]), size_t(kAudioDeviceNameSize - 1));
    EXPECT_EQ(names[1][0], 'x') << "wrote past the slot count";
    // The back end is looked up on each call, so the change takes effect at once, and the null one
    // lists no devices.
    setenv("NUVRO_AUDIO_BACKEND", "null", 1);
    EXPECT_EQ(GetSoundCaptureDeviceName(names, 4), 0);
    EXPECT_EQ(GetWaveOutDeviceName(names, 4), 0);
}

}  // namespace
