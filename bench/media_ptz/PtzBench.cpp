// PTZ commands on a pseudo-terminal: time from the call to the first byte on the line
// through the port's worker, against the baseline of a direct open-write-close on the
// caller's thread in the same run; and 1000 commands queued at once, drained without loss,
// against 1000 direct writes.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "media/ptz/PTZSendCommand.h"
#include "media/ptz/PtzLine.h"
#include "platform/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;

const BYTE kUp[7] = {0xFF, 0x01, 0x00, 0x08, 0x00, 0x1F, 0x28};

// Microseconds from start until the first byte shows on the master; the rest of the frame
// is read too. -1 when nothing came.
double FirstByteUs(PtyPair& pty, Clock::time_point start, size_t frameBytes) {
    const auto got = pty.ReadTimed(frameBytes, 5000);
    if (got.size() != frameBytes) return -1;
    return std::chrono::duration<double, std::micro>(got.front().at - start).count();
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

void BM_CommandToFirstByte(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    PtzLines lines;
    PtyPair& pty = lines.Attach(0);
    std::vector<double> worker, direct;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            auto t0 = Clock::now();
            PTZSendCommand(32, 0, 9600, 1, 50, 101, 0);
            worker.push_back(FirstByteUs(pty, t0, 7));
            t0 = Clock::now();
            SerialWriteFrame(lines.PortPath(0), SerialLineSettings{}, kUp, sizeof kUp);
            direct.push_back(FirstByteUs(pty, t0, 7));
        }
    }
    const bool lost = std::count(worker.begin(), worker.end(), -1.0) +
                          std::count(direct.begin(), direct.end(), -1.0) > 0;
    state.counters["worker_p50_us"] = Percentile(worker, 0.50);
    state.counters["worker_p99_us"] = Percentile(worker, 0.99);
    state.counters["direct_p50_us"] = Percentile(direct, 0.50);
    state.counters["direct_p99_us"] = Percentile(direct, 0.99);
    state.counters["p99_ratio"] = Percentile(direct, 0.99) > 0
                                      ? Percentile(worker, 0.99) / Percentile(direct, 0.99)
                                      : 0;
    state.counters["lost"] = lost ? 1 : 0;
}
BENCHMARK(BM_CommandToFirstByte)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThousandQueuedCommands(benchmark::State& state) {
    constexpr int kCommands = 1000;
    PtzLines lines;
    PtyPair& pty = lines.Attach(0);
    double workerMs = 0, directMs = 0, callerMs = 0;
    size_t workerBytes = 0, directBytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kCommands; ++i) PTZSendCommand(32, 0, 9600, 1, 50, 101, 0);
        callerMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        workerBytes = pty.ReadTimed(kCommands * 7, 5000).size();
        workerMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();

        t0 = Clock::now();
        for (int i = 0; i < kCommands; ++i) {
            SerialWriteFrame(lines.PortPath(0), SerialLineSettings{}, kUp, sizeof kUp);
        }
        directBytes = pty.ReadTimed(kCommands * 7, 5000).size();
        directMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    state.counters["worker_ms"] = workerMs;
    state.counters["caller_ms"] = callerMs;  // what the queuing thread spent
    state.counters["direct_ms"] = directMs;
    state.counters["ratio"] = directMs > 0 ? workerMs / directMs : 0;
    state.counters["lost_bytes"] = static_cast<double>(2 * kCommands * 7 - workerBytes - directBytes);
}
BENCHMARK(BM_ThousandQueuedCommands)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
