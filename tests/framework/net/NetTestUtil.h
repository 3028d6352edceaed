#pragma once
// Loopback peers and byte helpers for the socket and session tests. Everything here speaks
// plain BSD sockets, independent of the code under test.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// The process's threads, from /proc/self/task.
inline int CountThreads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') ++n;
        }
        closedir(d);
    }
    return n;
}

inline int CountOpenFds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') ++n;
        }
        closedir(d);
        --n;  // the directory's own descriptor
    }
    return n;
}

inline uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

inline sockaddr_in Loopback(const char* ip, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, ip, &sa.sin_addr);
    return sa;
}

// A listening socket on a loopback address.
class Listener {
public:
    explicit Listener(const char* ip = "127.0.0.1", int backlog = 64, uint16_t port = 0) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in sa = Loopback(ip, port);
        ok = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 &&
             listen(fd, backlog) == 0;
        socklen_t len = sizeof(sa);
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        this->port = ntohs(sa.sin_port);
    }
    ~Listener() {
        if (fd >= 0) close(fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // The accepted descriptor, or -1 after timeoutMs.
    int Accept(int timeoutMs = 5000) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    int fd = -1;
    uint16_t port = 0;
    bool ok = false;
};

// A port on a loopback address whose listener never accepts and whose accept queue is full,
// so that a further connect gets no answer at all (its SYNs are dropped).
class SilentPort {
public:
    explicit SilentPort(const char* ip = "127.0.0.1", uint16_t port = 0)
        : m_listener(ip, 0, port) {
        for (int i = 0; i < 3; ++i) {
            const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in sa = Loopback(ip, m_listener.port);
            connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
            m_fillers.push_back(c);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~SilentPort() {
        for (int c : m_fillers) close(c);
    }
    uint16_t port() const { return m_listener.port; }
    bool ok() const { return m_listener.ok; }

private:
    Listener m_listener;
    std::vector<int> m_fillers;
};

// A loopback port with nothing bound to it: connects are refused.
inline uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = Loopback("127.0.0.1", 0);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    socklen_t len = sizeof(sa);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    close(fd);
    return ntohs(sa.sin_port);
}

// A blocking client connected to ip:port, or -1.
inline int ConnectTo(uint16_t port, const char* ip = "127.0.0.1") {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = Loopback(ip, port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

inline bool WriteAll(int fd, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Reads exactly n bytes within timeoutMs; false on close, error or time-out.
inline bool ReadAll(int fd, void* data, size_t n, int timeoutMs = 5000) {
    uint8_t* p = static_cast<uint8_t*>(data);
    const uint64_t end = NowMs() + static_cast<uint64_t>(timeoutMs);
    while (n > 0) {
        const uint64_t now = NowMs();
        if (now >= end) return false;
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, static_cast<int>(end - now)) <= 0) continue;
        const ssize_t r = recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

inline void PutLE32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
    out[at + 2] = static_cast<uint8_t>(v >> 16);
    out[at + 3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t GetLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One framed message as it travels: magic BB 01 61 64 at 0, cmd at 4, param at 8, len at
// 12, payload from 16.
inline std::vector<uint8_t> Frame(uint32_t cmd, uint32_t param, const std::vector<uint8_t>& payload,
                                  uint32_t magic = 0x646101BB) {
    std::vector<uint8_t> out(16 + payload.size());
    PutLE32(out, 0, magic);
    PutLE32(out, 4, cmd);
    PutLE32(out, 8, param);
    PutLE32(out, 12, static_cast<uint32_t>(payload.size()));
    if (!payload.empty()) memcpy(out.data() + 16, payload.data(), payload.size());
    return out;
}

// A header announcing len bytes, without them.
inline std::vector<uint8_t> Header(uint32_t cmd, uint32_t param, uint32_t len,
                                   uint32_t magic = 0x646101BB) {
    std::vector<uint8_t> out(16);
    PutLE32(out, 0, magic);
    PutLE32(out, 4, cmd);
    PutLE32(out, 8, param);
    PutLE32(out, 12, len);
    return out;
}

inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

}  // namespace nettest
