// The whiteboard board under a peer's strokes.
// 1. Applying 1,000 received stroke blocks of 64 points each to a 1280 x 720 board, against a
//    plain QPainter drawing the same polylines (same pen) into a QImage of that size, in the
//    same run: the ratio is the cost of reading the blocks and of the board's drawing path.
// 2. The UI thread's longest stall (the worst lateness of a 10-ms heart-beat timer) while a
//    peer's blocks arrive every 40 ms and the board repaints, against the same timers with no
//    board.
//
// NUVRO_BENCH_SECONDS (default 5) sets the length of the stall runs.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "libs/boardcast/BoardData.h"
#include "libs/boardcast/CBoardCanvas.h"
#include "libs/boardcast/CBoardcast.h"
#include "platform/window/CWnd.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kBlocks = 1000;
constexpr int kPoints = 64;
constexpr int kPenWidth = 5;

int RunSeconds() {
    const char* s = std::getenv("NUVRO_BENCH_SECONDS");
    const int v = s ? std::atoi(s) : 5;
    return v > 0 ? v : 5;
}

// A pen wandering over the board: `kBlocks` runs of `kPoints` fractions, each run starting
// where the last ended.
std::vector<std::vector<BoardPoint>> Strokes() {
    std::vector<std::vector<BoardPoint>> out;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 2001) - 1000;
    };
    int x = 32768, y = 32768;
    for (int b = 0; b < kBlocks; ++b) {
        std::vector<BoardPoint> run;
        for (int i = 0; i < kPoints; ++i) {
            x = std::clamp(x + next(), 0, 65535);
            y = std::clamp(y + next(), 0, 65535);
            run.push_back(BoardPoint{static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
        }
        out.push_back(run);
    }
    return out;
}

std::vector<std::vector<uint8_t>> Blocks(const std::vector<std::vector<BoardPoint>>& strokes) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& s : strokes) out.push_back(EncodeBoardStroke(1, 32, 80, 224, kPenWidth, s.data(), s.size()));
    return out;
}

// The board of the run, shown in a host window of its own.
struct ShownBoard {
    ShownBoard() {
        host.Create("board", WS_POPUP | WS_VISIBLE, RECT{0, 0, kWidth, kHeight + CBoardcast::kStripHeight}, nullptr);
        CreateBoardcast(&board, &sink);
        board->Attach(&host);
        board->GetWindow()->MoveWindow(0, 0, kWidth, kHeight + CBoardcast::kStripHeight);
        board->GetWindow()->ShowWindow(SW_SHOW);
        canvas = static_cast<CBoardcast*>(board)->GetCanvas();
        QElapsedTimer t;
        t.start();
        while (canvas->Picture().size() != QSize(kWidth, kHeight) && t.elapsed() < 5000) QApplication::processEvents();
    }
    ~ShownBoard() {
        board->Release();
        host.DestroyWindow();
    }
    struct : IBoardcastEvent {
        void OnLocalData(const void*, int) override {}
        void OnBoardEvent1() override {}
        void OnBoardEvent2() override {}
        void OnLButtonDown() override {}
        void OnLButtonDblClk() override {}
        void OnBoardEvent5() override {}
    } sink;
    CWnd host;
    IBoardcast* board = nullptr;
    CBoardCanvas* canvas = nullptr;
};

double g_painterMs = 0, g_boardMs = 0;
qint64 g_idleStall = 0, g_boardStall = 0;

void BM_PlainPainter(benchmark::State& state) {
    const auto strokes = Strokes();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QElapsedTimer t;
        t.start();
        for (const auto& s : strokes) {
            QPoint points[kPoints];
            for (int i = 0; i < kPoints; ++i) {
                points[i] = QPoint((s[i].x * (kWidth - 1) + 32767) / 65535, (s[i].y * (kHeight - 1) + 32767) / 65535);
            }
            QPainter p(&image);
            p.setPen(QPen(QColor(32, 80, 224), kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(points, kPoints);
        }
        const double ms = t.nsecsElapsed() / 1e6;
        g_painterMs = g_painterMs == 0 ? ms : std::min(g_painterMs, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["best_ms"] = g_painterMs;
}

void BM_BoardApply(benchmark::State& state) {
    const auto blocks = Blocks(Strokes());
    ShownBoard b;
    const std::vector<uint8_t> clear = EncodeBoardClear();
    for (auto _ : state) {
        b.board->ApplyData(clear.data(), static_cast<int>(clear.size()));
        QElapsedTimer t;
        t.start();
        for (const auto& block : blocks) b.board->ApplyData(block.data(), static_cast<int>(block.size()));
        const double ms = t.nsecsElapsed() / 1e6;
        g_boardMs = g_boardMs == 0 ? ms : std::min(g_boardMs, ms);
        state.SetIterationTime(ms / 1000.0);
        QApplication::processEvents();
    }
    state.counters["best_ms"] = g_boardMs;
    state.counters["ratio_to_painter"] = g_painterMs > 0 ? g_boardMs / g_painterMs : 0;
}

// The worst lateness of a 10-ms heart-beat while `block` runs every 40 ms.
qint64 Stall(const std::function<void()>& block) {
    QElapsedTimer beat;
    qint64 worst = 0;
    QTimer heart;
    QObject::connect(&heart, &QTimer::timeout, [&] { worst = std::max(worst, beat.restart() - 10); });
    QTimer peer;
    QObject::connect(&peer, &QTimer::timeout, [&] { block(); });
    heart.start(10);
    peer.start(CBoardCanvas::kFlushMs);
    beat.start();
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < RunSeconds() * 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return worst;
}

void BM_IdleStall(benchmark::State& state) {
    for (auto _ : state) {
        g_idleStall = Stall([] {});
        state.SetIterationTime(RunSeconds());
    }
    state.counters["worst_stall_ms"] = static_cast<double>(g_idleStall);
}

void BM_PeerDrawingStall(benchmark::State& state) {
    const auto blocks = Blocks(Strokes());
    for (auto _ : state) {
        ShownBoard b;
        size_t next = 0;
        g_boardStall = Stall([&] {
            const auto& block = blocks[next++ % blocks.size()];
            b.board->ApplyData(block.data(), static_cast<int>(block.size()));
        });
        state.SetIterationTime(RunSeconds());
    }
    state.counters["worst_stall_ms"] = static_cast<double>(g_boardStall);
}

BENCHMARK(BM_PlainPainter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BoardApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IdleStall)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_PeerDrawingStall)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("1,000 blocks of 64 points on 1280 x 720: board %.1f ms, plain QPainter %.1f ms, ratio %.2f; "
                "longest UI stall with a peer drawing every 40 ms %lld ms (no board %lld ms)\n",
                g_boardMs, g_painterMs, g_painterMs > 0 ? g_boardMs / g_painterMs : 0.0,
                static_cast<long long>(g_boardStall), static_cast<long long>(g_idleStall));
    benchmark::Shutdown();
    return 0;
}
