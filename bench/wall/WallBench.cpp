// One screen of 16 cells, each showing a user camera with its title bar, a player drawing a
// 352 x 288 picture into the cell's surface 25 times a second, a level message to each cell
// every 50 ms and the cells' one-second timer running. Baseline in the same run: the same 16
// players drawing the same pictures into 16 bare widgets in the same grid, without cells.
// Reports the process CPU time per second of each, their ratio (target <= 1.25) and the UI
// thread's longest stall (the worst lateness of a 10-ms heart-beat timer).
//
// NUVRO_BENCH_SECONDS (default 5) sets the length of each run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "app/NuvroMessages.h"
#include "app/wall/WallTestHost.h"

namespace {

constexpr int kCells = 16;
constexpr int kFrameMs = 40;
constexpr int kLevelMs = 50;
const tag_VTDU_INFO kRelay{};

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int RunSeconds() {
    const char* s = std::getenv("NUVRO_BENCH_SECONDS");
    const int v = s ? std::atoi(s) : 5;
    return v > 0 ? v : 5;
}

// Draws the player's current picture over the widget it watches, as a player does into
// the window it was given.
class Player : public QObject {
public:
    explicit Player(QWidget* target, int seed) : m_target(target), m_picture(352, 288, QImage::Format_RGB32) {
        m_target->installEventFilter(this);
        m_seed = seed;
    }
    void NextFrame() {
        ++m_frame;
        m_picture.fill(QColor((m_seed * 40 + m_frame) % 256, (m_frame * 3) % 256, 128));
        m_target->update();
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == m_target && e->type() == QEvent::Paint) {
            QPainter p(m_target);
            p.drawImage(m_target->rect(), m_picture);
            return true;
        }
        return false;
    }

private:
    QWidget* m_target;
    QImage m_picture;
    int m_seed = 0;
    int m_frame = 0;
};

struct Result {
    double cpuPerSecond = 0;
    qint64 worstStallMs = 0;
};

// Runs the players (and `extra` every 50 ms) for the run's length.
Result Play(std::vector<QWidget*> surfaces, const std::function<void()>& extra) {
    std::vector<std::unique_ptr<Player>> players;
    for (size_t i = 0; i < surfaces.size(); ++i) players.push_back(std::make_unique<Player>(surfaces[i], int(i)));
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, [&] {
        for (auto& p : players) p->NextFrame();
    });
    QTimer levels;
    QObject::connect(&levels, &QTimer::timeout, [&] {
        if (extra) extra();
    });
    QElapsedTimer beat;
    qint64 worst = 0;
    QTimer heart;
    QObject::connect(&heart, &QTimer::timeout, [&] {
        worst = std::max(worst, beat.restart() - 10);
    });
    frames.start(kFrameMs);
    levels.start(kLevelMs);
    heart.start(10);
    beat.start();
    const double cpu0 = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const int seconds = RunSeconds();
    while (wall.elapsed() < seconds * 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    Result r;
    r.cpuPerSecond = (ProcessCpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
    r.worstStallMs = worst;
    return r;
}

Result g_bare, g_cells;

void BM_BareSurfaces(benchmark::State& state) {
    for (auto _ : state) {
        QWidget top;
        top.resize(1200, 900);
        std::vector<QWidget*> surfaces;
        for (int i = 0; i < kCells; ++i) {
            auto* w = new QWidget(&top);
            w->setGeometry((i % 4) * 300, (i / 4) * 225 + 21, 298, 202);
            surfaces.push_back(w);
        }
        top.show();
        QApplication::processEvents();
        g_bare = Play(surfaces, nullptr);
        state.SetIterationTime(RunSeconds());
    }
    state.counters["cpu_per_s"] = g_bare.cpuPerSecond;
    state.counters["worst_stall_ms"] = static_cast<double>(g_bare.worstStallMs);
}

void BM_WallCells(benchmark::State& state) {
    for (auto _ : state) {
        WallFixture f;
        VideoLayoutManager* screen = f.AddScreen(1, 4);
        std::vector<QWidget*> surfaces;
        for (int i = 0; i < kCells && screen; ++i) {
            screen->OpenUser(100 + i, 0, 7000 + i, &kRelay, &kRelay, i, false);
            VideoLayoutWindow* cell = screen->GetCell(i);
            cell->ShowTitle(true);
            cell->SetMute(false);
            cell->GetSurface()->ShowWindow(SW_SHOW);
            surfaces.push_back(cell->GetSurface()->GetWidget());
        }
        QApplication::processEvents();
        int tick = 0;
        g_cells = Play(surfaces, [&] {
            ++tick;
            for (int i = 0; i < kCells; ++i) {
                screen->GetCell(i)->PostMessage(WM_AUDIO_LEVEL, 0, ((tick + i) * 2311) % 32768);
            }
        });
        state.SetIterationTime(RunSeconds());
    }
    state.counters["cpu_per_s"] = g_cells.cpuPerSecond;
    state.counters["worst_stall_ms"] = static_cast<double>(g_cells.worstStallMs);
    state.counters["ratio_to_bare"] = g_bare.cpuPerSecond > 0 ? g_cells.cpuPerSecond / g_bare.cpuPerSecond : 0;
}

BENCHMARK(BM_BareSurfaces)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WallCells)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("cells %.3f s CPU per s, bare surfaces %.3f s CPU per s, ratio %.2f (target <= 1.25); "
                "longest UI stall %lld ms (bare %lld ms)\n",
                g_cells.cpuPerSecond, g_bare.cpuPerSecond,
                g_bare.cpuPerSecond > 0 ? g_cells.cpuPerSecond / g_bare.cpuPerSecond : 0.0,
                static_cast<long long>(g_cells.worstStallMs), static_cast<long long>(g_bare.worstStallMs));
    benchmark::Shutdown();
    return 0;
}
