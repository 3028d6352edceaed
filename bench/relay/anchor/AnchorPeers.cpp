// The nuvro-relay side of run-anchor.sh, as separate processes like the ffmpeg publisher and
// subscribers of the nginx side:
//
//   bench_relay_anchor_peers publish PORT PACKETS
//       publishes stream 1 and sends the packets listed in PACKETS (one a line:
//       "video|audio DTS_MS SIZE KEY", from ffprobe of the fixture) each at its own time
//       after the start, as ffmpeg -re does; payloads are filler bytes of the listed size.
//       Closes the link after the last packet, which ends the stream at the relay.
//   bench_relay_anchor_peers subscribe PORT N
//       subscribes N raw subscribers to stream 1 and counts what they receive until the
//       relay closes their links or nothing came for 5 s; prints
//       "subscribers N payload BYTES media BYTES".

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/relay/MediaPacket.h"
#include "relay/RelayPeers.h"

namespace {

constexpr uint32_t kStreamId = 1;
constexpr uint8_t kVideoType = MEDIA_PAYLOAD_VIDEO_BASE + 6;  // H.264
constexpr uint8_t kAudioType = 0;  // the relay does not look into payloads

struct Packet {
    bool video = false;
    uint32_t dtsMs = 0;
    uint32_t size = 0;
    bool key = false;
};

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool SendAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

int Publish(uint16_t port, const char* list) {
    std::vector<Packet> packets;
    std::ifstream in(list);
    std::string kind;
    Packet p;
    int key = 0;
    while (in >> kind >> p.dtsMs >> p.size >> key) {
        p.video = kind == "video";
        p.key = key != 0;
        if (p.size > MEDIA_MAX_PAYLOAD) {
            std::fprintf(stderr, "packet of %u bytes is too large\n", p.size);
            return 1;
        }
        packets.push_back(p);
    }
    if (packets.empty()) {
        std::fprintf(stderr, "no packets in %s\n", list);
        return 1;
    }
    const int fd = PublishToRelay(port, kStreamId);
    if (fd < 0) {
        std::fprintf(stderr, "publish to port %u refused or failed\n", port);
        return 1;
    }
    // The relay's commands (mode, keep-alive) are read and dropped, so its sends never
    // block on a full socket; the link closes when the main thread shuts it down.
    std::thread drain([fd] {
        uint8_t buf[4096];
        while (recv(fd, buf, sizeof(buf), 0) > 0) {
        }
    });
    std::vector<uint8_t> wire;
    uint16_t seq[2] = {0, 0};
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (const Packet& q : packets) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(q.dtsMs));
        wire.assign(MEDIA_PACKET_HEADER_SIZE + q.size, 0x5A);
        const uint16_t s = seq[q.video ? 1 : 0]++;
        wire[0] = q.video ? kVideoType : kAudioType;
        wire[1] = MediaPacketFlags(25, q.key ? MEDIA_FLAG_KEY : 0);
        wire[2] = static_cast<uint8_t>(s);
        wire[3] = static_cast<uint8_t>(s >> 8);
        Put32(wire.data() + 4, q.dtsMs);
        Put32(wire.data() + 8, q.size);
        if (!SendAll(fd, wire.data(), wire.size())) {
            std::fprintf(stderr, "the relay closed the publishing link\n");
            ok = false;
            break;
        }
    }
    shutdown(fd, SHUT_RDWR);
    drain.join();
    close(fd);
    return ok ? 0 : 1;
}

int Subscribe(uint16_t port, int n) {
    std::vector<std::unique_ptr<MediaReader>> readers;
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
        const int fd = SubscribeToRelay(port, kStreamId, static_cast<uint32_t>(i + 1));
        if (fd < 0) {
            std::fprintf(stderr, "subscribe %d refused or failed\n", i + 1);
            continue;
        }
        fds.push_back(fd);
        readers.push_back(std::make_unique<MediaReader>());
        readers.back()->Run(fd, UINT64_MAX, 5000);
    }
    uint64_t payload = 0, media = 0;
    for (auto& r : readers) {
        r->Join();
        payload += r->Payload();
        media += r->Media();
    }
    for (int fd : fds) close(fd);
    std::printf("subscribers %zu payload %llu media %llu\n", fds.size(),
                static_cast<unsigned long long>(payload), static_cast<unsigned long long>(media));
    return static_cast<int>(fds.size()) == n ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "publish") return Publish(static_cast<uint16_t>(atoi(argv[2])), argv[3]);
    if (argc == 4 && mode == "subscribe") {
        return Subscribe(static_cast<uint16_t>(atoi(argv[2])), atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: %s publish PORT PACKETS | subscribe PORT N\n", argv[0]);
    return 2;
}
