/*
 * Speaks the relay's byte protocol over plain sockets: a handshake yields a connected descriptor,
 * and a reading thread then cuts the incoming stream into packets of a 12-byte header plus
 * payload. Both readers keep the unfinished tail of a packet between recv calls, count only whole
 * packets, and send heart-beats back on the socket they came from. The counters are atomic, so a
 * caller may read them while the threads run.
 */
#include "relay/RelayPeers.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <vector>

#include "relay/RawFanout.h"

namespace {

// Lowest byte first whatever the host's order: 0xFEFE0830 goes out as 30 08 FE FE.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Sends the handshake and waits for the one answer byte; the socket on 0, else -1.
int Handshake(uint16_t port, const uint8_t* bytes, size_t n) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) return -1;
    uint8_t answer = 0xFF;
    if (send(fd, bytes, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n) ||
        recv(fd, &answer, 1, MSG_WAITALL) != 1 || answer != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int PublishToRelay(uint16_t port, uint32_t streamId) {
    uint8_t hs[8];
    Put32(hs, 0xFEFE0830);
    Put32(hs + 4, streamId);
    return Handshake(port, hs, sizeof(hs));
}

int SubscribeToRelay(uint16_t port, uint32_t streamId, uint32_t receiverId) {
    // The word, then the 136-byte request: no upstream addresses, port 0, the ids, flag 0.
    uint8_t hs[140] = {};
    Put32(hs, 0xFEFE0831);
    // The request starts after the 4-byte word, so the ids land at 128..131 and 132..135, and the
    // last four bytes stay zero.
    Put32(hs + 4 + 124, streamId);
    Put32(hs + 4 + 128, receiverId);
    return Handshake(port, hs, sizeof(hs));
}

// Does not close fd: the caller keeps it open until Join has returned. m_Last is set before the
// thread starts, so a link that never delivers still has a valid time.
void MediaReader::Run(int fd, uint64_t bytes, int idleMs) {
    m_Last = std::chrono::steady_clock::now();
    m_Thread = std::thread([this, fd, bytes, idleMs] {
        // 1500 ms becomes 1 s and 500000 us. Control packets restart this wait too, since it
        // applies to each recv.
        timeval tv{idleMs / 1000, (idleMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        std::vector<uint8_t> rx;
        uint8_t buf[65536];
        while (m_Media.load() < bytes) {
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) break;
            rx.insert(rx.end(), buf, buf + n);
            size_t pos = 0;
            while (rx.size() - pos >= 12) {
                const uint8_t* p = rx.data() + pos;
                const uint32_t len = Get32(p + 8);
                // An incomplete packet stays in rx, and the next recv appends the rest of it.
                if (rx.size() - pos < 12 + static_cast<size_t>(len)) break;
                const uint16_t code = static_cast<uint16_t>(p[2] | (p[3] << 8));
                if (p[0] != 254) {
                    m_Media.fetch_add(12 + len);
                    m_Payload.fetch_add(len);
                } else if ((code == 3 || code == 103) && len == 4) {
                    send(fd, p, 16, MSG_NOSIGNAL);
                }
                pos += 12 + len;
            }
            rx.erase(rx.begin(), rx.begin() + static_cast<long>(pos));
            m_Last = std::chrono::steady_clock::now();
        }
    });
}

void SubscriberSwarm::Add(int fd) { m_Fds.push_back(fd); }

// The descriptors are copied here, so one added later would not be polled.
void SubscriberSwarm::Start() {
    m_bStop.store(false);
    m_Thread = std::thread([this] {
        std::vector<pollfd> fds;
        for (int fd : m_Fds) fds.push_back(pollfd{fd, POLLIN, 0});
        std::vector<std::vector<uint8_t>> rx(m_Fds.size());
        uint8_t buf[65536];
        while (!m_bStop.load()) {
            // The 100 ms limit lets the loop notice m_bStop on silent links.
            if (poll(fds.data(), fds.size(), 100) <= 0) continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                const ssize_t n = recv(fds[i].fd, buf, sizeof(buf), MSG_DONTWAIT);
                if (n <= 0) {
                    // poll ignores negative descriptors. The slot stays, so i still matches rx,
                    // and m_Fds keeps the number for Stop to close.
                    if (n == 0) fds[i].fd = -1;  // closed by the relay: no longer polled
                    continue;
                }
                std::vector<uint8_t>& r = rx[i];
                r.insert(r.end(), buf, buf + n);
                size_t pos = 0;
                while (r.size() - pos >= 12) {
                    const uint8_t* p = r.data() + pos;
                    const uint32_t len = Get32(p + 8);
                    if (r.size() - pos < 12 + static_cast<size_t>(len)) break;
                    const uint16_t code = static_cast<uint16_t>(p[2] | (p[3] << 8));
                    if (p[0] != 254) {
                        m_Media.fetch_add(12 + len);
                    } else if ((code == 3 || code == 103) && len == 4) {
                        send(fds[i].fd, p, 16, MSG_NOSIGNAL);
                    }
                    pos += 12 + len;
                }
                r.erase(r.begin(), r.begin() + static_cast<long>(pos));
            }
        }
    });
}

// Joins before closing, so the thread never polls a closed descriptor. With the list cleared, a
// second call from the destructor closes nothing twice.
void SubscriberSwarm::Stop() {
    m_bStop.store(true);
    if (m_Thread.joinable()) m_Thread.join();
    for (int fd : m_Fds) close(fd);
    m_Fds.clear();
}
