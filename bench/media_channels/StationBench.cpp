// The relay-station session's send path and its reconnect loop, in one run each.
//
// BM_StationQueueToSocket: 50 audio frames a second each way for 2 s over a logged-in link to
// a fake station; each 160-byte frame carries its queue tick, and the station stamps its
// arrival. Counters: p99 ms from the session's queue to the station (target <= 10 ms) and the
// p99 of the same frames written by a bare blocking send loop on a plain loopback socket
// (baseline); with 100 frames the p99 is the largest, which is one of the first frames (the
// session's send loop begins its first logged-in pass up to 100 ms after the login), so the
// same p99 is also given over the frames after the first 10 (`*_steady_ms`).
// BM_StationReconnectCpu: a session against a refused port for 2 s; counter cpu_percent of
// one core used by the process over that time (target <= 1 %), and the same measure over an
// idle 2 s (baseline).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/channels/api/CAVManager.h"
#include "media/channels/CZJTSession.h"
#include "peers/FakeRelayStation.h"
#include "platform/Tick.h"

namespace {

constexpr int kFrames = 100;
constexpr DWORD kFramePeriodMs = 20;

double P99(std::vector<double> v) {
    if (v.empty()) return -1.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

std::vector<double> Latencies(FakeRelayStation& station, size_t session) {
    std::vector<double> out;
    const auto frames = station.GetFrames(session);
    const auto ticks = station.GetFrameTicks(session);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].cmd != 1007 || frames[i].payload.size() < 4) continue;
        DWORD queued;
        memcpy(&queued, frames[i].payload.data(), 4);
        out.push_back(static_cast<double>(ticks[i] - queued));
    }
    return out;
}

// The latencies without the first `skip` frames.
std::vector<double> After(std::vector<double> v, size_t skip) {
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(skip, v.size())));
    return v;
}

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

tag_VTDU_ADDRESS Loopback(uint16_t port) {
    tag_VTDU_ADDRESS a{};
    snprintf(a.Address[0], sizeof(a.Address[0]), "127.0.0.1");
    a.Port = port;
    return a;
}

void BM_StationQueueToSocket(benchmark::State& state) {
    double sessionP99 = 0, bareP99 = 0, sessionSteady = 0, bareSteady = 0;
    for (auto _ : state) {
        FakeRelayStation station;
        station.Start();
        CAVManager manager;
        tag_VTDU_ADDRESS address = Loopback(station.GetPort());
        IAVChannelBase* channel = CreateZJTSession(&manager);
        auto* session = static_cast<CZJTSession*>(channel);
        channel->Init(2, 1, 0, nullptr, 0, &address, sizeof(address), nullptr);
        const DWORD start = GetTickCount();
        while (session->GetLinkState() != 2 && GetTickCount() - start < 5000) SleepMs(5);
        channel->SendCommand(1011, nullptr, 0);
        std::vector<uint8_t> frame(160, 0x55);
        for (int i = 0; i < kFrames; ++i) {
            const DWORD now = GetTickCount();
            memcpy(frame.data(), &now, 4);
            session->OnAudioEncoded(frame.data(), 160, 18, 0);
            station.SendAudio(0, 160);
            SleepMs(kFramePeriodMs);
        }
        station.WaitForFrames(0, kFrames + 1, 3000);
        const std::vector<double> sessionMs = Latencies(station, 0);
        sessionP99 = P99(sessionMs);
        sessionSteady = P99(After(sessionMs, 10));
        channel->Close();

        // Baseline: the same frames written by a bare blocking loop.
        const size_t sessionsBefore = station.GetSessionCount();
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(station.GetPort());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        std::vector<uint8_t> login(20, 0);
        send(fd, login.data(), login.size(), MSG_NOSIGNAL);
        // The station accepts on its own thread: wait for the bare link's session, or the
        // session link's frames would be read again as the baseline's.
        const DWORD acceptStart = GetTickCount();
        while (station.GetSessionCount() == sessionsBefore && GetTickCount() - acceptStart < 3000) {
            SleepMs(1);
        }
        const size_t bare = station.GetSessionCount() - 1;
        for (int i = 0; i < kFrames; ++i) {
            const DWORD now = GetTickCount();
            memcpy(frame.data(), &now, 4);
            const auto bytes = FakeRelayStation::Frame(0x646101BB, 1007, 1, 160, frame);
            send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            SleepMs(kFramePeriodMs);
        }
        station.WaitForFrames(bare, kFrames, 3000);
        const std::vector<double> bareMs = Latencies(station, bare);
        bareP99 = P99(bareMs);
        bareSteady = P99(After(bareMs, 10));
        close(fd);
        station.Stop();
    }
    state.counters["session_p99_ms"] = sessionP99;
    state.counters["bare_p99_ms"] = bareP99;
    state.counters["session_p99_steady_ms"] = sessionSteady;
    state.counters["bare_p99_steady_ms"] = bareSteady;
}
BENCHMARK(BM_StationQueueToSocket)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StationReconnectCpu(benchmark::State& state) {
    double sessionPercent = 0, idlePercent = 0;
    for (auto _ : state) {
        // A port nobody listens on: bound, then closed.
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
        close(probe);
        CAVManager manager;
        tag_VTDU_ADDRESS address = Loopback(ntohs(a.sin_port));
        IAVChannelBase* channel = CreateZJTSession(&manager);
        channel->Init(2, 1, 0, nullptr, 0, &address, sizeof(address), nullptr);
        const double cpu0 = ProcessCpuMs();
        SleepMs(2000);
        sessionPercent = (ProcessCpuMs() - cpu0) / 2000.0 * 100.0;
        channel->Close();
        const double cpu1 = ProcessCpuMs();
        SleepMs(2000);
        idlePercent = (ProcessCpuMs() - cpu1) / 2000.0 * 100.0;
    }
    state.counters["cpu_percent"] = sessionPercent;
    state.counters["idle_cpu_percent"] = idlePercent;
}
BENCHMARK(BM_StationReconnectCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
