// A local source fed by SendFrame (10 KB frames, a key frame every 50) serving N = 1, 16 and
// 64 raw subscribers on the relay manager's listener, against the named baseline RawFanout
// (one thread writing each packet to N sockets with blocking sends) moving the same packets
// in the same run. Reports delivered MB/s and its ratio to the baseline, the share purged,
// the p99 of SendFrame at N = 64, the resident memory per streaming subscriber and the CPU
// taken with 64 subscribers connected and no frames, and with one receive source of the same
// relay subscribed to the source and no frames. `bench_relay_fanout idle` gives only the CPU
// rows.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "media/relay/IVideoLocalSource.h"
#include "media/relay/IVideoReceiveSource.h"
#include "media/relay/RelayRecords.h"
#include "media/relay/VideoLocalSource.h"
#include "media/relay/VideoMCUManager.h"
#include "platform/Tick.h"
#include "relay/RawFanout.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr uint32_t kFrameBytes = 10 * 1024;
constexpr int kKeyEvery = 50;
constexpr int kFrames = 1500;
constexpr uint32_t kStreamId = 4242;

double SecondsSince(SteadyClock::time_point t) {
    return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

// The subscribe handshake for the stream, written at its offsets; the answer byte or -1.
int Subscribe(int fd, uint32_t receiver) {
    uint8_t b[140] = {};
    const uint32_t word = 0xFEFE0831;
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>(word >> (8 * i));
        b[4 + 124 + i] = static_cast<uint8_t>(kStreamId >> (8 * i));
        b[4 + 128 + i] = static_cast<uint8_t>(receiver >> (8 * i));
    }
    if (send(fd, b, sizeof(b), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(b))) return -1;
    uint8_t answer = 0xFF;
    return recv(fd, &answer, 1, MSG_WAITALL) == 1 ? answer : -1;
}

// The subscribers' readers: a few threads (at most kReaderThreads), each reading its share of
// the sockets through one poll() set, as a minimal subscriber process would. A thread per
// socket woke 64 threads for every packet, which on a few pinned cores put their scheduling
// into what SendFrame measured. A socket is read until `bytes` arrived; a thread ends when
// all of its sockets have them or none of them gave anything for idleMs. The bytes read and
// when the last of them came.
constexpr size_t kReaderThreads = 4;

class PollReaders {
public:
    PollReaders(const std::vector<int>& fds, uint64_t bytes, int idleMs) {
        const size_t threads = std::min(kReaderThreads, fds.size());
        m_Last.assign(threads, SteadyClock::time_point{});
        for (size_t t = 0; t < threads; ++t) {
            std::vector<int> mine;
            for (size_t i = t; i < fds.size(); i += threads) mine.push_back(fds[i]);
            m_Threads.emplace_back([this, t, mine, bytes, idleMs] { Read(t, mine, bytes, idleMs); });
        }
    }
    // Waits for every thread; the bytes read and when the last of them came.
    uint64_t Join(SteadyClock::time_point* last) {
        for (auto& th : m_Threads) th.join();
        for (const auto& l : m_Last) *last = std::max(*last, l);
        return m_Got.load();
    }

private:
    void Read(size_t index, std::vector<int> fds, uint64_t bytes, int idleMs) {
        std::vector<uint64_t> got(fds.size(), 0);
        std::vector<pollfd> set;
        std::vector<size_t> which;
        std::vector<uint8_t> buf(65536);
        for (;;) {
            set.clear();
            which.clear();
            for (size_t i = 0; i < fds.size(); ++i) {
                if (got[i] < bytes) {
                    set.push_back(pollfd{fds[i], POLLIN, 0});
                    which.push_back(i);
                }
            }
            if (set.empty() || poll(set.data(), set.size(), idleMs) <= 0) return;
            for (size_t k = 0; k < set.size(); ++k) {
                if (set[k].revents == 0) continue;
                const ssize_t n = recv(set[k].fd, buf.data(), buf.size(), MSG_DONTWAIT);
                if (n <= 0) {
                    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                    got[which[k]] = bytes;  // ended: not looked at again
                    continue;
                }
                got[which[k]] += static_cast<uint64_t>(n);
                m_Got.fetch_add(static_cast<uint64_t>(n));
                m_Last[index] = SteadyClock::now();
            }
        }
    }

    std::vector<std::thread> m_Threads;
    // One slot per thread, written by it only.
    std::vector<SteadyClock::time_point> m_Last;
    std::atomic<uint64_t> m_Got{0};
};

long RssKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The process's CPU seconds (who: RUSAGE_SELF), or the calling thread's (RUSAGE_THREAD).
double CpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Per thread of this process: ns on a CPU and times it was scheduled in, from
// /proc/self/task/TID/schedstat (exact, where utime and stime count 10 ms ticks).
struct ThreadTimes {
    std::map<int, std::pair<uint64_t, uint64_t>> byTid;
};

