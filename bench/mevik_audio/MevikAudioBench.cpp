// CPU time per second of audio for the mixer, the microphone chain and the codecs. Each
// iteration processes one second of audio, so the CPU column in milliseconds divided by 10
// is the share of one core, in %, that real-time operation takes. Baselines in the same run: the mixer without resampling,
// the preprocessor without the echo canceller, and G.711 A-law for the codecs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "libs/mevik/audio/AudioMixer.h"
#include "libs/mevik/audio/AudioProcessor.h"
#include "libs/mevik/audio/IAudioCodec.h"

namespace {

std::vector<int16_t> Noise(size_t n, double sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, sigma);
    std::vector<int16_t> v(n);
    for (int16_t& s : v) s = int16_t(std::max(-32000.0, std::min(32000.0, d(rng))));
    return v;
}

// 32 inputs written every 20 ms and mixed at 16 kHz; arg 1 = mixed input rates
// (8, 16, 32, 48 kHz in turn), arg 0 = every input already at 16 kHz (the baseline).
void BM_Mixer32Inputs(benchmark::State& state) {
    const bool mixedRates = state.range(0) != 0;
    const int rates[4] = {8000, 16000, 32000, 48000};
    CAudioMixer mixer(16000);
    std::vector<int> ids;
    std::vector<int> inRate;
    for (int i = 0; i < 32; ++i) {
        ids.push_back(mixer.AddInput());
        inRate.push_back(mixedRates ? rates[i % 4] : 16000);
    }
    std::vector<int16_t> src = Noise(48000 / 50, 3000, 1);
    std::vector<int16_t> out(320);
    for (auto _ : state) {
        for (int frame = 0; frame < 50; ++frame) {
            for (size_t i = 0; i < ids.size(); ++i)
                mixer.Write(ids[i], src.data(), inRate[i] / 50, inRate[i]);
            mixer.Mix(out.data(), 320, 1.0f);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Mixer32Inputs)->ArgName("mixed_rates")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The microphone chain at 16 kHz on an echo of noise: arg 1 = echo canceller plus noise
// suppression, gain control and voice detection; arg 0 = the same without the canceller
// (the baseline).
void BM_MicChain16k(benchmark::State& state) {
    const bool aec = state.range(0) != 0;
    CAudioProcessor proc(16000);
    std::vector<int16_t> far = Noise(16000, 3000, 2);
    std::vector<int16_t> mic(far.size());
    for (size_t i = 2400; i < mic.size(); ++i) mic[i] = int16_t(far[i - 2400] / 2);
    std::vector<int16_t> frame(320);
    tag_AUDIO_SWITCHES sw{aec, true, true, true};
    for (auto _ : state) {
        for (int n = 0; n < 50; ++n) {
            std::copy(mic.begin() + n * 320, mic.begin() + (n + 1) * 320, frame.begin());
            benchmark::DoNotOptimize(proc.Process(frame.data(), far.data() + n * 320, sw));
        }
    }
}
BENCHMARK(BM_MicChain16k)->ArgName("aec")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const int kCodecs[] = {AUDIO_CODEC_ZJT, AUDIO_CODEC_GSM610, AUDIO_CODEC_G7231, AUDIO_CODEC_G722,
                       AUDIO_CODEC_SPEEX_NB, AUDIO_CODEC_SPEEX_WB, AUDIO_CODEC_SPEEX_UWB};

std::vector<int16_t> Speechish(int rate) {
    std::vector<int16_t> v(static_cast<size_t>(rate));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t(6000 * std::sin(2 * M_PI * 300 * double(i) / rate) +
                       3000 * std::sin(2 * M_PI * 1700 * double(i) / rate));
    return v;
}

// Encodes one second in 20 ms calls.
void BM_Encode(benchmark::State& state) {
    const int codec = int(state.range(0));
    IAudioEncoder* enc = nullptr;
    if (!CreateIAudioEncoder(codec, &enc) || !enc->Open(0)) {
        state.SkipWithError("codec");
        return;
    }
    const int rate = GetAudioCodecSampleRate(codec);
    std::vector<int16_t> pcm = Speechish(rate);
    const int chunk = rate / 50;
    uint8_t out[1024];
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            int len = sizeof out;
            enc->Encode(pcm.data() + i * chunk, chunk * 2, out, &len);
            benchmark::DoNotOptimize(len);
        }
    }
    enc->Release();
}

// Decodes one second of frames, one packet per codec frame.
void BM_Decode(benchmark::State& state) {
    const int codec = int(state.range(0));
    IAudioEncoder* enc = nullptr;
    IAudioDecoder* dec = nullptr;
    if (!CreateIAudioEncoder(codec, &enc) || !enc->Open(0) || !CreateIAudioDecoder(codec, &dec) ||
        !dec->Open()) {
        state.SkipWithError("codec");
        return;
    }
    const int rate = GetAudioCodecSampleRate(codec);
    std::vector<int16_t> pcm = Speechish(rate);
    std::vector<std::vector<uint8_t>> packets;
    const int frame = enc->GetFrameBytes() / 2;
    for (int pos = 0; pos + frame <= rate; pos += frame) {
        uint8_t out[1024];
        int len = sizeof out;
        enc->Encode(pcm.data() + pos, frame * 2, out, &len);
        if (len > 0) packets.emplace_back(out, out + len);
    }
    enc->Release();
    std::vector<uint8_t> out(4096);
    for (auto _ : state) {
        for (const auto& p : packets) {
            int len = int(out.size());
            dec->Decode(p.data(), int(p.size()), out.data(), &len);
            benchmark::DoNotOptimize(len);
        }
    }
    dec->Release();
}

void CodecArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("codec");
    for (int c : kCodecs) b->Arg(c);
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Encode)->Apply(CodecArgs);
BENCHMARK(BM_Decode)->Apply(CodecArgs);

}  // namespace

BENCHMARK_MAIN();
