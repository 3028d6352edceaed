// The recorder against plain fwrite. The traffic is that of a 16-cell wall: 16 video
// streams at 25 frames/s (10-60 KB, each with the media library's size prefix, a key frame
// every second) and 16 audio streams at 50 frames/s (100-400 B), 1,200 records per second.
//
// BM_RecorderVsPlainFwrite: the same records as fast as they come, once through the recorder
// (one producing thread, Open to the end of Close) and once written by one thread with plain
// buffered fwrite (24-byte header, then payload), into the same folder; MB/s of each and
// their ratio (target >= 0.7).
// BM_RecorderLagAt1200PerSecond: the schedule in real time; a reader follows the file and
// takes, for every record, the time from WriteFrame to its bytes being in the file (p50,
// p99 and max in ms; target p99 <= 100).
//
// Files go to $NUVRO_BENCH_DIR, else ./bench-record-tmp, and are removed afterwards.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "media/record/CAVMediaRecord.h"
#include "platform/Tick.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Frame {
    int stream;  // 0..15 video, 16..31 audio
    uint8_t key;
    uint32_t atMs;  // offset in the schedule
    std::vector<uint8_t> bytes;
};

std::vector<Frame> Schedule(int seconds) {
    std::mt19937 rng(20261219);
    std::vector<Frame> frames;
    for (int s = 0; s < 32; ++s) {
        const bool video = s < 16;
        const int perSecond = video ? 25 : 50;
        for (int i = 0; i < seconds * perSecond; ++i) {
            Frame f;
            f.stream = s;
            f.atMs = static_cast<uint32_t>(i * 1000 / perSecond + s);
            f.key = video ? (i % 25 == 0) : 1;
            const size_t n = video ? 10000 + rng() % 50001 : 100 + rng() % 301;
            f.bytes.resize(n);
            for (size_t k = 0; k < n; k += 64) f.bytes[k] = static_cast<uint8_t>(rng());
            if (video) {
                f.bytes[0] = 352 & 0xFF;
                f.bytes[1] = 352 >> 8;
                f.bytes[2] = 288 & 0xFF;
                f.bytes[3] = 288 >> 8;
                f.bytes[4] = f.bytes[5] = f.bytes[6] = f.bytes[7] = 0;
            } else {
                f.bytes[0] = f.bytes[2] = 1;  // audio takes its "size" from its first frame
            }
            frames.push_back(std::move(f));
        }
    }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame& a, const Frame& b) { return a.atMs < b.atMs; });
    return frames;
}

