// Device channels fed by a fake relay in a process of its own (forked before any thread
// starts, so that its sending costs are not counted), against bare decoding players fed the
// same H.264 frames from memory, in one run:
//
// BM_OpenToFirstPicture: CreateChannel of a device channel through the real manager to the
// first picture presented to its window, against a bare player's Open to its first picture
// of the same key frame (baseline). Counters: ms of each (median over the iterations) and
// the difference; the buffer's fill (the time its frames take to span the 100 ms receive
// delay: 120 ms at 25 fps) and what is left over it (target <= 5 ms).
// BM_SixteenChannelsCpu: 16 device channels 352 x 288 at 25 fps for 5 s, against 16 bare
// players decoding the same frames at the same pace (baseline). Counters: process CPU
// percent of a core for each, ratio (target <= 1.25).
// BM_MemoryPerChannel: resident set growth over 32 open and playing device channels against
// 32 bare players that decoded the same frames (baseline). Counters: KiB per channel of each
// and the difference (target <= 1024 KiB).
//
// Run with NUVRO_AUDIO_BACKEND=null.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "libs/mevik/video/IVideoPlayer.h"
#include "media_channels/BenchRss.h"
#include "libs/mevik/video/VideoEncoder.h"
#include "libs/mevik/video/VideoSurface.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/CAVChannelManager.h"
#include "media/channels/CDeviceChannel.h"
#include "media/channels/api/IAVManagerOwner.h"
#include "peers/FakeRelayServer.h"
#include "platform/MessageOnlyWindow.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 352, kHeight = 288, kFps = 25;

std::vector<std::vector<uint8_t>> g_frames;  // key frame first, with the size prefix
uint16_t g_relayPort = 0;

// 100 frames of a moving gradient, so that every frame carries work for the decoder.
std::vector<std::vector<uint8_t>> EncodeMovingFrames(int count) {
    CVideoEncoder enc;
    std::vector<std::vector<uint8_t>> frames;
    if (!enc.Open(6, kWidth, kHeight, kFps, 512)) return frames;
    AVFrame* f = av_frame_alloc();
    f->format = 0;  // AV_PIX_FMT_YUV420P
    f->width = kWidth;
    f->height = kHeight;
    av_frame_get_buffer(f, 0);
    std::vector<uint8_t> out;
    for (int n = 0; n < count; ++n) {
        av_frame_make_writable(f);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                f->data[0][y * f->linesize[0] + x] = uint8_t((x + 2 * y + 6 * n) & 255);
            }
        }
        for (int y = 0; y < kHeight / 2; ++y) {
            for (int x = 0; x < kWidth / 2; ++x) {
                f->data[1][y * f->linesize[1] + x] = uint8_t((x * 3 + n) & 255);
                f->data[2][y * f->linesize[2] + x] = uint8_t((y * 3 - n) & 255);
            }
        }
        bool key = false;
        if (enc.Encode(f, n == 0, &out, &key)) frames.push_back(out);
    }
    av_frame_free(&f);
    return frames;
}

class BenchOwner : public IAVManagerOwner {
public:
    BenchOwner() {
        memset(&vtdu, 0, sizeof(vtdu));
        vtdu.ID = 11;
        snprintf(vtdu.Address[0], 30, "127.0.0.2");
        vtdu.Port = g_relayPort;
    }
    const tag_VTDU_INFO* GetOwnVtduInfo1() override { return &vtdu; }
    const tag_VTDU_INFO* GetOwnVtduInfo2() override { return &vtdu; }
    bool GetMeetingVtduInfo(tag_VTDU_INFO*) override { return false; }
    DWORD GetMeetingId() override { return 0; }
    int32_t GetMeetingState() override { return 0; }
    int32_t GetMeetingUserType(DWORD) override { return 5; }
    WORD GetMeetingMCUPort() override { return 0; }
    void PreferServerHost(char[4][30]) override {}
    const char* GetOwnDisplayName() override { return "bench"; }
    DWORD GetTerminalId() override { return 9001; }
    void PostRelayStationLinkState(DWORD, BYTE) override {}
    tag_VTDU_INFO vtdu;
};

// Counts the pictures presented to one window and keeps the time of the first.
class CountingSurface : public IVideoSurface {
public:
    void PresentPicture(std::shared_ptr<const CVideoPicture>) override {
        if (count.fetch_add(1) == 0) {
            std::lock_guard<std::mutex> lock(m);
            first = Clock::now();
        }
    }
    Clock::time_point First() {
        std::lock_guard<std::mutex> lock(m);
        return first;
    }
    std::atomic<int> count{0};
    std::mutex m;
    Clock::time_point first;
};

struct Window {
    MessageOnlyWindow window{[](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }};
    std::shared_ptr<CountingSurface> surface = std::make_shared<CountingSurface>();
    Window() { RegisterVideoSurface(window.GetSafeHwnd(), surface); }
    ~Window() { UnregisterVideoSurface(window.GetSafeHwnd(), surface.get()); }
    HWND Hwnd() const { return window.GetSafeHwnd(); }
};

