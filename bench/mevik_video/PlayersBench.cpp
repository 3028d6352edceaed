// Sixteen decoding players at once, each fed 352 x 288 H.264 at 25 frames per second from a
// thread of its own (as sixteen receive sources would), painting into sixteen windows on
// the UI thread. Reports the process CPU as cores, and the share of pictures dropped
// because the UI thread had not painted the previous one yet. Baseline in the same run: the
// same sixteen players decoding without windows. Run under Xvfb (xcb) for real X11 painting.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "BenchFrames.h"
#include "libs/mevik/render/MevikRender.h"
#include "libs/mevik/render/VideoSurfaceView.h"
#include "libs/mevik/video/IVideoPlayer.h"
#include "libs/mevik/video/VideoEncoder.h"
#include "platform/window/CWnd.h"

namespace {

constexpr int kPlayers = 16;
constexpr int kFps = 25;
constexpr int kW = 352, kH = 288;

const std::vector<std::vector<uint8_t>>& Stream() {
    static std::vector<std::vector<uint8_t>> stream = [] {
        std::vector<std::vector<uint8_t>> s;
        std::vector<AVFrame*> frames = MakeTestPatternFrames(kW, kH, kFps, 4 * kFps);
        CVideoEncoder enc;
        enc.Open(6, kW, kH, kFps, 384);
        std::vector<uint8_t> out;
        for (size_t i = 0; i < frames.size(); ++i) {
            bool key;
            // The stream loops: its first frame is the only key frame.
            if (enc.Encode(frames[i], i == 0, &out, &key)) s.push_back(out);
        }
        FreeFrames(&frames);
        return s;
    }();
    return stream;
}

struct Result {
    double cores = 0;
    double dropped = 0;
    uint64_t decoded = 0;
};

Result Run(bool withWindows, double seconds) {
    const auto& stream = Stream();
    std::vector<std::unique_ptr<CWnd>> windows;
    std::vector<IVideoPlayer*> players(kPlayers, nullptr);
    for (int i = 0; i < kPlayers; ++i) {
        HWND h = 0;
        if (withWindows) {
            auto w = std::make_unique<CWnd>();
            const int x = (i % 4) * kW, y = (i / 4) * kH;
            w->Create("player", WS_POPUP | WS_VISIBLE, RECT{x, y, x + kW, y + kH}, nullptr);
            h = w->GetSafeHwnd();
            windows.push_back(std::move(w));
        }
        CreateIVideoPlayer(10, &players[i]);
        players[i]->Open(h, kW, kH, 0, 1);
        players[i]->SetRect(0, 0, kW, kH);
    }
    QCoreApplication::processEvents();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> decoded{0};
    std::vector<std::thread> feeders;
    const double cpu0 = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < kPlayers; ++i) {
        feeders.emplace_back([&, i] {
            auto next = std::chrono::steady_clock::now();
            size_t n = 0;
            while (!stop) {
                const auto& f = stream[n++ % stream.size()];
                if (players[i]->DrawFrame(f.data(), static_cast<int>(f.size()), 6, 0, 0)) ++decoded;
                next += std::chrono::microseconds(1000000 / kFps);
                std::this_thread::sleep_until(next);
            }
        });
    }
    while (wall.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    stop = true;
    for (auto& t : feeders) t.join();
    Result r;
    r.cores = (ProcessCpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
    r.decoded = decoded;
    uint64_t presented = 0, dropped = 0;
    for (auto& w : windows) {
        if (auto* v = CVideoSurfaceView::FindOn(w->GetWidget())) {
            tag_VIDEO_SURFACE_STATS s = v->GetStats();
            presented += s.nPresented;
            dropped += s.nDropped;
        }
    }
    r.dropped = presented ? static_cast<double>(dropped) / static_cast<double>(presented) : 0;
    for (IVideoPlayer* p : players) p->Release();
    for (auto& w : windows) w->DestroyWindow();
    windows.clear();
    QCoreApplication::processEvents();
    return r;
}

void BM_SixteenPlayers(benchmark::State& state) {
    Stream();
    Result base, painted;
    for (auto _ : state) {
        base = Run(false, 4.0);
        painted = Run(true, 4.0);
        state.SetIterationTime(8.0);
    }
    state.counters["cores"] = painted.cores;
    state.counters["cores_decode_only"] = base.cores;
    state.counters["ratio_to_decode_only"] = base.cores > 0 ? painted.cores / base.cores : 0;
    state.counters["dropped_pct"] = painted.dropped * 100;
    state.counters["fps_per_player"] = static_cast<double>(painted.decoded) / kPlayers / 4.0;
}

}  // namespace

BENCHMARK(BM_SixteenPlayers)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InitMevikRender();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
