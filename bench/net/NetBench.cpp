// Framed sessions on loopback against plain blocking TCP sockets moving the same bytes in
// the same chunk sizes; one-way message latency through the select and processing threads
// (p50, p99, p99.9) against a plain poll/recv reader; 64 sessions fanned out through one send
// thread.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/net/ZRTeamManager.h"
#include "framework/net/ZRTeamSession.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double Seconds(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A connected TCP pair on 127.0.0.1: [0] client, [1] accepted.
bool TcpPair(int out[2]) {
    const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    if (bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || listen(l, 4) != 0 ||
        getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        close(l);
        return false;
    }
    out[0] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(out[0], reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        close(l);
        close(out[0]);
        return false;
    }
    out[1] = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
    close(l);
    const int one = 1;
    setsockopt(out[0], IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    setsockopt(out[1], IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return out[1] >= 0;
}

class BenchManager : public ZRTeamManager {
public:
    ~BenchManager() override { Disconnect(); }
    // As a deriving manager does: true when a pass delivered anything, so the next pass
    // follows at once instead of after a wait.
    bool ProcessData() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint64_t before = delivered.load();
        for (ZRTeamSession* s : m_sessions) s->ProcessReceiveData();
        return delivered.load() != before;
    }
    void AddProcessed(ZRTeamSession* s) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.push_back(s);
    }
    void ClearProcessed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.clear();
    }

    // Messages the sessions delivered (they count them here).
    std::atomic<uint64_t> delivered{0};

private:
    std::mutex m_mutex;
    std::vector<ZRTeamSession*> m_sessions;
};

class CountingSession : public ZRTeamSession {
public:
    explicit CountingSession(BenchManager* m) : ZRTeamSession(m), m_pBench(m) {}
    ~CountingSession() override { Close(); }
    void OnReceivePacket(uint32_t, uint32_t, const uint8_t* payload, uint32_t len) override {
        if (len >= 8 && recordLatency) {
            int64_t sent;
            memcpy(&sent, payload, 8);
            const int64_t now = SteadyClock::now().time_since_epoch().count();
            std::lock_guard<std::mutex> lock(latMutex);
            latenciesNs.push_back(now - sent);
        }
        const uint64_t now = bytes.fetch_add(len) + len;
        messages.fetch_add(1);
        m_pBench->delivered.fetch_add(1);
        if (now >= wakeAt.load()) {
            std::lock_guard<std::mutex> lock(doneMutex);
            done.notify_all();
        }
    }
    // Waits until bytes reach total (true) or ms pass; the processing thread wakes the
    // waiter once, when they do, so that the wait costs the pipeline nothing.
    bool WaitForBytes(uint64_t total, int ms) {
        wakeAt.store(total);
        std::unique_lock<std::mutex> lock(doneMutex);
        return done.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return bytes.load() >= total; });
    }
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> messages{0};
    std::atomic<uint64_t> wakeAt{UINT64_MAX};
    std::mutex doneMutex;
    std::condition_variable done;
    bool recordLatency = false;
    std::mutex latMutex;
    std::vector<int64_t> latenciesNs;

private:
    BenchManager* m_pBench;
};