ThreadTimes SnapshotThreads() {
    ThreadTimes t;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return t;
    while (dirent* e = readdir(dir)) {
        const int tid = atoi(e->d_name);
        if (tid <= 0) continue;
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/self/task/%d/schedstat", tid);
        if (FILE* f = fopen(path, "r")) {
            unsigned long long ns = 0, wait = 0, runs = 0;
            if (fscanf(f, "%llu %llu %llu", &ns, &wait, &runs) == 3) t.byTid[tid] = {ns, runs};
            fclose(f);
        }
    }
    closedir(dir);
    return t;
}

// Where an idle window's CPU went: the bench's own main thread and the busiest others, in
// us of CPU and wakes (times scheduled in) a second.
void PrintThreadShares(const ThreadTimes& a, const ThreadTimes& b, double secs) {
    struct Row { int tid; double us; double wakes; };
    std::vector<Row> rows;
    for (const auto& [tid, v] : b.byTid) {
        auto it = a.byTid.find(tid);
        const uint64_t ns0 = it != a.byTid.end() ? it->second.first : 0;
        const uint64_t r0 = it != a.byTid.end() ? it->second.second : 0;
        rows.push_back({tid, static_cast<double>(v.first - ns0) / 1e3 / secs,
                        static_cast<double>(v.second - r0) / secs});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.us > y.us; });
    double total = 0, wakes = 0, mainUs = 0;
    for (const Row& r : rows) {
        total += r.us;
        wakes += r.wakes;
        if (r.tid == getpid()) mainUs = r.us;
    }
    std::printf(" %zu threads: %.0f us/s of CPU, %.0f wakes/s (the main thread's %.0f us/s"
                " includes reading these files); busiest:", rows.size(), total, wakes, mainUs);
    for (size_t i = 0; i < rows.size() && i < 12; ++i) {
        std::printf(" %.0f us/s %.0f wakes/s%s", rows[i].us, rows[i].wakes,
                    i + 1 < rows.size() && i < 11 ? "," : "");
    }
    std::printf("\n");
}

struct Result {
    double mbPerSec = 0;
    double delivered = 0;  // share of what was offered
    double p99Us = 0;
    double rssPerSubKiB = 0;
    double idleCpuPercent = 0;
};

// Packet bytes on the wire per frame (header and payload).
constexpr uint64_t kWireBytes = 12 + kFrameBytes;

Result RunRaw(int n) {
    RawFanout raw;
    const uint16_t port = raw.Listen();
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) fds.push_back(ConnectLoopback(port));
    raw.Start(n);
    PollReaders readers(fds, kWireBytes * kFrames, 1000);
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> packets;
    for (int i = 0; i < kFrames; ++i) {
        auto p = std::make_shared<std::vector<uint8_t>>(kWireBytes, static_cast<uint8_t>(i));
        packets.push_back(p);
    }
    const auto start = SteadyClock::now();
    for (auto& p : packets) raw.Push(p);
    SteadyClock::time_point last = start;
    const uint64_t total = readers.Join(&last);
    raw.Stop();
    for (int fd : fds) close(fd);
    Result res;
    const double secs = std::chrono::duration<double>(last - start).count();
    res.mbPerSec = static_cast<double>(total) / 1e6 / secs;
    res.delivered = static_cast<double>(total) / static_cast<double>(kWireBytes * kFrames * n);
    return res;
}

Result RunLocal(int n, bool measureIdle) {
    Result res;
    auto* manager = new VideoMCUManager();
    if (!manager->Start(0, 0, 0, 1)) return res;
    IVideoLocalSource* ls = nullptr;
    manager->CreateLocalSource(kStreamId, &ls);
    ls->Open(kStreamId, nullptr, nullptr);
    const long rssBefore = RssKiB();
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
        const int fd = ConnectLoopback(manager->GetListenPort());
        if (Subscribe(fd, static_cast<uint32_t>(i + 1)) != 0) {
            std::fprintf(stderr, "subscribe %d refused\n", i);
        }
        fds.push_back(fd);
    }
    if (measureIdle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const ThreadTimes threads0 = SnapshotThreads();
        const double cpu0 = CpuSeconds();
        const double own0 = CpuSeconds(RUSAGE_THREAD);
        const uint64_t passes0 = manager->GetUpkeepPasses();
        const auto t0 = SteadyClock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double own = CpuSeconds(RUSAGE_THREAD) - own0;
        const uint64_t passes = manager->GetUpkeepPasses() - passes0;
        res.idleCpuPercent = 100.0 * (CpuSeconds() - cpu0) / SecondsSince(t0);
        const double secs = SecondsSince(t0);
        const ThreadTimes threads1 = SnapshotThreads();
        // The subscribers' sockets are not read in this window: the bench's only thread that
        // runs is this one, asleep.
        std::printf("idle, %d subscriber%s: upkeep passes %.1f/s, the bench's own thread %.1f us/s;",
                    n, n == 1 ? "" : "s", static_cast<double>(passes) / secs, own * 1e6 / secs);
        PrintThreadShares(threads0, threads1, secs);
    }
    PollReaders readers(fds, kWireBytes * kFrames, 1500);
    std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    std::vector<double> us;
    us.reserve(kFrames);
    long rssPeak = 0;
    const auto start = SteadyClock::now();
    for (int i = 0; i < kFrames; ++i) {
        const auto t = SteadyClock::now();
        ls->SendFrame(frame.data(), kFrameBytes, 106, i % kKeyEvery == 0 ? 1 : 0, 25,
                      GetTickCount());
        us.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t).count());
        if (i % 100 == 0) rssPeak = std::max(rssPeak, RssKiB());
    }
    // Heart-beats also arrive; a reader stops at the frames' bytes or when idle.
    SteadyClock::time_point last = start;
    const uint64_t total = readers.Join(&last);
    rssPeak = std::max(rssPeak, RssKiB());
    ls->Close();
    manager->DestroyLocalSource(kStreamId);
    manager->Stop();
    for (int fd : fds) close(fd);
    std::sort(us.begin(), us.end());
    res.p99Us = us[us.size() * 99 / 100];
    const double secs = std::chrono::duration<double>(last - start).count();
    res.mbPerSec = static_cast<double>(total) / 1e6 / secs;
    res.delivered = std::min(1.0, static_cast<double>(total) /
                                      static_cast<double>(kWireBytes * kFrames * n));
    res.rssPerSubKiB = static_cast<double>(rssPeak - rssBefore) / n;
    return res;
}