std::string BenchDir() {
    const char* env = getenv("NUVRO_BENCH_DIR");
    const std::string dir = env && *env ? env : "bench-record-tmp";
    std::filesystem::create_directories(dir);
    return dir;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Streams {
    IAVMediaStream* s[32] = {};
};

IAVMediaRecord* OpenRecording(const std::string& path, Streams* out) {
    IAVMediaRecord* rec = nullptr;
    if (!CreateIAVMediaRecord(&rec) || !rec->Open(path.c_str(), "", 3, 0, 2030)) {
        return nullptr;
    }
    for (int i = 0; i < 32; ++i) {
        rec->CreateStream(i < 16 ? 1 : 2, 1000 + i % 16, 0, &out->s[i]);
    }
    return rec;
}

void CloseRecording(IAVMediaRecord* rec, Streams* streams) {
    for (IAVMediaStream* s : streams->s) s->Close();
    rec->Close();
}

uint64_t RecordBytes(const std::vector<Frame>& frames) {
    uint64_t total = 0;
    for (const Frame& f : frames) total += 24 + f.bytes.size();
    return total;
}

double RecorderMBps(const std::vector<Frame>& frames, const std::string& path) {
    const auto start = Clock::now();
    Streams streams;
    IAVMediaRecord* rec = OpenRecording(path, &streams);
    if (rec == nullptr) return 0;
    for (const Frame& f : frames) {
        streams.s[f.stream]->WriteFrame(f.bytes.data(), static_cast<uint32_t>(f.bytes.size()),
                                        f.stream < 16 ? 6 : 20, f.key, f.atMs);
    }
    CloseRecording(rec, &streams);
    const auto end = Clock::now();
    std::filesystem::remove(path);
    return static_cast<double>(RecordBytes(frames)) / 1e6 / Seconds(start, end);
}

// The named baseline: one thread, plain buffered fwrite of the same record bytes.
double PlainFwriteMBps(const std::vector<Frame>& frames, const std::string& path) {
    const auto start = Clock::now();
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    uint8_t header[48] = {0x01, 0x80};
    fwrite(header, 1, sizeof(header), f);
    for (const Frame& fr : frames) {
        uint8_t h[24] = {};
        h[0] = fr.stream < 16 ? 1 : 2;
        h[1] = fr.key;
        h[2] = fr.stream < 16 ? 6 : 20;
        const uint32_t len = static_cast<uint32_t>(fr.bytes.size());
        memcpy(h + 16, &fr.atMs, 4);
        memcpy(h + 20, &len, 4);
        fwrite(h, 1, sizeof(h), f);
        fwrite(fr.bytes.data(), 1, fr.bytes.size(), f);
    }
    fclose(f);
    const auto end = Clock::now();
    std::filesystem::remove(path);
    return static_cast<double>(RecordBytes(frames)) / 1e6 / Seconds(start, end);
}

void BM_RecorderVsPlainFwrite(benchmark::State& state) {
    const std::vector<Frame> frames = Schedule(4);
    const std::string dir = BenchDir();
    std::vector<double> base, rec;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            base.push_back(PlainFwriteMBps(frames, dir + "/plain.con"));
            rec.push_back(RecorderMBps(frames, dir + "/recorder.con"));
        }
    }
    std::sort(base.begin(), base.end());
    std::sort(rec.begin(), rec.end());
    const double b = base[base.size() / 2];
    const double r = rec[rec.size() / 2];
    state.counters["fwrite_MBps"] = b;
    state.counters["recorder_MBps"] = r;
    state.counters["ratio"] = b > 0 ? r / b : 0;
}
BENCHMARK(BM_RecorderVsPlainFwrite)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecorderLagAt1200PerSecond(benchmark::State& state) {
    const int seconds = 4;
    const std::vector<Frame> frames = Schedule(seconds);
    const std::string path = BenchDir() + "/lag.con";
    std::vector<int64_t> lags;
    for (auto _ : state) {
        Streams streams;
        IAVMediaRecord* rec = OpenRecording(path, &streams);
        if (rec == nullptr) {
            state.SkipWithError("cannot open the recording");
            return;
        }
        std::atomic<bool> done{false};
        // Follows the file as it grows and notes each record's lag when its last byte is in.
        std::thread reader([&] {
            const int fd = open(path.c_str(), O_RDONLY);
            std::vector<uint8_t> buf;
            size_t parsed = 48;
            uint8_t chunk[1 << 16];
            bool last = false;
            while (fd >= 0) {
                const ssize_t n = read(fd, chunk, sizeof(chunk));
                if (n > 0) {
                    buf.insert(buf.end(), chunk, chunk + n);
                    const DWORD now = GetTickCount();
                    while (buf.size() >= parsed + 24) {
                        uint32_t ts, len;
                        memcpy(&ts, &buf[parsed + 16], 4);
                        memcpy(&len, &buf[parsed + 20], 4);
                        if (buf.size() < parsed + 24 + len) break;
                        if (buf[parsed] == 1 || buf[parsed] == 2) lags.push_back(TickElapsed(ts, now));
                        parsed += 24 + len;
                    }
                    continue;
                }
                if (last) break;
                last = done.load();
                SleepMs(1);
            }
            if (fd >= 0) close(fd);
        });
        const auto start = Clock::now();
        for (const Frame& f : frames) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(f.atMs));
            streams.s[f.stream]->WriteFrame(f.bytes.data(), static_cast<uint32_t>(f.bytes.size()),
                                            f.stream < 16 ? 6 : 20, f.key, GetTickCount());
        }
        CloseRecording(rec, &streams);
        done = true;
        reader.join();
        std::filesystem::remove(path);
    }
    std::sort(lags.begin(), lags.end());
    auto pct = [&](double p) {
        return lags.empty() ? 0.0 : static_cast<double>(lags[static_cast<size_t>(p * (lags.size() - 1))]);
    };
    state.counters["records"] = static_cast<double>(lags.size());
    state.counters["lag_p50_ms"] = pct(0.50);
    state.counters["lag_p99_ms"] = pct(0.99);
    state.counters["lag_max_ms"] = pct(1.0);
}
BENCHMARK(BM_RecorderLagAt1200PerSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
