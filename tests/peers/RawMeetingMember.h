#pragma once
// A member of the fake meeting server's room on a raw loopback socket: the login prefix and
// block written at their offsets, then raw frames both ways. Between reads it calls an idle
// step (a window's event pump, for instance) so that the other side makes progress too.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "peers/LoopbackPeerServer.h"

class RawMeetingMember {
public:
    explicit RawMeetingMember(std::function<void()> idle = {}, int waitMs = 10000)
        : m_idle(std::move(idle)), m_waitMs(waitMs) {}
    ~RawMeetingMember() { Close(); }
    RawMeetingMember(const RawMeetingMember&) = delete;
    RawMeetingMember& operator=(const RawMeetingMember&) = delete;

    // Logs in to room 4242 with that user id and role; true once accepted, memberId set.
    bool Join(uint16_t port, uint32_t userId, uint8_t role) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(0x7F000001);
        if (m_fd < 0 || connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            return false;
        }
        std::vector<uint8_t> login(4 + 264, 0);
        Put32(login, 0, 0x00001020);
        Put32(login, 4 + 0, 1);
        Put32(login, 4 + 4, userId);
        Put32(login, 4 + 8, 4242);
        Put32(login, 4 + 16, userId * 10);  // first channel key
        login[4 + 260] = 8;
        login[4 + 261] = 1;
        login[4 + 262] = role;
        if (send(m_fd, login.data(), login.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(login.size())) {
            return false;
        }
        // The result byte, the 44-byte reply (name length at 42) and the name.
        if (!ReadAtLeast(45)) {
            return false;
        }
        const size_t whole = 45 + m_rx[1 + 42];
        if (m_rx[0] != 0 || !ReadAtLeast(whole)) {
            return false;
        }
        memberId = Get32(m_rx, 1);
        m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<long>(whole));
        return true;
    }
    bool Send(uint32_t cmd, uint32_t peer, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> f(16, 0);
        Put32(f, 0, 0x646101BB);
        Put32(f, 4, cmd);
        Put32(f, 8, peer);
        Put32(f, 12, static_cast<uint32_t>(payload.size()));
        f.insert(f.end(), payload.begin(), payload.end());
        return send(m_fd, f.data(), f.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(f.size());
    }
    // The frames received up to the next frame of cmd `marker`, the marker left out.
    bool ReadToMarker(uint32_t marker, std::vector<PeerFrame>* out) {
        out->clear();
        return ReadUntil([&](const PeerFrame& f) {
            if (f.cmd == marker) {
                return true;
            }
            out->push_back(f);
            return false;
        });
    }
    // The next frame of cmd whose first payload byte is op; false after the wait.
    bool WaitFrame(uint32_t cmd, uint8_t op, PeerFrame* out) {
        return ReadUntil([&](const PeerFrame& f) {
            if (f.cmd == cmd && !f.payload.empty() && f.payload[0] == op) {
                *out = f;
                return true;
            }
            return false;
        });
    }
    void Close() {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    uint32_t memberId = 0;

    static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    static uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }

private:
    // Takes frames until `done` accepts one; false once the wait has passed.
    bool ReadUntil(const std::function<bool(const PeerFrame&)>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_waitMs);
        for (;;) {
            PeerFrame f;
            size_t pos = 0;
            while (PeerTakeFrame(m_rx, &pos, &f)) {
                m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<long>(pos));
                pos = 0;
                if (done(f)) {
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() > end || !ReadMore()) {
                return false;
            }
        }
    }
    bool ReadAtLeast(size_t n) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_waitMs);
        while (m_rx.size() < n) {
            if (std::chrono::steady_clock::now() > end || !ReadMore()) {
                return false;
            }
        }
        return true;
    }
    // Waits a little for bytes (the idle step first); false once the peer has closed.
    bool ReadMore() {
        if (m_idle) {
            m_idle();
        }
        pollfd p{m_fd, POLLIN, 0};
        const int ready = poll(&p, 1, m_idle ? 10 : m_waitMs);
        if (ready < 0) {
            return false;
        }
        if (ready == 0) {
            return static_cast<bool>(m_idle);  // without an idle step one wait is the whole wait
        }
        uint8_t buf[4096];
        const ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            return false;
        }
        m_rx.insert(m_rx.end(), buf, buf + n);
        return true;
    }

    std::function<void()> m_idle;
    int m_waitMs;
    int m_fd = -1;
    std::vector<uint8_t> m_rx;
};