// Plain baseline: one thread writes total bytes in chunks with blocking sends, this thread
// reads them with blocking recvs.
double PlainPairMBps(size_t chunk, size_t total) {
    int fd[2];
    if (!TcpPair(fd)) return 0;
    std::vector<uint8_t> out(chunk, 0x5A);
    const auto start = SteadyClock::now();
    std::thread writer([&] {
        for (size_t sent = 0; sent < total; sent += chunk) {
            size_t off = 0;
            while (off < chunk) {
                const ssize_t w = send(fd[0], out.data() + off, chunk - off, MSG_NOSIGNAL);
                if (w <= 0) return;
                off += static_cast<size_t>(w);
            }
        }
    });
    std::vector<uint8_t> in(chunk);
    size_t got = 0;
    while (got < total) {
        const ssize_t r = recv(fd[1], in.data(), in.size(), 0);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    const auto end = SteadyClock::now();
    writer.join();
    close(fd[0]);
    close(fd[1]);
    return static_cast<double>(got) / 1e6 / Seconds(start, end);
}

// The same bytes as framed messages: a sender session on the send thread, a receiver
// session on the receive thread, parsed by the processing thread. shared: the payload is
// handed over by reference (SendPacketShared, no copy); otherwise SendPacket copies it.
double SessionMBps(size_t chunk, size_t total, bool shared) {
    BenchManager m;
    m.Connect(0, 0, 0, 1, true);
    int fd[2];
    if (!TcpPair(fd)) return 0;
    CountingSession sender(&m), receiver(&m);
    sender.Connect(fd[0], true, false);
    receiver.Connect(fd[1], false, true);
    m.AddProcessed(&receiver);
    auto out = std::make_shared<std::vector<uint8_t>>(chunk, 0x5A);
    const auto start = SteadyClock::now();
    std::thread writer([&] {
        // A full send queue refuses the message: the writer waits until it has drained and
        // tries again, as a caller that must not lose it does (the plain pair's writer
        // blocks in send the same way).
        const uint32_t n = static_cast<uint32_t>(chunk);
        for (size_t sent = 0; sent < total; sent += chunk) {
            while (!(shared ? sender.SendPacketShared(7, 0, out, out->data(), n)
                            : sender.SendPacket(7, 0, out->data(), n))) {
                sender.WaitSendRoom(100);
            }
        }
    });
    // The plain pair's reader is one of its two threads; this thread only waits.
    receiver.WaitForBytes(total, 120000);
    const auto end = SteadyClock::now();
    writer.join();
    m.ClearProcessed();
    m.Disconnect();
    sender.Close();
    receiver.Close();
    return static_cast<double>(total) / 1e6 / Seconds(start, end);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Runs a baseline and the measured transfer of 64 MiB in chunks of the benchmark's argument
// kRounds times, one after the other in turn, so that a change of the machine's load hits
// both alike; reports the median rate of each, the ratio of the medians and the lowest and
// highest ratio of a single round.
constexpr int kRounds = 5;

void ReportRatio(benchmark::State& state, const char* baseName,
                 const std::function<double(size_t, size_t)>& base, const char* name,
                 const std::function<double(size_t, size_t)>& measured) {
    const size_t chunk = static_cast<size_t>(state.range(0));
    const size_t total = 64u << 20;
    std::vector<double> b, m, r;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            b.push_back(base(chunk, total));
            m.push_back(measured(chunk, total));
            r.push_back(b.back() > 0 ? m.back() / b.back() : 0);
        }
    }
    const double bm = Median(b), mm = Median(m);
    state.counters[baseName] = bm;
    state.counters[name] = mm;
    state.counters["ratio"] = bm > 0 ? mm / bm : 0;
    state.counters["round_min"] = *std::min_element(r.begin(), r.end());
    state.counters["round_max"] = *std::max_element(r.begin(), r.end());
}

void BM_SessionThroughputVsPlainPair(benchmark::State& state) {
    ReportRatio(state, "plain_MBps", PlainPairMBps, "session_MBps",
                [](size_t c, size_t t) { return SessionMBps(c, t, false); });
}
BENCHMARK(BM_SessionThroughputVsPlainPair)->Arg(1024)->Arg(16384)->Arg(65536)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SharedPayloadThroughputVsPlainPair(benchmark::State& state) {
    ReportRatio(state, "plain_MBps", PlainPairMBps, "session_MBps",
                [](size_t c, size_t t) { return SessionMBps(c, t, true); });
}
BENCHMARK(BM_SharedPayloadThroughputVsPlainPair)->Arg(16384)->Arg(65536)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

