// The device tree filled from the fake management server over loopback: 500 areas, 10,000
// devices and 40,000 channels as list frames after the login, through the dispatcher into
// the tree on the UI thread, while the tree is shown. Reports the time from the first list
// frame to the last item and the UI thread's longest stall (the worst lateness of a 10-ms
// heart-beat timer). Baseline in the same run: a plain QTreeWidget, shown, filled with the
// same items in the same order (stations first among their area's children); the ratio is
// tree / baseline.
//
// Then a status storm: 1,000 device online/offline notices a second from the server for
// NUVRO_BENCH_STORM_SECONDS (default 10) seconds; reports the UI thread's CPU time per
// second of storm.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

#include "peers/CmsWire.h"
#include "peers/FakeCmsServer.h"
#include "platform/PathResolver.h"
#include "ui/trees/CNodeTreeCtrl.h"
#include "ui/trees/TreeImages.h"
#include "ui/trees/TreeTestHost.h"

namespace {

constexpr uint32_t kAreas = 500;
constexpr uint32_t kDevices = 10000;
constexpr uint32_t kChannelsPerDevice = 4;
constexpr uint32_t kChannels = kDevices * kChannelsPerDevice;
constexpr uint32_t kOwnTerminal = 1000;
const char* const kAccount = "bench";

typedef std::chrono::steady_clock Clock;

struct Area {
    uint32_t id, parent;
    std::string name;
};
struct Device {
    uint32_t id, area;
    uint8_t kind;
    std::string name;
};
struct Channel {
    uint32_t id, device;
    std::string name;
};

struct Directory {
    std::vector<Area> areas;
    std::vector<Device> devices;
    std::vector<Channel> channels;
};

// Areas in 20 trees of 25; every 100th device a relay station, every 10th a single-channel
// device (whose channels the tree does not show), the rest with four channels each.
const Directory& TheDirectory() {
    static const Directory d = [] {
        Directory out;
        for (uint32_t a = 1; a <= kAreas; ++a) {
            out.areas.push_back({a, a <= 20 ? 0 : 1 + a % 20, "area" + std::to_string(a)});
        }
        for (uint32_t i = 0; i < kDevices; ++i) {
            const uint32_t id = 100000 + i;
            const uint8_t kind = i % 100 == 0 ? 16 : i % 10 == 1 ? 2 : 1;
            out.devices.push_back({id, 1 + i % kAreas, kind, "device" + std::to_string(i)});
            for (uint32_t c = 0; c < kChannelsPerDevice; ++c) {
                out.channels.push_back({id * 10 + c, id, "channel" + std::to_string(c)});
            }
        }
        return out;
    }();
    return d;
}

std::vector<uint8_t> AreaFrame(const std::vector<Area>& areas) {
    cmswire::Buf b;
    b.U32(static_cast<uint32_t>(areas.size()));
    for (const Area& a : areas) {
        b.U32(a.id).U32(a.parent).U32(static_cast<uint32_t>(a.name.size())).Str(a.name);
    }
    return b.b;
}

std::vector<uint8_t> DeviceFrame(const Device* first, size_t n) {
    cmswire::Buf b;
    b.U32(static_cast<uint32_t>(n));
    for (const Device* d = first; d != first + n; ++d) {
        b.U32(0).U32(d->id).U32(d->area).U32(0).F64(0).F64(0).U32(0).U32(0).U8(0).U8(1);
        b.U8(static_cast<uint8_t>(d->name.size())).U8(d->kind).U32(0).Str(d->name);
    }
    return b.b;
}

std::vector<uint8_t> ChannelFrame(const Channel* first, size_t n) {
    cmswire::Buf b;
    b.U32(static_cast<uint32_t>(n));
    for (const Channel* c = first; c != first + n; ++c) {
        b.U32(c->id).U32(c->device).F64(0).F64(0).U32(0).U32(0).U32(0);
        b.U8(0).U8(2).U8(0).U8(static_cast<uint8_t>(c->name.size())).Str(c->name);
    }
    return b.b;
}

// Counts what reaches the tree and stamps the first list frame and the last item.
class BenchChain : public TreeTestChain {
public:
    void AddDepartment(DWORD id, DWORD parentId, const char* name, DWORD c1, DWORD c2) override {
        if (!started) {
            started = true;
            first = Clock::now();
        }
        TreeTestChain::AddDepartment(id, parentId, name, c1, c2);
    }
    void AddChannel(DWORD id, DWORD deviceId, DWORD channelNo, BYTE kind, BYTE type, DWORD v1,
                    double d1, double d2, DWORD v2, BYTE v3, const char* name) override {
        TreeTestChain::AddChannel(id, deviceId, channelNo, kind, type, v1, d1, d2, v2, v3, name);
        if (++channels == kChannels) {
            last = Clock::now();
        }
    }
    void OnDepartmentList(const BYTE* d, int32_t n) override {
        Timed([&] { TreeTestChain::OnDepartmentList(d, n); });
    }
    void OnDeviceList(const BYTE* d, int32_t n) override {
        Timed([&] { TreeTestChain::OnDeviceList(d, n); });
    }
    void OnChannelList(const BYTE* d, int32_t n) override {
        Timed([&] { TreeTestChain::OnChannelList(d, n); });
    }
    template <typename F>
    void Timed(F f) {
        const auto t0 = Clock::now();
        f();
        longestFrame = std::max(longestFrame, Clock::now() - t0);
    }
    Clock::duration longestFrame{};
    bool started = false;
    uint32_t channels = 0;
    Clock::time_point first, last;
};

// The worst lateness of a 10-ms timer on the UI thread.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - (m_last >= 0 ? m_last : 0) - 10'000'000);
            m_last = now;
            ++m_beats;
            if (getenv("NUVRO_BENCH_TRACE")) {
                fprintf(stderr, "beat %lld ms\n", static_cast<long long>(now / 1000000));
            }
        });
        m_clock.start();
        m_timer.start();
    }
    // The worst lateness, counting the time since the last beat as one more interval.
    double WorstMs() const {
        const qint64 tail = m_clock.nsecsElapsed() - (m_last >= 0 ? m_last : 0) - 10'000'000;
        return static_cast<double>(std::max(m_worst, tail)) / 1e6;
    }
    int Beats() const { return m_beats; }
    qint64 ElapsedMs() const { return m_clock.elapsed(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_worst = 0;
    int m_beats = 0;
};

// The main window's message side, optionally handling the received frames in slices of a
// few milliseconds (the rest is posted on), so that the stall of a drain is bounded by one
// frame plus the slice.
class BenchWindow : public ChainWindow {
public:
    BenchWindow(BenchChain& chain, int sliceMs) : ChainWindow(chain), m_chain(chain), m_sliceMs(sliceMs) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != WM_CMS_DATA) {
            return ChainWindow::WindowProc(msg, wParam, lParam);
        }
        const auto start = Clock::now();
        const LRESULT r = Drain(start, wParam, lParam);
        longestHandler = std::max(longestHandler, Clock::now() - start);
        return r;
    }
    Clock::duration longestHandler{};