// A 304-byte device record whose first relay is the terminal's own (the fake), port 0.
tag_DEVICE_CHANNEL_INFO DeviceRecord(uint32_t streamId) {
    tag_DEVICE_CHANNEL_INFO info;
    memset(&info, 0, sizeof(info));
    uint8_t* b = reinterpret_cast<uint8_t*>(&info);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(b + at, &v, 4); };
    put32(16, streamId);
    put32(40, 11);
    snprintf(reinterpret_cast<char*>(b + 44), 30, "127.0.0.2");
    put32(164, g_relayPort);
    put32(168, 12);
    return info;
}

double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Gives the allocator's free memory back before a resident-set baseline is read: memory
// freed by an earlier benchmark stays resident, and what a measured phase allocates into it
// would not show as growth (the bare players, allocating on the main thread, reused some
// 32 MiB the previous benchmark's bare players had freed there).
void TrimHeap() { malloc_trim(0); }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool WaitPictures(const std::vector<std::unique_ptr<Window>>& windows, int n, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const auto& w : windows) {
        while (w->surface->count.load() < n) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

// Bare players each fed the frames in turn at 25 fps on one thread for `seconds`.
void PlayBare(std::vector<IVideoPlayer*>& players, double seconds) {
    const auto start = Clock::now();
    for (int n = 0;; ++n) {
        const auto due = start + std::chrono::microseconds(n * 1000000 / kFps);
        if (Ms(due - start) > seconds * 1000) break;
        std::this_thread::sleep_until(due);
        const std::vector<uint8_t>& f = g_frames[size_t(n) % g_frames.size()];
        for (IVideoPlayer* p : players) {
            p->DrawFrame(f.data(), int(f.size()), 6, n % int(g_frames.size()) == 0, DWORD(n * 40));
        }
    }
}

std::vector<IVideoPlayer*> OpenPlayers(const std::vector<std::unique_ptr<Window>>& windows) {
    std::vector<IVideoPlayer*> players;
    for (const auto& w : windows) {
        IVideoPlayer* p = nullptr;
        if (CreateIVideoPlayer(10, &p) && p && p->Open(w->Hwnd(), kWidth, kHeight, 0, 1)) {
            players.push_back(p);
        }
    }
    return players;
}

std::vector<std::unique_ptr<Window>> MakeWindows(int n) {
    std::vector<std::unique_ptr<Window>> w;
    for (int i = 0; i < n; ++i) w.push_back(std::make_unique<Window>());
    return w;
}

// Opens n device channels through the manager, each in its own window.
std::vector<IAVChannelBase*> OpenChannels(CAVChannelManager& manager,
                                          const std::vector<std::unique_ptr<Window>>& windows,
                                          uint32_t firstStream) {
    std::vector<IAVChannelBase*> channels;
    for (size_t i = 0; i < windows.size(); ++i) {
        const tag_DEVICE_CHANNEL_INFO info = DeviceRecord(firstStream + uint32_t(i));
        channels.push_back(manager.CreateChannel(AV_CHANNEL_DEVICE, 0, DWORD(100 + i), 3, 0,
                                                 windows[i]->Hwnd(), &info, sizeof(info),
                                                 nullptr));
    }
    return channels;
}

void BM_OpenToFirstPicture(benchmark::State& state) {
    BenchOwner owner;
    CAVChannelManager manager;
    manager.Init(&owner);
    // The engine opens on a thread of its own: not counted against the channels.
    manager.GetAudioEngine();
    std::vector<double> channelMs, bareMs;
    uint32_t stream = 0x1000;
    for (auto _ : state) {
        auto windows = MakeWindows(2);
        const tag_DEVICE_CHANNEL_INFO info = DeviceRecord(stream++);
        const auto t0 = Clock::now();
        IAVChannelBase* ch = manager.CreateChannel(AV_CHANNEL_DEVICE, 0, 31, 3, 0,
                                                   windows[0]->Hwnd(), &info, sizeof(info),
                                                   nullptr);
        std::vector<std::unique_ptr<Window>> one;
        one.push_back(std::move(windows[0]));
        if (!ch || !WaitPictures(one, 1, 10000)) {
            state.SkipWithError("no picture from the device channel");
            break;
        }
        channelMs.push_back(Ms(one[0]->surface->First() - t0));
        manager.DestroyChannel(AV_CHANNEL_DEVICE, 31, 3);

        const auto t1 = Clock::now();
        IVideoPlayer* p = nullptr;
        CreateIVideoPlayer(10, &p);
        p->Open(windows[1]->Hwnd(), kWidth, kHeight, 0, 1);
        p->DrawFrame(g_frames[0].data(), int(g_frames[0].size()), 6, 1, 0);
        std::vector<std::unique_ptr<Window>> other;
        other.push_back(std::move(windows[1]));
        WaitPictures(other, 1, 10000);
        bareMs.push_back(Ms(other[0]->surface->First() - t1));
        p->Release();
    }
    manager.Uninit();
    if (channelMs.empty()) return;
    std::sort(channelMs.begin(), channelMs.end());
    std::sort(bareMs.begin(), bareMs.end());
    const double c = channelMs[channelMs.size() / 2], b = bareMs[bareMs.size() / 2];
    state.counters["channel_ms"] = c;
    state.counters["bare_ms"] = b;
    state.counters["over_baseline_ms"] = c - b;
    // The jitter buffer's own fill: it plays once the frames it holds span the receive
    // delay, which at 40 ms a frame is the fourth frame, 120 ms after the first.
    const int intervalMs = 1000 / kFps;
    const int delayMs = int(CDeviceChannel::kReceiveDelayMs);
    const double fill = double((delayMs + intervalMs - 1) / intervalMs * intervalMs);
    state.counters["fill_ms"] = fill;
    state.counters["over_fill_ms"] = c - b - fill;
}
BENCHMARK(BM_OpenToFirstPicture)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_SixteenChannelsCpu(benchmark::State& state) {
    constexpr int kChannels = 16;
    constexpr double kSeconds = 5;
    for (auto _ : state) {
        BenchOwner owner;
        CAVChannelManager manager;
        manager.Init(&owner);
        // The engine opens on a thread of its own: not counted against the channels.
        manager.GetAudioEngine();
        auto windows = MakeWindows(kChannels);
        std::vector<IAVChannelBase*> channels = OpenChannels(manager, windows, 0x2000);
        if (!WaitPictures(windows, 5, 15000)) {
            state.SkipWithError("the channels show no pictures");
            manager.Uninit();
            break;
        }
        const double c0 = CpuSeconds();
        const auto w0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        const double channelCpu = (CpuSeconds() - c0) / (Ms(Clock::now() - w0) / 1000);
        int pictures = 0;
        for (const auto& w : windows) pictures += w->surface->count.load();
        manager.Uninit();

        auto bareWindows = MakeWindows(kChannels);
        std::vector<IVideoPlayer*> players = OpenPlayers(bareWindows);
        const double b0 = CpuSeconds();
        const auto v0 = Clock::now();
        PlayBare(players, kSeconds);
        const double bareCpu = (CpuSeconds() - b0) / (Ms(Clock::now() - v0) / 1000);
        for (IVideoPlayer* p : players) p->Release();
        state.counters["channels_cpu_percent"] = channelCpu * 100;
        state.counters["bare_cpu_percent"] = bareCpu * 100;
        state.counters["ratio"] = channelCpu / bareCpu;
        state.counters["channel_pictures"] = pictures;
    }
}
BENCHMARK(BM_SixteenChannelsCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemoryPerChannel(benchmark::State& state) {
    constexpr int kChannels = 32;
    for (auto _ : state) {
        BenchOwner owner;
        CAVChannelManager manager;
        manager.Init(&owner);
        // The engine opens on a thread of its own: not counted against the channels.
        manager.GetAudioEngine();
        auto windows = MakeWindows(kChannels);
        TrimHeap();
        const long r0 = RssKiB();
        std::vector<IAVChannelBase*> channels = OpenChannels(manager, windows, 0x3000);
        if (!WaitPictures(windows, 25, 20000)) {
            state.SkipWithError("the channels show no pictures");
            manager.Uninit();
            break;
        }
        const long channelKiB = RssKiB() - r0;
        manager.Uninit();

        auto bareWindows = MakeWindows(kChannels);
        TrimHeap();
        const long b0 = RssKiB();
        std::vector<IVideoPlayer*> players = OpenPlayers(bareWindows);
        PlayBare(players, 1.0);
        const long bareKiB = RssKiB() - b0;
        for (IVideoPlayer* p : players) p->Release();
        state.counters["channel_kib_each"] = double(channelKiB) / kChannels;
        state.counters["bare_kib_each"] = double(bareKiB) / kChannels;
        state.counters["more_kib_each"] = double(channelKiB - bareKiB) / kChannels;
    }
}
BENCHMARK(BM_MemoryPerChannel)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_frames = EncodeMovingFrames(100);
    if (g_frames.empty()) {
        fprintf(stderr, "cannot encode the frames\n");
        return 1;
    }
    // The fake relay runs in a child started before this process has any thread; it serves
    // the frames in turn (key first) at 25 fps on every link and ends when the pipe closes.
    int ready[2], quit[2];
    if (pipe(ready) != 0 || pipe(quit) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(quit[1]);
        FakeRelayServer relay;
        FakeRelayServer::Stream stream;
        stream.enabled = true;
        stream.videoFps = kFps;
        stream.audioPerSecond = 0;
        stream.videoFrames = g_frames;
        relay.SetStream(stream);
        uint16_t port = relay.Start("127.0.0.2") ? relay.GetPort() : 0;
        if (write(ready[1], &port, sizeof(port)) != sizeof(port)) _exit(1);
        char c;
        while (read(quit[0], &c, 1) > 0) {
        }
        relay.Stop();
        _exit(0);
    }
    close(ready[1]);
    close(quit[0]);
    if (read(ready[0], &g_relayPort, sizeof(g_relayPort)) != sizeof(g_relayPort) ||
        g_relayPort == 0) {
        fprintf(stderr, "the fake relay did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    close(quit[1]);
    waitpid(child, nullptr, 0);
    return 0;
}
