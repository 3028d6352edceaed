// One publisher fanned out to 64 subscribers through the program nuvro-relay (spawned with a
// temporary installation folder), against the named baseline RawFanout (one thread copying
// the publisher's stream to the same 64 sockets with blocking sends) moving the same packets
// in the same run: 1500 packets of 10 KB, a key frame every 50. Reports delivered MB/s and
// the ratio to the baseline, the relay's CPU seconds per delivered GB and its resident
// memory per subscriber.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "relay/RawFanout.h"
#include "relay/RelayProgram.h"
#include "relay/RelayPeers.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr uint32_t kPayload = 10 * 1024;
constexpr int kPackets = 1500;
constexpr int kKeyEvery = 50;
constexpr int kSubscribers = 64;
constexpr uint32_t kStreamId = 4242;
// 10252 bytes for each packet. The 64-bit type carries into the products below: 15,378,000 bytes
// per subscriber and 984,192,000 for all 64.
constexpr uint64_t kWire = 12 + kPayload;

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The packets both sides carry: header written at its offsets, then the payload.
std::vector<std::vector<uint8_t>> MakePackets() {
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < kPackets; ++i) {
        std::vector<uint8_t> p(kWire, static_cast<uint8_t>(i));
        // Any first byte other than 254 makes MediaReader count the packet as media.
        p[0] = 106;
        // The shift binds before the ors: 200 | 6 is 206, and a key packet has 207.
        p[1] = static_cast<uint8_t>(25 << 3 | 6 | (i % kKeyEvery == 0 ? 1 : 0));
        // The packet number, low byte first: the last one, 1499, is stored as DB 05.
        p[2] = static_cast<uint8_t>(i);
        p[3] = static_cast<uint8_t>(i >> 8);
        Put32(p.data() + 4, 40u * static_cast<uint32_t>(i));
        Put32(p.data() + 8, kPayload);
        packets.push_back(std::move(p));
    }
    return packets;
}

// The zeros stand for a run that failed. delivered is a share where 1 means everything arrived,
// and the last two fields stay 0 for the baseline.
struct Result {
    double mbPerSec = 0;
    double delivered = 0;
    double cpuSecPerGB = 0;
    double rssPerSubKiB = 0;
};

// Blocks until each reader has ended. The time runs to the last bytes received rather than to the
// end of the joins, so the 1500 ms idle wait of a reader that came up short does not lower the
// rate.
Result Finish(std::vector<std::unique_ptr<MediaReader>>& readers, SteadyClock::time_point start) {
    uint64_t total = 0;
    SteadyClock::time_point last = start;
    for (auto& r : readers) {
        r->Join();
        total += r->Media();
        last = std::max(last, r->Last());
    }
    Result res;
    const double secs = std::chrono::duration<double>(last - start).count();
    res.mbPerSec = static_cast<double>(total) / 1e6 / secs;
    res.delivered = static_cast<double>(total) / static_cast<double>(kWire * kPackets * kSubscribers);
    return res;
}

Result RunRaw(const std::vector<std::vector<uint8_t>>& packets) {
    RawFanout raw;
    const uint16_t port = raw.Listen();
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    std::vector<int> fds;
    for (int i = 0; i < kSubscribers; ++i) fds.push_back(ConnectLoopback(port));
    raw.Start(kSubscribers, pair[1]);
    std::vector<std::unique_ptr<MediaReader>> readers;
    for (int fd : fds) {
        // Held by pointer because the reading thread uses the object's address, which must not
        // change when the vector grows.
        readers.push_back(std::make_unique<MediaReader>());
        readers.back()->Run(fd, kWire * kPackets, 1500);
    }
    const auto start = SteadyClock::now();
    // A blocking send waits while the socket buffer is full, so this loop goes no faster than the
    // fan-out takes the data.
    for (const auto& p : packets) send(pair[0], p.data(), p.size(), MSG_NOSIGNAL);
    Result res = Finish(readers, start);
    // Closing the writing end lets a read on pair[1] see the end of the stream. pair[1] itself is
    // closed only after Stop, because the fan-out was given it.
    close(pair[0]);
    raw.Stop();
    close(pair[1]);
    for (int fd : fds) close(fd);
    return res;
}

