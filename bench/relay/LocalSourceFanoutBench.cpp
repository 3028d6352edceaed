// A local source fed by SendFrame (10 KB frames, a key frame every 50) serving N = 1, 16 and
// 64 raw subscribers on the relay manager's listener, against the named baseline RawFanout
// (one thread writing each packet to N sockets with blocking sends) moving the same packets
// in the same run. Reports delivered MB/s and its ratio to the baseline, the share purged,
// the p99 of SendFrame at N = 64, the resident memory per streaming subscriber and the CPU
// taken with 64 subscribers connected and no frames, and with one receive source of the same
// relay subscribed to the source and no frames. `bench_relay_fanout idle` gives only the CPU
// rows.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// Reads until `bytes` arrived or nothing came for idleMs; the bytes read and when the last
// of them came.
struct Reader {
    std::thread thread;
    std::atomic<uint64_t> got{0};
    SteadyClock::time_point last;
    void Run(int fd, uint64_t bytes, int idleMs) {
        thread = std::thread([this, fd, bytes, idleMs] {
            timeval tv{idleMs / 1000, (idleMs % 1000) * 1000};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
            uint8_t buf[16384];
            while (got.load() < bytes) {
                const ssize_t n = recv(fd, buf, sizeof(buf), 0);
                if (n <= 0) break;
                got.fetch_add(static_cast<uint64_t>(n));
                last = SteadyClock::now();
            }
        });
    }
};

long RssKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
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
    std::vector<std::unique_ptr<Reader>> readers;
    for (int fd : fds) {
        readers.push_back(std::make_unique<Reader>());
        readers.back()->Run(fd, kWireBytes * kFrames, 1000);
    }
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> packets;
    for (int i = 0; i < kFrames; ++i) {
        auto p = std::make_shared<std::vector<uint8_t>>(kWireBytes, static_cast<uint8_t>(i));
        packets.push_back(p);
    }
    const auto start = SteadyClock::now();
    for (auto& p : packets) raw.Push(p);
    uint64_t total = 0;
    SteadyClock::time_point last = start;
    for (auto& r : readers) {
        r->thread.join();
        total += r->got.load();
        last = std::max(last, r->last);
    }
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
        const double cpu0 = CpuSeconds();
        const auto t0 = SteadyClock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        res.idleCpuPercent = 100.0 * (CpuSeconds() - cpu0) / SecondsSince(t0);
    }
    std::vector<std::unique_ptr<Reader>> readers;
    for (int fd : fds) {
        readers.push_back(std::make_unique<Reader>());
        readers.back()->Run(fd, kWireBytes * kFrames, 1500);
    }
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
    uint64_t total = 0;
    SteadyClock::time_point last = start;
    for (auto& r : readers) {
        // Heart-beats also arrive; the reader stops at the frames' bytes or when idle.
        r->thread.join();
        total += r->got.load();
        last = std::max(last, r->last);
    }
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