// Takes what the receive source reports and plays nothing.
class NullReceiveSink : public IVideoReceiveSourceEvent {
public:
    bool OnReceiveFrame(const uint8_t*, uint32_t, uint8_t, uint8_t, uint8_t, uint32_t) override {
        return true;
    }
    void OnReceiveSourceEvent(uint32_t code, uint32_t, uint16_t, uint32_t, uint32_t) override {
        if (code == RECEIVE_LINK_CONNECTED) connected.store(true);
    }
    std::atomic<bool> connected{false};
};

// CPU % of one core over 3 s with one receive source subscribed to a local source of the
// same relay, the link up and no frames.
double IdleReceiveSourceCpuPercent() {
    auto* manager = new VideoMCUManager();
    if (!manager->Start(0, 0, 0, 1)) return -1;
    IVideoLocalSource* ls = nullptr;
    manager->CreateLocalSource(kStreamId, &ls);
    ls->Open(kStreamId, nullptr, nullptr);
    tag_RELAY_SERVER entry{};
    std::strcpy(entry.AddressA[0], "127.0.0.1");
    entry.PortA = manager->GetListenPort();
    NullReceiveSink sink;
    IVideoReceiveSource* rs = nullptr;
    double percent = -1;
    if (manager->CreateReceiveSource(9, &rs) && rs->Connect(0, 1, &entry, 1, kStreamId, 9, &sink)) {
        for (int i = 0; i < 300 && !sink.connected.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double cpu0 = CpuSeconds();
        const auto t0 = SteadyClock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (sink.connected.load()) percent = 100.0 * (CpuSeconds() - cpu0) / SecondsSince(t0);
    }
    if (rs != nullptr) rs->Close();
    ls->Close();
    manager->DestroyLocalSource(kStreamId);
    manager->Stop();
    return percent;
}

void PrintIdleRows() {
    const Result none = RunLocal(1, true);
    const Result idle = RunLocal(64, true);
    std::printf("CPU with no frames: 1 subscriber %.2f %%, 64 subscribers %.2f %% of one core\n",
                none.idleCpuPercent, idle.idleCpuPercent);
    std::printf("CPU with no frames: 1 receive source subscribed %.2f %% of one core\n",
                IdleReceiveSourceCpuPercent());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "idle") == 0) {
        PrintIdleRows();
        return 0;
    }
    std::printf("Local source fan-out, %d frames of %u bytes, key every %d (best of 3 by MB/s)\n",
                kFrames, kFrameBytes, kKeyEvery);
    std::printf("%4s %12s %12s %7s %9s %12s %14s\n", "N", "raw MB/s", "local MB/s", "ratio",
                "purged", "p99 SendFrame", "RSS/sub KiB");
    for (int n : {1, 16, 64}) {
        Result raw, local;
        for (int round = 0; round < 3; ++round) {
            const Result r = RunRaw(n);
            if (r.mbPerSec > raw.mbPerSec) raw = r;
            const Result l = RunLocal(n, false);
            if (l.mbPerSec > local.mbPerSec) local = l;
        }
        std::printf("%4d %12.0f %12.0f %7.2f %8.1f%% %10.0f us %14.0f\n", n, raw.mbPerSec,
                    local.mbPerSec, local.mbPerSec / raw.mbPerSec,
                    100.0 * (1.0 - local.delivered), local.p99Us, local.rssPerSubKiB);
    }
    PrintIdleRows();
    return 0;
}
