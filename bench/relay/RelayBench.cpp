// Subscribe handshakes per second (connect, 140-byte request, the answer 6, close) against
// the relay manager's listener, with and without 40 silent peers held open, and against the
// named baseline: a raw loopback server that accepts, reads 140 bytes and writes one byte on
// one thread. Prints the ratios after the usual report.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/relay/VideoMCUManager.h"

namespace {

constexpr size_t kRequestBytes = 140;
constexpr int kSilentPeers = 40;

// The subscribe handshake for a stream nobody has, written at its offsets.
std::vector<uint8_t> SubscribeBytes() {
    std::vector<uint8_t> b(kRequestBytes, 0);
    const uint32_t word = 0xFEFE0831, stream = 4242, receiver = 7;
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>(word >> (8 * i));
        b[4 + 124 + i] = static_cast<uint8_t>(stream >> (8 * i));
        b[4 + 128 + i] = static_cast<uint8_t>(receiver >> (8 * i));
    }
    return b;
}

int ConnectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

// One handshake as a subscriber does it; whether the answer byte came.
bool Handshake(uint16_t port, const std::vector<uint8_t>& request) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) return false;
    bool ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(request.size());
    uint8_t answer = 0;
    pollfd p{fd, POLLIN, 0};
    ok = ok && poll(&p, 1, 5000) == 1 && recv(fd, &answer, 1, 0) == 1;
    // Closed with a reset: tens of thousands of client ports in TIME_WAIT would crowd out
    // the ports the relay probes for its listener.
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    close(fd);
    return ok;
}

// The baseline: accept, read 140 bytes, write one byte, close, all on one thread.
class RawServer {
public:
    RawServer() {
        m_hListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(sa);
        bind(m_hListen, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
        listen(m_hListen, 1024);
        getsockname(m_hListen, reinterpret_cast<sockaddr*>(&sa), &len);
        m_usPort = ntohs(sa.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~RawServer() {
        m_bStop.store(true);
        shutdown(m_hListen, SHUT_RDWR);
        m_thread.join();
        close(m_hListen);
    }
    uint16_t Port() const { return m_usPort; }

private:
    void Run() {
        while (!m_bStop.load()) {
            const int c = accept4(m_hListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            uint8_t buf[kRequestBytes];
            size_t got = 0;
            while (got < sizeof(buf)) {
                const ssize_t n = recv(c, buf + got, sizeof(buf) - got, 0);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            const uint8_t answer = 6;
            if (got == sizeof(buf)) send(c, &answer, 1, MSG_NOSIGNAL);
            close(c);
        }
    }
    int m_hListen = -1;
    uint16_t m_usPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

void RunHandshakes(benchmark::State& state, uint16_t port) {
    const std::vector<uint8_t> request = SubscribeBytes();
    int64_t done = 0;
    for (auto _ : state) {
        if (!Handshake(port, request)) {
            state.SkipWithError("handshake failed");
            return;
        }
        ++done;
    }
    state.SetItemsProcessed(done);
}

void BM_RawLoopbackServer(benchmark::State& state) {
    RawServer server;
    RunHandshakes(state, server.Port());
}

void BM_RelaySubscribe(benchmark::State& state) {
    const int silent = static_cast<int>(state.range(0));
    auto* relay = new VideoMCUManager();
    relay->Start(0, 0, 0, 1);
    std::vector<int> peers;
    for (int i = 0; i < silent; ++i) {
        peers.push_back(ConnectLoopback(relay->GetListenPort()));
    }
    // The silent peers are accepted and waiting before the measured handshakes begin.
    for (int i = 0; i < 500 &&
                    relay->GetHandshakes().GetWaitingCount() < static_cast<size_t>(silent);
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    RunHandshakes(state, relay->GetListenPort());
    for (int fd : peers) close(fd);
    relay->Stop();
}

// The best items per second of each benchmark over its repetitions (the machine is shared;
// the fastest run is the least disturbed).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const auto it = r.counters.find("items_per_second");
            if (it == r.counters.end()) continue;
            double& best = m_best[r.benchmark_name()];
            if (it->second.value > best) best = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Of(const std::string& name) const {
        const auto it = m_best.find(name);
        return it == m_best.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_best;
};

}  // namespace

BENCHMARK(BM_RawLoopbackServer)->MinTime(2.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_RelaySubscribe)->Arg(0)->Arg(kSilentPeers)->MinTime(2.0)->Repetitions(3)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.Of("BM_RawLoopbackServer/min_time:2.000/repeats:3/real_time");
    const double relay = reporter.Of("BM_RelaySubscribe/0/min_time:2.000/repeats:3/real_time");
    const double silent = reporter.Of("BM_RelaySubscribe/40/min_time:2.000/repeats:3/real_time");
    std::printf("\nSubscribe handshakes per second (best of 3):\n");
    std::printf("  raw loopback one-thread server  %9.0f /s\n", raw);
    std::printf("  relay listener                  %9.0f /s   ratio to raw %.3f\n", relay,
                raw > 0 ? relay / raw : 0.0);
    std::printf("  relay with %d silent peers      %9.0f /s   ratio to no silent peers %.3f\n",
                kSilentPeers, silent, relay > 0 ? silent / relay : 0.0);
    benchmark::Shutdown();
    return 0;
}