int64_t Percentile(std::vector<int64_t> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

// One message every `gapUs`, so that every message meets idle threads.
void BM_OneWayLatency(benchmark::State& state) {
    const int gapUs = static_cast<int>(state.range(0));
    const int count = std::min(2000, 6000000 / gapUs);
    std::vector<int64_t> lat;
    std::vector<int64_t> plainLat;
    for (auto _ : state) {
        BenchManager m;
        m.Connect(0, 0, 0, 1, true);
        int fd[2];
        TcpPair(fd);
        CountingSession sender(&m), receiver(&m);
        receiver.recordLatency = true;
        sender.Connect(fd[0], true, false);
        receiver.Connect(fd[1], false, true);
        m.AddProcessed(&receiver);
        uint8_t payload[64] = {};
        for (int i = 0; i < count; ++i) {
            const int64_t now = SteadyClock::now().time_since_epoch().count();
            memcpy(payload, &now, 8);
            sender.SendPacket(9, 0, payload, sizeof(payload));
            std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
        }
        while (receiver.messages.load() < static_cast<uint64_t>(count)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m.ClearProcessed();
        m.Disconnect();
        {
            std::lock_guard<std::mutex> lock(receiver.latMutex);
            lat = receiver.latenciesNs;
        }
        // Baseline: the same messages over a plain pair, read by a poll/recv reader.
        int p[2];
        TcpPair(p);
        std::thread reader([&] {
            uint8_t buf[64];
            for (int i = 0; i < count; ++i) {
                size_t got = 0;
                while (got < sizeof(buf)) {
                    pollfd pf{p[1], POLLIN, 0};
                    if (poll(&pf, 1, -1) <= 0) return;
                    const ssize_t r = recv(p[1], buf + got, sizeof(buf) - got, MSG_DONTWAIT);
                    if (r == 0 || (r < 0 && errno != EAGAIN)) return;
                    if (r < 0) continue;
                    got += static_cast<size_t>(r);
                }
                int64_t sent;
                memcpy(&sent, buf, 8);
                plainLat.push_back(SteadyClock::now().time_since_epoch().count() - sent);
            }
        });
        for (int i = 0; i < count; ++i) {
            const int64_t now = SteadyClock::now().time_since_epoch().count();
            memcpy(payload, &now, 8);
            send(p[0], payload, sizeof(payload), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
        }
        reader.join();
        close(p[0]);
        close(p[1]);
    }
    for (const auto& q : {std::make_pair("p50", 0.50), std::make_pair("p99", 0.99),
                          std::make_pair("p99.9", 0.999)}) {
        state.counters[std::string(q.first) + "_us"] =
            static_cast<double>(Percentile(lat, q.second)) / 1000.0;
        state.counters[std::string("plain_") + q.first + "_us"] =
            static_cast<double>(Percentile(plainLat, q.second)) / 1000.0;
    }
    // The session's p99 measured against three times the plain reader's plus 0.3 ms: below 1
    // is within that bound.
    state.counters["p99_vs_bound"] =
        (static_cast<double>(Percentile(lat, 0.99)) / 1000.0) /
        (3.0 * static_cast<double>(Percentile(plainLat, 0.99)) / 1000.0 + 300.0);
}
BENCHMARK(BM_OneWayLatency)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// 64 sessions on one send thread, each sending to its own plain reader socket; aggregate
// rate against one session on the same thread moving the same total.
double FanOutMBps(int sessions, size_t chunk, size_t total) {
    BenchManager m;
    m.Connect(0, 0, 0, 1, false);
    std::vector<std::unique_ptr<CountingSession>> senders;
    std::vector<int> readers;
    for (int i = 0; i < sessions; ++i) {
        int fd[2];
        if (!TcpPair(fd)) return 0;
        senders.push_back(std::make_unique<CountingSession>(&m));
        senders.back()->Connect(fd[0], true, false);
        readers.push_back(fd[1]);
    }
    const size_t perSession = total / static_cast<size_t>(sessions);
    std::vector<uint8_t> out(chunk, 0x33);
    const auto start = SteadyClock::now();
    std::thread writer([&] {
        for (size_t sent = 0; sent < perSession; sent += chunk) {
            for (auto& s : senders) {
                while (!s->SendPacket(3, 0, out.data(), static_cast<uint32_t>(chunk))) {
                    s->WaitSendRoom(100);
                }
            }
        }
    });
    const size_t framed = (perSession / chunk) * (chunk + 16);
    std::vector<size_t> got(readers.size(), 0);
    std::vector<pollfd> pfds(readers.size());
    std::vector<uint8_t> buf(65536);
    size_t done = 0;
    while (done < readers.size()) {
        for (size_t i = 0; i < readers.size(); ++i) pfds[i] = {readers[i], POLLIN, 0};
        if (poll(pfds.data(), pfds.size(), 1000) <= 0) break;
        for (size_t i = 0; i < readers.size(); ++i) {
            if ((pfds[i].revents & POLLIN) == 0 || got[i] >= framed) continue;
            const ssize_t r = recv(readers[i], buf.data(), buf.size(), MSG_DONTWAIT);
            if (r > 0) {
                got[i] += static_cast<size_t>(r);
                if (got[i] >= framed) ++done;
            }
        }
    }
    const auto end = SteadyClock::now();
    writer.join();
    m.Disconnect();
    for (auto& s : senders) s->Close();
    for (int fd : readers) close(fd);
    size_t all = 0;
    for (size_t g : got) all += g;
    return static_cast<double>(all) / 1e6 / Seconds(start, end);
}

void BM_FanOut64SessionsOneSendThread(benchmark::State& state) {
    ReportRatio(
        state, "one_session_MBps", [](size_t c, size_t t) { return FanOutMBps(1, c, t); },
        "64_sessions_MBps", [](size_t c, size_t t) { return FanOutMBps(64, c, t); });
}
BENCHMARK(BM_FanOut64SessionsOneSendThread)->Arg(1024)->Arg(16384)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
