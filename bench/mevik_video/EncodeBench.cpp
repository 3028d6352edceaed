// CPU time of the capture encoders per second of video (25 pictures of the moving test
// pattern), as a share of one core. Baseline in the same run: the MPEG-4 Part 2 encoder on
// the same pictures; the H.264 rows report their ratio to it.

#include <benchmark/benchmark.h>

#include <vector>

#include "BenchFrames.h"
#include "libs/mevik/video/VideoEncoder.h"

namespace {

constexpr int kFps = 25;

// CPU seconds to encode one second of video, averaged over `seconds` seconds.
double EncodeSeconds(CVideoEncoder& enc, const std::vector<AVFrame*>& frames, int seconds,
                     size_t* bytes) {
    std::vector<uint8_t> out;
    const double t0 = ThreadCpuSeconds();
    for (int s = 0; s < seconds; ++s)
        for (int i = 0; i < kFps; ++i) {
            bool key;
            if (enc.Encode(frames[(static_cast<size_t>(s) * kFps + i) % frames.size()], false, &out, &key))
                *bytes += out.size();
        }
    return (ThreadCpuSeconds() - t0) / seconds;
}

void BM_Encode(benchmark::State& state) {
    const int codec = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    const int kbps = static_cast<int>(state.range(3));
    std::vector<AVFrame*> frames = MakeTestPatternFrames(width, height, kFps, 4 * kFps);
    if (frames.empty()) {
        state.SkipWithError("no test pattern");
        return;
    }
    CVideoEncoder enc;
    if (!enc.Open(codec, width, height, kFps, kbps)) {
        state.SkipWithError("encoder refused");
        return;
    }
    size_t bytes = 0;
    EncodeSeconds(enc, frames, 1, &bytes);  // warm-up: the first key frame and the lookahead
    double cpu = 0;
    int seconds = 0;
    bytes = 0;
    for (auto _ : state) {
        cpu += EncodeSeconds(enc, frames, 1, &bytes);
        ++seconds;
    }
    state.counters["core_share"] = cpu / seconds;
    state.counters["kbit_per_s"] = static_cast<double>(bytes) * 8 / 1000 / seconds;
    if (codec == 6) {
        CVideoEncoder base;
        base.Open(0, width, height, kFps, kbps);
        size_t baseBytes = 0;
        EncodeSeconds(base, frames, 1, &baseBytes);
        const double baseCpu = EncodeSeconds(base, frames, 2, &baseBytes);
        state.counters["ratio_to_mpeg4"] = (cpu / seconds) / baseCpu;
    }
    FreeFrames(&frames);
}

}  // namespace

// codec, width, height, kbit/s ([video_N] defaults for CIF; 2 Mbit/s for 720p).
BENCHMARK(BM_Encode)
    ->ArgNames({"codec", "w", "h", "kbps"})
    ->Args({6, 352, 288, 384})
    ->Args({0, 352, 288, 384})
    ->Args({6, 1280, 720, 2048})
    ->Args({0, 1280, 720, 2048})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

BENCHMARK_MAIN();
