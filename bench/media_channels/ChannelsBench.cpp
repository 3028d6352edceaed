// The channel base's frame paths against their bare parts, in one run.
//
// BM_DecodeAndMix/<codec>: one received frame through CMyAVChannelBase::DecodeAudio (decoder
// kept, PCM into the mixer through WriteMixer, a level message every 50 ms) against the
// same frame through the bare decoder and IAudioEngine::WriteMixerInput (baseline); codecs
// 21 (Speex WB) and 0 (GSM). Counters: ns per frame of each and their ratio (target <= 1.2).
// BM_SplitFourWays: one 1920 x 1080 picture split into 4 windows by RenderSplitVideo (copy
// of each part and DrawPicture into a picture player) against one plain copy of the three
// planes (baseline). Counters: ms per picture of each (target <= 5 ms) and their ratio.
//
// Run with NUVRO_AUDIO_BACKEND=null so that the engine plays into nothing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "libs/mevik/audio/IAudioCodec.h"
#include "libs/mevik/audio/IAudioEngine.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CMyAVChannelBase.h"
#include "platform/MessageOnlyWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

class EngineManager : public CAVManager {
public:
    EngineManager() {
        if (CreateIAudioEngine(&m_engine)) m_engine->Open(21, 1, 1, 0, 0);
    }
    ~EngineManager() override {
        if (m_engine) m_engine->Release();
    }
    IAudioEngine* GetAudioEngine() override { return m_engine; }

private:
    IAudioEngine* m_engine = nullptr;
};

class BenchChannel : public CMyAVChannelBase {
public:
    explicit BenchChannel(CAVManager* m) : CMyAVChannelBase(m) {}
};

std::vector<BYTE> OneFrame(int codec) {
    IAudioEncoder* enc = nullptr;
    if (!CreateIAudioEncoder(codec, &enc) || !enc->Open(0)) return {};
    const int rate = GetAudioCodecSampleRate(codec);
    std::vector<int16_t> pcm(rate / 50);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(6000 * std::sin(0.05 * double(i)));
    std::vector<BYTE> out(4096);
    int length = int(out.size());
    enc->Encode(pcm.data(), int(pcm.size() * 2), out.data(), &length);
    enc->Release();
    out.resize(length);
    return out;
}

void BM_DecodeAndMix(benchmark::State& state) {
    const int codec = int(state.range(0));
    const std::vector<BYTE> frame = OneFrame(codec);
    EngineManager manager;
    MessageOnlyWindow window([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    BenchChannel channel(&manager);
    if (frame.empty() || !channel.OpenAudioMixer()) {
        state.SkipWithError("no codec or engine");
        return;
    }
    channel.SetNotifyWindow(window.GetSafeHwnd());
    IAudioEngine* engine = manager.GetAudioEngine();
    const int bareInput = engine->AddMixerInput();
    IAudioDecoder* decoder = nullptr;
    CreateIAudioDecoder(codec, &decoder);
    decoder->Open();
    std::vector<BYTE> pcm(CMyAVChannelBase::kPcmBufferBytes);
    const int rate = GetAudioCodecSampleRate(codec);
    double channelNs = 0, bareNs = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        channel.DecodeAudio(frame.data(), int(frame.size()), codec, 0);
        const auto t1 = Clock::now();
        int length = int(pcm.size());
        decoder->Decode(frame.data(), int(frame.size()), pcm.data(), &length);
        engine->WriteMixerInput(bareInput, pcm.data(), length, rate);
        const auto t2 = Clock::now();
        channelNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bareNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++frames;
        if ((frames & 255) == 0) window.PumpMessages();
    }
    window.PumpMessages();
    state.counters["channel_ns"] = channelNs / double(frames);
    state.counters["bare_ns"] = bareNs / double(frames);
    state.counters["ratio"] = channelNs / bareNs;
    decoder->Release();
    engine->RemoveMixerInput(bareInput);
    channel.Close();
}
BENCHMARK(BM_DecodeAndMix)->Arg(21)->Arg(0)->Iterations(20000);

void BM_SplitFourWays(benchmark::State& state) {
    const int w = 1920, h = 1080;
    std::vector<BYTE> picture(size_t(w) * h * 3 / 2);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = BYTE(i * 7);
    std::vector<BYTE> copy(picture.size());
    BenchChannel channel(nullptr);
    const HWND windows[4] = {0x7101, 0x7102, 0x7103, 0x7104};
    channel.SetSplitWindows(0, windows, 4);
    double splitMs = 0, copyMs = 0;
    int64_t pictures = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        channel.RenderSplitVideo(picture.data(), int(picture.size()), w, h, 1, 0);
        const auto t1 = Clock::now();
        memcpy(copy.data(), picture.data(), picture.size());
        benchmark::DoNotOptimize(copy.data());
        const auto t2 = Clock::now();
        splitMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        copyMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        ++pictures;
    }
    state.counters["split_ms"] = splitMs / double(pictures);
    state.counters["copy_ms"] = copyMs / double(pictures);
    state.counters["ratio"] = splitMs / copyMs;
    channel.Close();
}
BENCHMARK(BM_SplitFourWays)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