private:
    LRESULT Drain(Clock::time_point start, WPARAM wParam, LPARAM lParam) {
        if (m_sliceMs <= 0) {
            return ChainWindow::WindowProc(WM_CMS_DATA, wParam, lParam);
        }
        while (Clock::now() - start < std::chrono::milliseconds(m_sliceMs)) {
            uint8_t* block = m_chain.GetRecvQueue().Pop();
            if (block == nullptr) {
                return 0;
            }
            const DWORD cmd = cmswire::Get32(block + 4);
            const DWORD peer = cmswire::Get32(block + 8);
            const DWORD len = cmswire::Get32(block + 12);
            m_chain.DispatchPacket(cmd, peer, block + 16, static_cast<int32_t>(len));
            delete[] block;
        }
        // On through the event loop, so that timers and paints run between the slices.
        if (QWidget* w = GetWidget()) {
            QTimer::singleShot(0, w, [this] { WindowProc(WM_CMS_DATA, 0, 0); });
        }
        return 0;
    }

    BenchChain& m_chain;
    int m_sliceMs;
};

struct Session {
    BenchChain chain;
    RecordingNavHost host{&chain};
    RecordingPane pane;
    FakeCmsServer server;
    CWnd parent;
    CNodeTreeCtrl tree;
    std::unique_ptr<BenchWindow> window;

