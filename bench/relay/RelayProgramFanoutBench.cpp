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
#include "relay/RelayPeers.h"

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr uint32_t kPayload = 10 * 1024;
constexpr int kPackets = 1500;
constexpr int kKeyEvery = 50;
constexpr int kSubscribers = 64;
constexpr uint32_t kStreamId = 4242;
constexpr uint64_t kWire = 12 + kPayload;

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t len = sizeof(a);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

// The packets both sides carry: header written at its offsets, then the payload.
std::vector<std::vector<uint8_t>> MakePackets() {
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < kPackets; ++i) {
        std::vector<uint8_t> p(kWire, static_cast<uint8_t>(i));
        p[0] = 106;
        p[1] = static_cast<uint8_t>(25 << 3 | 6 | (i % kKeyEvery == 0 ? 1 : 0));
        p[2] = static_cast<uint8_t>(i);
        p[3] = static_cast<uint8_t>(i >> 8);
        Put32(p.data() + 4, 40u * static_cast<uint32_t>(i));
        Put32(p.data() + 8, kPayload);
        packets.push_back(std::move(p));
    }
    return packets;
}

struct Result {
    double mbPerSec = 0;
    double delivered = 0;
    double cpuSecPerGB = 0;
    double rssPerSubKiB = 0;
};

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
        readers.push_back(std::make_unique<MediaReader>());
        readers.back()->Run(fd, kWire * kPackets, 1500);
    }
    const auto start = SteadyClock::now();
    for (const auto& p : packets) send(pair[0], p.data(), p.size(), MSG_NOSIGNAL);
    Result res = Finish(readers, start);
    close(pair[0]);
    raw.Stop();
    close(pair[1]);
    for (int fd : fds) close(fd);
    return res;
}

long ProcRssKiB(pid_t pid) {
    long pages = 0, resident = 0;
    const std::string path = "/proc/" + std::to_string(pid) + "/statm";
    if (FILE* f = fopen(path.c_str(), "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double ProcCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> f;
    size_t pos = close + 2;
    while (pos < s.size()) {
        const size_t sp = s.find(' ', pos);
        f.push_back(s.substr(pos, sp - pos));
        if (sp == std::string::npos) break;
        pos = sp + 1;
    }
    // Fields after the name start at the state (3rd field): utime is 14th, stime 15th.
    if (f.size() < 13) return 0;
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits on the publisher's link for the relay's "send everything" (15 with mode 1).
bool WaitForModeAll(int fd) {
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    for (;;) {
        uint8_t h[12];
        if (recv(fd, h, 12, MSG_WAITALL) != 12) return false;
        const uint32_t len = h[8] | (h[9] << 8) | (h[10] << 16) | (static_cast<uint32_t>(h[11]) << 24);
        std::vector<uint8_t> p(len);
        if (len > 0 && recv(fd, p.data(), len, MSG_WAITALL) != static_cast<ssize_t>(len)) return false;
        if (h[0] == 254 && h[2] == 15 && len == 1 && p[0] == 1) return true;
    }
}

Result RunRelay(const std::string& program, const std::vector<std::vector<uint8_t>>& packets) {
    Result res;
    char dir[] = "/tmp/nuvro-bench-relay-XXXXXX";
    if (mkdtemp(dir) == nullptr) return res;
    const std::string home = dir;
    mkdir((home + "/conf").c_str(), 0700);
    const uint16_t port = FreePort();
    std::ofstream(home + "/conf/vtdu_config.ini")
        << "9905 127.0.0.1 9900 local_vtdu - " << port << "\n";
    std::ofstream(home + "/conf/nuvro-relay.ini") << "[Relay]\nCcs=0\nWatchdogPort=9\n";
    const std::string out = home + "/out.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{program, "--home", home};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) return res;
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(out);
        std::string line;
        if (std::getline(in, line) && line.find("listening") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int pub = PublishToRelay(port, kStreamId);
    if (pub < 0) std::fprintf(stderr, "publish refused\n");
    const long rssBefore = ProcRssKiB(pid);
    std::vector<int> fds;
    for (int i = 0; i < kSubscribers; ++i) {
        const int fd = SubscribeToRelay(port, kStreamId, static_cast<uint32_t>(i + 1));
        if (fd < 0) std::fprintf(stderr, "subscribe %d refused\n", i);
        fds.push_back(fd);
    }
    if (!WaitForModeAll(pub)) std::fprintf(stderr, "no mode request from the relay\n");
    std::vector<std::unique_ptr<MediaReader>> readers;
    for (int fd : fds) {
        readers.push_back(std::make_unique<MediaReader>());
        readers.back()->Run(fd, kWire * kPackets, 1500);
    }
    long rssPeak = 0;
    const double cpu0 = ProcCpuSeconds(pid);
    const auto start = SteadyClock::now();
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done.load()) {
            rssPeak = std::max(rssPeak, ProcRssKiB(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (const auto& p : packets) send(pub, p.data(), p.size(), MSG_NOSIGNAL);
    res = Finish(readers, start);
    done.store(true);
    sampler.join();
    const double cpu = ProcCpuSeconds(pid) - cpu0;
    const double gb = res.mbPerSec > 0 ? res.delivered * kWire * kPackets * kSubscribers / 1e9 : 0;
    res.cpuSecPerGB = gb > 0 ? cpu / gb : 0;
    res.rssPerSubKiB = static_cast<double>(rssPeak - rssBefore) / kSubscribers;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(pub);
    for (int fd : fds) close(fd);
    std::string cmd = "rm -rf '" + home + "'";  // the run's own folder
    if (system(cmd.c_str()) != 0) std::fprintf(stderr, "left %s\n", home.c_str());
    return res;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    std::string program = argc > 1 ? argv[1] : "";
    if (program.empty()) {
        const char* bin = getenv("NUVRO_BINARY_DIR");
        program = std::string(bin != nullptr ? bin : ".") + "/media/relay/nuvro-relay/nuvro-relay";
    }
    const auto packets = MakePackets();
    std::printf("1 publisher -> %d subscribers, %d packets of %u bytes, key every %d "
                "(best of 3 by MB/s)\n",
                kSubscribers, kPackets, kPayload, kKeyEvery);
    Result raw, relay;
    for (int round = 0; round < 3; ++round) {
        const Result r = RunRaw(packets);
        if (r.mbPerSec > raw.mbPerSec) raw = r;
        const Result l = RunRelay(program, packets);
        if (l.mbPerSec > relay.mbPerSec) relay = l;
    }
    std::printf("RawFanout   %8.0f MB/s  delivered %5.1f %%\n", raw.mbPerSec, 100 * raw.delivered);
    std::printf("nuvro-relay %8.0f MB/s  delivered %5.1f %%  ratio %.2f  CPU %.2f s/GB  "
                "RSS %.0f KiB/subscriber\n",
                relay.mbPerSec, 100 * relay.delivered, relay.mbPerSec / raw.mbPerSec,
                relay.cpuSecPerGB, relay.rssPerSubKiB);
    return 0;
}
