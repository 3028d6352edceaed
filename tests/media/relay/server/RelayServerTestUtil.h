#pragma once
// Shared pieces of the relay-server tests: a temporary installation folder, and a raw
// publisher and subscriber written with RelayWire.h.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"

namespace relayservertest {

using Clock = std::chrono::steady_clock;

inline int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Waits up to ms for cond; its last value.
template <typename F>
bool WaitFor(F cond, int ms) {
    const auto start = Clock::now();
    while (!cond()) {
        if (MsSince(start) > ms) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A fresh folder under the test area, with conf/ in it.
inline std::string MakeInstallFolder(const std::string& name) {
    static std::atomic<int> counter{0};
    const char* tmp = getenv("NUVRO_TEST_TMP");
    std::string base = tmp != nullptr ? tmp : "/tmp";
    mkdir(base.c_str(), 0700);
    const std::string dir = base + "/relay-server-" + name + "-" + std::to_string(getpid()) +
                            "-" + std::to_string(counter.fetch_add(1));
    std::string cmd = "rm -rf '" + dir + "'";  // test-owned path, no outside input
    if (system(cmd.c_str()) != 0) {
        return "";
    }
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/conf").c_str(), 0700);
    return dir;
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A free TCP port on the loopback interface (bound, then let go).
inline uint16_t FreeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof(a);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

// Reads packets until a control packet with code (any payload) arrives; its payload, or
// false on time-out or close.
inline bool WaitForCommand(RelayPeerClient& c, uint16_t code, std::vector<uint8_t>* payload,
                           int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        relaywire::Header h;
        std::vector<uint8_t> p;
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              until - std::chrono::steady_clock::now())
                                              .count());
        if (!c.ReadPacket(&h, &p, left < 1 ? 1 : left)) {
            return false;
        }
        if (h.type == relaywire::kControlType && h.seq == code) {
            if (payload != nullptr) {
                *payload = p;
            }
            return true;
        }
    }
    return false;
}

// Reads until n media packets came (control packets are passed over); the headers.
inline std::vector<relaywire::Header> ReadMedia(RelayPeerClient& c, size_t n, int timeoutMs,
                                                std::vector<std::vector<uint8_t>>* payloads =
                                                    nullptr) {
    std::vector<relaywire::Header> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < n && std::chrono::steady_clock::now() < until) {
        relaywire::Header h;
        std::vector<uint8_t> p;
        if (!c.ReadPacket(&h, &p, 200)) {
            if (c.WaitClosed(0)) {
                break;
            }
            continue;
        }
        if (h.type != relaywire::kControlType) {
            got.push_back(h);
            if (payloads != nullptr) {
                payloads->push_back(p);
            }
        }
    }
    return got;
}

// A video packet of the publisher's stream: type 101, key flag on the first of every 10.
inline std::vector<uint8_t> VideoPacket(uint16_t seq, size_t bytes = 200) {
    std::vector<uint8_t> payload(bytes, static_cast<uint8_t>(seq));
    const uint8_t flags = static_cast<uint8_t>(25 << 3 | 6 | (seq % 10 == 0 ? 1 : 0));
    return relaywire::Packet(101, flags, seq, 1000u + 40u * seq, payload);
}

// Publishes streamId from the loopback host `from` (null: 127.0.0.1); the answer byte, or
// RelayPeerClient::kClosed when the handshake could not be sent.
inline int PublishAnswer(RelayPeerClient& c, uint16_t port, uint32_t streamId,
                         const char* from = nullptr) {
    if (!c.Connect(port, "127.0.0.1", from) || !c.Send(relaywire::PublishHandshake(streamId))) {
        return RelayPeerClient::kClosed;
    }
    return c.ReadAnswer(5000);
}

inline bool Publish(RelayPeerClient& c, uint16_t port, uint32_t streamId) {
    return PublishAnswer(c, port, streamId) == 0;
}

inline int Subscribe(RelayPeerClient& c, uint16_t port, const relaywire::Request& r,
                     int timeoutMs = 5000) {
    if (!c.Connect(port) || !c.Send(relaywire::SubscribeHandshake(r))) {
        return RelayPeerClient::kClosed;
    }
    return c.ReadAnswer(timeoutMs);
}

inline relaywire::Request RequestFor(uint32_t streamId, uint32_t receiverId) {
    relaywire::Request r;
    r.streamId = streamId;
    r.receiverId = receiverId;
    return r;
}

}  // namespace relayservertest