    bool Open(int sliceMs = 0) {
        cmswire::LoginReply r;
        r.userId = 1;
        r.terminalId = kOwnTerminal;
        server.SetLoginReply(kAccount, kOwnTerminal, cmswire::BuildLoginReply(r));
        const Directory& d = TheDirectory();
        server.AddFrameAfterLogin(kAccount, 80046, 0, AreaFrame(d.areas));
        for (size_t i = 0; i < d.devices.size(); i += 500) {
            server.AddFrameAfterLogin(kAccount, 80047, 0, DeviceFrame(&d.devices[i], 500));
        }
        for (size_t i = 0; i < d.channels.size(); i += 1000) {
            server.AddFrameAfterLogin(kAccount, 80048, 0, ChannelFrame(&d.channels[i], 1000));
        }
        if (!server.Start() || !parent.Create("", WS_POPUP, RECT{0, 0, 300, 640}, nullptr) ||
            !tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{0, 0, 260, 600}, &parent,
                         1001)) {
            return false;
        }
        parent.ShowWindow(SW_SHOW);
        tree.Attach(&host, &pane);
        chain.nodeTree = &tree;
        window = std::make_unique<BenchWindow>(chain, sliceMs);
        chain.Init();
        chain.SetLoginInfo(9, "127.0.0.1", server.GetPort(), kAccount, "pw", 0, 0);
        return chain.StartSession();
    }
    ~Session() {
        chain.nodeTree = nullptr;
        window.reset();
    }
};

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Argument: the drain's slice in ms (0: every queued frame in one handler, as the session's
// DrainReceivedFrames does).
void BM_DeviceTreeFill(benchmark::State& state) {
    double worstStall = 0;
    double longestFrame = 0;
    double longestHandler = 0;
    int beats = 0;
    for (auto _ : state) {
        Session s;
        if (!s.Open(static_cast<int>(state.range(0)))) {
            state.SkipWithError("no session");
            return;
        }
        Heartbeat beat;
        if (!PumpUntil([&] { return s.chain.channels == kChannels; }, 60000)) {
            state.SkipWithError("fill incomplete");
            return;
        }
        if (getenv("NUVRO_BENCH_TRACE")) {
            fprintf(stderr, "filled after %lld ms of heartbeat\n",
                    static_cast<long long>(beat.ElapsedMs()));
        }
        QCoreApplication::processEvents();  // the paint of the filled tree
        state.SetIterationTime(std::chrono::duration<double>(s.chain.last - s.chain.first).count());
        worstStall = std::max(worstStall, beat.WorstMs());
        beats += beat.Beats();
        longestFrame = std::max(
            longestFrame, std::chrono::duration<double, std::milli>(s.chain.longestFrame).count());
        longestHandler = std::max(
            longestHandler,
            std::chrono::duration<double, std::milli>(s.window->longestHandler).count());
    }
    state.counters["frame_ms"] = longestFrame;
    state.counters["handler_ms"] = longestHandler;
    state.counters["stall_ms"] = worstStall;
    state.counters["beats"] = beats;
}

void BM_QTreeWidgetFill(benchmark::State& state) {
    const Directory& d = TheDirectory();
    for (auto _ : state) {
        QTreeWidget widget;
        widget.resize(260, 600);
        widget.show();
        const auto start = Clock::now();
        std::unordered_map<uint32_t, QTreeWidgetItem*> areas, devices;
        for (const Area& a : d.areas) {
            auto it = areas.find(a.parent);
            auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(a.name)));
            if (it == areas.end()) {
                widget.addTopLevelItem(item);
            } else {
                it->second->addChild(item);
                it->second->setExpanded(true);
            }
            areas[a.id] = item;
        }
        for (const Device& dev : d.devices) {
            auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(dev.name)));
            if (dev.kind == 16) {
                areas[dev.area]->insertChild(0, item);
            } else {
                areas[dev.area]->addChild(item);
            }
            devices[dev.id] = item;
        }
        for (const Channel& c : d.channels) {
            const Device& dev = d.devices[(c.device - 100000)];
            if (dev.kind >= 2 && dev.kind <= 5) {
                continue;  // the same items as the tree: single-channel devices show none
            }
            devices[c.device]->addChild(new QTreeWidgetItem(QStringList(QString::fromStdString(c.name))));
        }
        const auto end = Clock::now();
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_StatusStorm(benchmark::State& state) {
    const char* env = getenv("NUVRO_BENCH_STORM_SECONDS");
    const int seconds = env != nullptr && atoi(env) > 0 ? atoi(env) : 10;
    for (auto _ : state) {
        Session s;
        if (!s.Open() || !PumpUntil([&] { return s.chain.channels == kChannels; }, 60000)) {
            state.SkipWithError("fill incomplete");
            return;
        }
        std::atomic<bool> stop{false};
        std::atomic<uint32_t> sent{0};
        std::thread storm([&] {
            auto next = Clock::now();
            for (uint32_t i = 0; !stop.load(); ++i) {
                cmswire::Buf b;
                b.U32(100000 + (i * 37) % kDevices);
                s.server.SendFrame(0, i % 2 ? 81004 : 81005, 0, b.b);
                sent.fetch_add(1);
                next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(next);
            }
        });
        timespec cpu0{}, cpu1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
        // The event loop waits for events as the program's does (no polling of our own).
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
        stop = true;
        storm.join();
        const double cpu = (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
        state.SetIterationTime(cpu);
        state.counters["ui_cpu_per_s"] = cpu / seconds;
        state.counters["notices_per_s"] = static_cast<double>(sent.load()) / seconds;
    }
}

BENCHMARK(BM_QTreeWidgetFill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeviceTreeFill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(8);
BENCHMARK(BM_StatusStorm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    BuildTreeImageList();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeTreeImageList();
    return 0;
}
