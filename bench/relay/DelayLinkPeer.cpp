// Both ends of bench/relay/delay-link.sh, one per network namespace.
//
//   bench_relay_delay_link serve IP
//     The fake relay on IP (any port, printed on the first line of stdout): 25 fps video with a
//     key frame every 2 s and 50 audio frames a second on every accepted link, stamped with
//     CLOCK_MONOTONIC milliseconds at sending (both namespaces read the same clock). Runs
//     until killed.
//   bench_relay_delay_link receive IP PORT TARGET_MS SECONDS LABEL
//     A receive source of the built-in relay with delay TARGET_MS plays the stream into a
//     recording sink (every frame played), and a raw subscriber on the same link records
//     what arrives off the wire (the baseline: the link's own jitter). After SECONDS prints
//     one table row (markdown), LABEL first.
//
// Jitter is the mean absolute change of transit time (arrival or delivery time minus the
// stamp) between consecutive video frames, in ms. A rebuffer is a gap of more than 120 ms
// between delivered video frames after the first; dropped frames are the steps of more than
// 60 ms between delivered stamps (the sender's are 40 ms apart), counted in frames; a stall
// clear is such a run that ends at a key frame.

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/relay/IVideoReceiveSource.h"
#include "media/relay/VideoMCUManager.h"
#include "peers/FakeRelayServer.h"
#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"

namespace {

uint32_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

struct Seen {
    uint32_t stamp;
    uint32_t at;  // monotonic ms
    bool key;
};

class Sink : public IVideoReceiveSourceEvent {
public:
    bool OnReceiveFrame(const uint8_t*, uint32_t, uint8_t type, uint8_t key, uint8_t,
                        uint32_t timestamp) override {
        if (type < 100) return true;
        std::lock_guard<std::mutex> lock(m);
        video.push_back({timestamp, MonotonicMs(), key != 0});
        return true;
    }
    void OnReceiveSourceEvent(uint32_t code, uint32_t, uint16_t, uint32_t, uint32_t) override {
        std::lock_guard<std::mutex> lock(m);
        events.push_back(code);
    }
    std::mutex m;
    std::vector<Seen> video;
    std::vector<uint32_t> events;
};

double Jitter(const std::vector<Seen>& v) {
    if (v.size() < 2) return 0;
    double sum = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        const double d = (double(int32_t(v[i].at - v[i].stamp)) -
                          double(int32_t(v[i - 1].at - v[i - 1].stamp)));
        sum += std::fabs(d);
    }
    return sum / double(v.size() - 1);
}

double Percentile(std::vector<double> x, double p) {
    if (x.empty()) return 0;
    std::sort(x.begin(), x.end());
    return x[std::min(x.size() - 1, size_t(p * double(x.size())))];
}

std::vector<double> Latencies(const std::vector<Seen>& v) {
    std::vector<double> out;
    for (const Seen& s : v) out.push_back(double(int32_t(s.at - s.stamp)));
    return out;
}

int Serve(const char* ip) {
    FakeRelayServer relay;
    FakeRelayServer::Stream stream;
    stream.enabled = true;
    stream.videoFps = 25;
    stream.keyEvery = 50;
    stream.audioPerSecond = 50;
    stream.payloadBytes = 4000;
    stream.monotonicStamps = true;
    relay.SetStream(stream);
    relay.SetHeartbeat(1000);
    if (!relay.Start(ip)) {
        fprintf(stderr, "cannot listen on %s\n", ip);
        return 1;
    }
    printf("%u\n", relay.GetPort());
    fflush(stdout);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int sig = 0;
    sigwait(&set, &sig);
    relay.Stop();
    return 0;
}

int Receive(const char* ip, uint16_t port, uint32_t target, int seconds, const char* label) {
    auto* manager = new VideoMCUManager();
    if (!manager->Start(0, 0, 0, 1)) return 1;
    IVideoReceiveSource* source = nullptr;
    if (!manager->CreateReceiveSource(31, &source)) return 1;
    Sink sink;
    source->SetDelay(target);
    tag_RELAY_SERVER entry{};
    snprintf(entry.AddressB[0], sizeof(entry.AddressB[0]), "%s", ip);
    entry.PortB = port;
    if (!source->Connect(0, 1, &entry, 1, 900, 31, &sink)) return 1;

    // The raw subscriber: the same stream off the same link, read as it arrives.
    std::vector<Seen> raw;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        RelayPeerClient peer;
        if (!peer.Connect(port, ip)) return;
        relaywire::Request r;
        r.streamId = 900;
        r.receiverId = 32;
        peer.Send(relaywire::SubscribeHandshake(r));
        if (peer.ReadAnswer(5000) < 0) return;
        peer.Send(relaywire::Command(115, 1, {1}));
        while (!stop.load()) {
            relaywire::Header h;
            std::vector<uint8_t> payload;
            if (!peer.ReadPacket(&h, &payload, 200)) continue;
            if (h.type == relaywire::kControlType) {
                if (h.seq == 3 && payload.size() == 4) peer.Send(relaywire::Command(3, h.timestamp, payload));
                continue;
            }
            if (h.type >= 100) raw.push_back({h.timestamp, MonotonicMs(), (h.flags & 1) != 0});
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop.store(true);
    reader.join();
    source->Close();
    std::vector<Seen> played;
    {
        std::lock_guard<std::mutex> lock(sink.m);
        played = sink.video;
    }
    manager->Stop();

    // Rebuffers, dropped frames and stall clears from the delivered stamps.
    int rebuffers = 0;
    for (size_t i = 1; i < played.size(); ++i) {
        if (played[i].at - played[i - 1].at > 120) ++rebuffers;
    }
    // The sender stamps its frames 40 ms apart: a longer step between delivered stamps is
    // frames that were never delivered; a run of them ending at a key frame is a stall clear
    // (or a wait for a key frame after a gap).
    int dropped = 0, clears = 0;
    for (size_t i = 1; i < played.size(); ++i) {
        const int32_t step = int32_t(played[i].stamp - played[i - 1].stamp);
        if (step <= 60) continue;
        dropped += int(std::lround(step / 40.0)) - 1;
        if (played[i].key) ++clears;
    }
    const std::vector<double> lat = Latencies(played);
    const std::vector<double> rawLat = Latencies(raw);
    printf("| %s | %u | %.1f | %.1f | %.1f | %.0f / %.0f | %.0f | %d | %d | %d |\n", label,
           target, Percentile(rawLat, 0.5), Jitter(raw), Jitter(played),
           Percentile(lat, 0.5), Percentile(lat, 0.99), double(played.size()), rebuffers,
           dropped, clears);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "serve") == 0) return Serve(argv[2]);
    if (argc >= 7 && strcmp(argv[1], "receive") == 0) {
        return Receive(argv[2], uint16_t(atoi(argv[3])), uint32_t(atoi(argv[4])), atoi(argv[5]),
                       argv[6]);
    }
    fprintf(stderr,
            "usage: %s serve IP | receive IP PORT TARGET_MS SECONDS LABEL\n", argv[0]);
    return 2;
}