// Waits on the publisher's link for the relay's "send everything" (15 with mode 1).
bool WaitForModeAll(int fd) {
    // The 5 s apply to each recv and not to the whole wait, so other commands arriving in between
    // prolong it.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    for (;;) {
        uint8_t h[12];
        if (recv(fd, h, 12, MSG_WAITALL) != 12) return false;
        const uint32_t len = h[8] | (h[9] << 8) | (h[10] << 16) | (static_cast<uint32_t>(h[11]) << 24);
        // The payload of an unwanted command is read as well, so that the next recv starts at a
        // header.
        std::vector<uint8_t> p(len);
        if (len > 0 && recv(fd, p.data(), len, MSG_WAITALL) != static_cast<ssize_t>(len)) return false;
        if (h[0] == 254 && h[2] == 15 && len == 1 && p[0] == 1) return true;
    }
}

Result RunRelay(const std::string& program, const std::vector<std::vector<uint8_t>>& packets) {
    Result res;
    RelayProgram relay;
    if (!relay.Start(program)) {
        std::fprintf(stderr, "nuvro-relay does not start\n");
        return res;
    }
    const uint16_t port = relay.GetPort();
    const int pub = PublishToRelay(port, kStreamId);
    if (pub < 0) std::fprintf(stderr, "publish refused\n");
    // Taken with the publisher connected but no subscribers yet, so the later difference holds
    // what the subscribers and their traffic add.
    const long rssBefore = relay.RssKiB();
    std::vector<int> fds;
    for (int i = 0; i < kSubscribers; ++i) {
        const int fd = SubscribeToRelay(port, kStreamId, static_cast<uint32_t>(i + 1));
        if (fd < 0) std::fprintf(stderr, "subscribe %d refused\n", i);
        fds.push_back(fd);
    }
    // Media is held back until the relay has asked for it. A missing request is only reported, and
    // the run goes on.
    if (!WaitForModeAll(pub)) std::fprintf(stderr, "no mode request from the relay\n");
    std::vector<std::unique_ptr<MediaReader>> readers;
    for (int fd : fds) {
        readers.push_back(std::make_unique<MediaReader>());
        // For a refused subscriber fd is -1: its reader ends at once with 0 bytes, which lowers
        // the delivered share.
        readers.back()->Run(fd, kWire * kPackets, 1500);
    }
    long rssPeak = 0;
    // Read after the handshakes, so their CPU time is not charged to the delivery.
    const double cpu0 = relay.CpuSeconds();
    const auto start = SteadyClock::now();
    std::atomic<bool> done{false};
    // Only this thread writes rssPeak, and the value is read after the join, so a plain long is
    // enough.
    std::thread sampler([&] {
        while (!done.load()) {
            rssPeak = std::max(rssPeak, relay.RssKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (const auto& p : packets) send(pub, p.data(), p.size(), MSG_NOSIGNAL);
    res = Finish(readers, start);
    done.store(true);
    sampler.join();
    const double cpu = relay.CpuSeconds() - cpu0;
    // Turns the share back into bytes: full delivery is 0.984 GB, so 2 s of CPU would give 2.03
    // s/GB. Without a positive rate the cost stays 0 and nothing is divided by zero.
    const double gb = res.mbPerSec > 0 ? res.delivered * kWire * kPackets * kSubscribers / 1e9 : 0;
    res.cpuSecPerGB = gb > 0 ? cpu / gb : 0;
    // A growth of 6400 KiB at the peak gives 100 KiB for each of the 64.
    res.rssPerSubKiB = static_cast<double>(rssPeak - rssBefore) / kSubscribers;
    relay.Stop();
    close(pub);
    for (int fd : fds) close(fd);
    return res;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const std::string program = argc > 1 ? argv[1] : "";
    const auto packets = MakePackets();
    std::printf("1 publisher -> %d subscribers, %d packets of %u bytes, key every %d "
                "(best of 3 by MB/s)\n",
                kSubscribers, kPackets, kPayload, kKeyEvery);
    Result raw, relay;
    for (int round = 0; round < 3; ++round) {
        const Result r = RunRaw(packets);
        // The whole Result is replaced, so the CPU and memory figures belong to the round with the
        // best rate. The two bests are chosen separately and may come from different rounds.
        if (r.mbPerSec > raw.mbPerSec) raw = r;
        const Result l = RunRelay(program, packets);
        if (l.mbPerSec > relay.mbPerSec) relay = l;
    }
    std::printf("RawFanout   %8.0f MB/s  delivered %5.1f %%\n", raw.mbPerSec, 100 * raw.delivered);
    // A ratio above 1 means that the relay delivered faster than the baseline.
    std::printf("nuvro-relay %8.0f MB/s  delivered %5.1f %%  ratio %.2f  CPU %.2f s/GB  "
                "RSS %.0f KiB/subscriber\n",
                relay.mbPerSec, 100 * relay.delivered, relay.mbPerSec / raw.mbPerSec,
                relay.cpuSecPerGB, relay.rssPerSubKiB);
    return 0;
}
