// The program nuvro-relay at rest and with many subscribers: its threads and CPU.
//
// Rows: nothing connected; a publisher alone that keeps sending a 2 Mbit/s stream (72
// packets a second, a key frame every 50) whatever mode the relay asks for; 64 subscribers
// with a publisher that sends nothing; then 100, 300 and 1000 subscribers of the 2 Mbit/s
// stream, and 30 s after they left. The named baseline is the same relay's own thread count
// with nothing connected (measured first in the same run): threads are also given as the
// difference to it. CPU is CPU seconds of the relay per second of the row. The subscriber
// rows also give the most threads seen while they joined and were served (sampled every
// 50 ms), and how long after they left the count was back to the baseline.
//
//     bench_relay_threads [PROGRAM] [SECONDS_PER_ROW]

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "relay/RelayPeers.h"
#include "relay/RelayProgram.h"

namespace {

constexpr uint32_t kStreamId = 4343;
constexpr int kPacketsPerSecond = 72;
// 2 Mbit/s over 72 packets a second.
constexpr uint32_t kPayload = 2000000 / 8 / kPacketsPerSecond;

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Publishes a stream paced in real time on its own thread, draining the relay's commands.
class PacedPublisher {
public:
    ~PacedPublisher() { Stop(); }
    bool Start(uint16_t port, bool sendMedia) {
        m_Fd = PublishToRelay(port, kStreamId);
        if (m_Fd < 0) return false;
        m_bStop.store(false);
        m_Thread = std::thread([this, sendMedia] {
            std::vector<uint8_t> p(12 + kPayload, 0x5A);
            uint8_t sink[4096];
            auto next = std::chrono::steady_clock::now();
            for (uint32_t i = 0; !m_bStop.load(); ++i) {
                while (recv(m_Fd, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
                }
                if (sendMedia) {
                    p[0] = 106;
                    p[1] = static_cast<uint8_t>(25 << 3 | 6 | (i % 50 == 0 ? 1 : 0));
                    p[2] = static_cast<uint8_t>(i);
                    p[3] = static_cast<uint8_t>(i >> 8);
                    Put32(p.data() + 4, 1 + i * 1000 / kPacketsPerSecond);
                    Put32(p.data() + 8, kPayload);
                    send(m_Fd, p.data(), p.size(), MSG_NOSIGNAL);
                }
                next += std::chrono::microseconds(1000000 / kPacketsPerSecond);
                std::this_thread::sleep_until(next);
            }
        });
        return true;
    }
    void Stop() {
        m_bStop.store(true);
        if (m_Thread.joinable()) m_Thread.join();
        if (m_Fd >= 0) close(m_Fd);
        m_Fd = -1;
    }

private:
    int m_Fd = -1;
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};
};

double CpuPerSecond(const RelayProgram& relay, int seconds) {
    const double c0 = relay.CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return (relay.CpuSeconds() - c0) / seconds;
}

// The most threads the relay ran while it was alive, sampled every 50 ms on a thread of its
// own.
class PeakThreads {
public:
    explicit PeakThreads(const RelayProgram& relay) {
        m_Thread = std::thread([this, &relay] {
            while (!m_bStop.load()) {
                const int n = relay.Threads();
                if (n > m_nPeak.load()) m_nPeak.store(n);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~PeakThreads() { Stop(); }
    int Stop() {
        m_bStop.store(true);
        if (m_Thread.joinable()) m_Thread.join();
        return m_nPeak.load();
    }

private:
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nPeak{0};
    std::thread m_Thread;
};

bool Subscribe(const RelayProgram& relay, int n, SubscriberSwarm* swarm) {
    for (int i = 0; i < n; ++i) {
        const int fd = SubscribeToRelay(relay.GetPort(), kStreamId, static_cast<uint32_t>(i + 1));
        if (fd < 0) {
            std::fprintf(stderr, "subscribe %d refused\n", i);
            return false;
        }
        swarm->Add(fd);
    }
    swarm->Start();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const std::string program = argc > 1 ? argv[1] : "";
    const int secs = argc > 2 ? std::atoi(argv[2]) : 10;
    // 1000 subscribers and their links on both ends.
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 4096 && lim.rlim_max >= 4096) {
        lim.rlim_cur = 4096;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    RelayProgram relay;
    if (!relay.Start(program)) {
        std::fprintf(stderr, "nuvro-relay does not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int idle = relay.Threads();
    std::printf("%-44s threads %4d          CPU %.4f s/s\n", "nothing connected (baseline)", idle,
                CpuPerSecond(relay, secs));
    {
        PacedPublisher pub;
        if (!pub.Start(relay.GetPort(), true)) return 1;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double cpu = CpuPerSecond(relay, secs);
        std::printf("%-44s threads %4d (%+4d)  CPU %.4f s/s\n", "publisher alone, 2 Mbit/s",
                    relay.Threads(), relay.Threads() - idle, cpu);
    }
    {
        PacedPublisher pub;
        if (!pub.Start(relay.GetPort(), false)) return 1;
        SubscriberSwarm swarm;
        if (!Subscribe(relay, 64, &swarm)) return 1;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double cpu = CpuPerSecond(relay, secs);
        std::printf("%-44s threads %4d (%+4d)  CPU %.4f s/s\n", "64 subscribers, no media",
                    relay.Threads(), relay.Threads() - idle, cpu);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int n : {100, 300, 1000}) {
        PacedPublisher pub;
        if (!pub.Start(relay.GetPort(), true)) return 1;
        PeakThreads peak(relay);
        SubscriberSwarm swarm;
        if (!Subscribe(relay, n, &swarm)) return 1;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const int threads = relay.Threads();
        const double cpu = CpuPerSecond(relay, secs);
        const uint64_t media0 = swarm.Media();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double mbit = static_cast<double>(swarm.Media() - media0) * 8 / 1e6 / n;
        char row[64];
        std::snprintf(row, sizeof(row), "%d subscribers, 2 Mbit/s", n);
        const int most = peak.Stop();
        std::printf("%-44s threads %4d (%+4d)  CPU %.4f s/s  %.2f Mbit/s each  most %d\n", row,
                    threads, threads - idle, cpu, mbit, most);
        swarm.Stop();
        pub.Stop();
        // Looked at every 100 ms: the first time the count is back to the baseline.
        const auto left = std::chrono::steady_clock::now();
        const auto end = left + std::chrono::seconds(30);
        double back = -1;
        while (std::chrono::steady_clock::now() < end) {
            if (back < 0 && relay.Threads() <= idle) {
                back =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - left).count();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::snprintf(row, sizeof(row), "30 s after the %d left", n);
        const int after = relay.Threads();
        if (back >= 0) {
            std::printf("%-44s threads %4d (%+4d)  back to the baseline after %.1f s\n", row, after,
                        after - idle, back);
        } else {
            std::printf("%-44s threads %4d (%+4d)  not back to the baseline\n", row, after,
                        after - idle);
        }
        std::fflush(stdout);
    }
    relay.Stop();
    return 0;
}
