// The frame's timers against their baselines, in one run under an X server:
// - the status timer's repaint (its own rectangle through a memory DC) against a repaint of
//   the whole frame at 1920 x 1040: time per repaint, ratio status / full (target <= 1/10);
// - the broadcast banner at 1920 px running on its 10-ms timer for NUVRO_BENCH_SECONDS
//   (default 5) against a bare 10-ms timer of the window layer (a plain window of the same
//   size that paints nothing) for as long: the UI thread's CPU share of one
//   core (target <= 5 %) and the p95 of each tick's lateness against its 10-ms period
//   (target within 2 ms of the bare timer's).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/frame/FrameTestHost.h"
#include "libs/mevik/render/MevikDisplay.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/FontAlias.h"
#include "ui/dialogs/CDialogBroadcastMessage.h"

namespace {

frametest::TestFrame* g_frame = nullptr;

void BM_StatusRepaint(benchmark::State& state) {
    for (auto _ : state) {
        g_frame->RepaintStatus();
    }
}
BENCHMARK(BM_StatusRepaint)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_FullFrameRepaint(benchmark::State& state) {
    for (auto _ : state) {
        g_frame->Redraw();
    }
}
BENCHMARK(BM_FullFrameRepaint)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The banner with its ticks stamped.
class StampedBanner : public CDialogBroadcastMessage {
public:
    std::vector<qint64> ticks;
    QElapsedTimer* clock = nullptr;
    void OnTimer(UINT_PTR id) override {
        ticks.push_back(clock->nsecsElapsed());
        CDialogBroadcastMessage::OnTimer(id);
    }
};

struct TimerFigures {
    double cpuShare;  // of one core
    double p95LateMs;
    size_t ticks;
};

TimerFigures Figures(const std::vector<qint64>& ticks, double cpu, double wall) {
    std::vector<double> late;
    for (size_t i = 1; i < ticks.size(); ++i) {
        late.push_back(std::max(0.0, (ticks[i] - ticks[i - 1]) / 1e6 - 10.0));
    }
    std::sort(late.begin(), late.end());
    const double p95 = late.empty() ? 0 : late[std::min(late.size() - 1, late.size() * 95 / 100)];
    return TimerFigures{cpu / wall, p95, ticks.size()};
}

void RunFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The baseline: a plain window of the same size on the window layer's own 10-ms timer,
// which paints nothing.
constexpr UINT kBareTemplate = 60102;
void BareTemplate(DialogTemplate& t) {
    t.width = 1920;
    t.height = BROADCAST_MESSAGE_HEIGHT;
    t.style = WS_POPUP;
}
const DialogTemplateRegistrar kBareTemplateRegistrar(kBareTemplate, BareTemplate);

class BareTimerWindow : public CDialog {
public:
    BareTimerWindow() : CDialog(kBareTemplate, nullptr) {}
    std::vector<qint64> ticks;
    QElapsedTimer* clock = nullptr;
    void OnTimer(UINT_PTR id) override {
        ticks.push_back(clock->nsecsElapsed());
        CDialog::OnTimer(id);
    }
};

TimerFigures BareTimer(double seconds) {
    QElapsedTimer clock;
    clock.start();
    BareTimerWindow window;
    window.clock = &clock;
    window.Create(kBareTemplate, nullptr);
    window.SetWindowPos(HWND_TOPMOST, 0, 0, 1920, BROADCAST_MESSAGE_HEIGHT, SWP_SHOWWINDOW);
    const double cpu0 = ThreadCpuSeconds();
    clock.restart();
    window.SetTimer(1, BROADCAST_MESSAGE_TICK_MS);
    RunFor(seconds);
    const double cpu = ThreadCpuSeconds() - cpu0;
    const double wall = clock.nsecsElapsed() / 1e9;
    window.KillTimer(1);
    std::vector<qint64> ticks = window.ticks;
    window.DestroyWindow();
    return Figures(ticks, cpu, wall);
}

TimerFigures Banner(double seconds) {
    QElapsedTimer clock;
    clock.start();
    StampedBanner banner;
    banner.clock = &clock;
    banner.ShowMessage("Broadcast: the meeting starts at ten in room three", nullptr);
    banner.ticks.clear();
    const double cpu0 = ThreadCpuSeconds();
    clock.restart();
    RunFor(seconds);
    const double cpu = ThreadCpuSeconds() - cpu0;
    const double wall = clock.nsecsElapsed() / 1e9;
    banner.KillTimer(BROADCAST_MESSAGE_TIMER);
    std::vector<qint64> ticks = banner.ticks;
    banner.DestroyWindow();
    return Figures(ticks, cpu, wall);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallFontAliases();
    InitMyDDraw();
    const char* s = getenv("NUVRO_BENCH_SECONDS");
    const double seconds = s != nullptr ? atof(s) : 5.0;

    frametest::TestFrame frame;
    frame.Create(frametest::kFrameTemplate, nullptr);
    frame.KillTimer(MAIN_TIMER_STATUS);
    frame.MoveWindow(0, 0, 1920, 1040, TRUE);
    frame.ShowWindow(SW_SHOW);
    RunFor(0.5);
    frame.Redraw();
    g_frame = &frame;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    frame.DestroyWindow();

    const TimerFigures bare = BareTimer(seconds);
    const TimerFigures banner = Banner(seconds);
    printf("bare 10-ms timer: %zu ticks, CPU %.2f %% of a core, lateness p95 %.2f ms\n", bare.ticks,
           bare.cpuShare * 100, bare.p95LateMs);
    printf("banner at 1920 px: %zu ticks, CPU %.2f %% of a core, lateness p95 %.2f ms\n", banner.ticks,
           banner.cpuShare * 100, banner.p95LateMs);
    printf("banner - bare: CPU %+.2f points, p95 %+.2f ms\n", (banner.cpuShare - bare.cpuShare) * 100,
           banner.p95LateMs - bare.p95LateMs);
    return 0;
}
