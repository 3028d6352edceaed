/*
 * Drives one TCP socket with blocking sends and timed reads. Reads go through Fill, which gathers
 * bytes in m_rx; each reader then removes what it consumed, so surplus or partial data waits for
 * the next call. m_bEof records that the peer closed or the receive failed, which lets callers
 * tell that from a time-out. Close resets all three, and Connect and Adopt begin with it, so
 * nothing carries over between connections.
 */
#include "peers/RelayPeerClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

RelayPeerClient::~RelayPeerClient() { Close(); }

bool RelayPeerClient::Connect(uint16_t port, const char* ip, const char* from) {
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return false;
    if (from != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // The local port stays 0, so the system picks one and only the address is fixed.
        if (inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
            bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            Close();
            return false;
        }
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, ip, &sa.sin_addr);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        Close();
        return false;
    }
    return true;
}

void RelayPeerClient::Adopt(int fd) {
    Close();
    m_fd = fd;
}

bool RelayPeerClient::Send(const std::vector<uint8_t>& bytes) {
    return SendThenStall(bytes, bytes.size());
}

bool RelayPeerClient::SendThenStall(const std::vector<uint8_t>& bytes, size_t n) {
    if (m_fd < 0) return false;
    // With 5 bytes and n = 10, 5 are sent and the call still succeeds.
    if (n > bytes.size()) n = bytes.size();
    size_t done = 0;
    while (done < n) {
        // send may take only part of the data, so the loop goes on from done. MSG_NOSIGNAL turns a
        // closed peer into an error return instead of SIGPIPE.
        const ssize_t r = send(m_fd, bytes.data() + done, n - done, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

bool RelayPeerClient::SendThenClose(const std::vector<uint8_t>& bytes, size_t n) {
    const bool ok = SendThenStall(bytes, n);
    // Close also drops received bytes not yet read.
    Close();
    return ok;
}

bool RelayPeerClient::Fill(size_t n, int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    // Bytes already buffered count, so a call they satisfy returns true without touching the
    // socket, even after the peer closed or with a timeout of 0.
    while (m_rx.size() < n) {
        if (m_fd < 0 || m_bEof) return false;
        // Recomputed on each pass, so interruptions and small arrivals don't extend the total
        // wait.
        const int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        uint8_t buf[4096];
        const ssize_t got = recv(m_fd, buf, sizeof(buf), 0);
        if (got < 0 && errno == EINTR) continue;
        // 0 is an orderly close and a negative result an error such as a reset; both end reading
        // for this connection.
        if (got <= 0) {
            m_bEof = true;
            return false;
        }
        // One receive can bring more than n bytes; the rest stays for later reads.
        m_rx.insert(m_rx.end(), buf, buf + got);
    }
    return true;
}

bool RelayPeerClient::SendThenHalfClose(const std::vector<uint8_t>& bytes, size_t n) {
    const bool ok = SendThenStall(bytes, n);
    return ok && shutdown(m_fd, SHUT_WR) == 0;
}

int RelayPeerClient::ReadAnswer(int timeoutMs) {
    // Any failure without m_bEof, an unopened socket included, is reported as kTimeout.
    if (!Fill(1, timeoutMs)) return m_bEof ? kClosed : kTimeout;
    const int b = m_rx[0];
    m_rx.erase(m_rx.begin());
    return b;
}

bool RelayPeerClient::WaitClosed(int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    while (!m_bEof) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        // Emptied on each pass, otherwise Fill(1) would succeed on old bytes and never reach the
        // socket to see the close.
        m_rx.clear();
        if (!Fill(1, static_cast<int>(left)) && !m_bEof) return false;
    }
    return true;
}

bool RelayPeerClient::ReadExactly(size_t n, std::vector<uint8_t>* out, int timeoutMs) {
    // On failure the bytes that did arrive stay in m_rx and out is untouched.
    if (!Fill(n, timeoutMs)) return false;
    out->assign(m_rx.begin(), m_rx.begin() + static_cast<long>(n));
    m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<long>(n));
    return true;
}

bool RelayPeerClient::AnyByteWithin(int timeoutMs) { return Fill(1, timeoutMs); }

bool RelayPeerClient::ReadPacket(relaywire::Header* header, std::vector<uint8_t>* payload,
                                 int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    if (!Fill(relaywire::kHeaderSize, timeoutMs)) return false;
    // The header is only peeked at: if the payload is late, m_rx still starts at a packet boundary
    // and a later call can retry.
    const relaywire::Header h = relaywire::ReadHeader(m_rx.data());
    const int64_t left = deadline - NowMs();
    // Both parts share one deadline. A length of 4 asks for 16 bytes in total, and with no time
    // left this still succeeds if they are buffered.
    if (!Fill(relaywire::kHeaderSize + h.length, left > 0 ? static_cast<int>(left) : 0)) {
        return false;
    }
    *header = h;
    payload->assign(m_rx.begin() + relaywire::kHeaderSize,
                    m_rx.begin() + static_cast<long>(relaywire::kHeaderSize + h.length));
    m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<long>(relaywire::kHeaderSize + h.length));
    return true;
}

void RelayPeerClient::EchoHeartbeats(int timeoutMs, std::vector<std::vector<uint8_t>>* others) {
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) return;
        relaywire::Header h;
        std::vector<uint8_t> payload;
        // A close ends the loop before timeoutMs has passed, as does a time-out.
        if (!ReadPacket(&h, &payload, static_cast<int>(left))) return;
        if (h.type == relaywire::kControlType && (h.seq == 3 || h.seq == 103) &&
            payload.size() == 4) {
            Send(relaywire::Command(h.seq, h.timestamp, payload));
        } else if (others != nullptr) {
            // ReadPacket has split the packet, so its wire bytes are rebuilt: a 4-byte payload
            // gives a 16-byte entry.
            std::vector<uint8_t> whole = relaywire::HeaderBytes(h.type, h.flags, h.seq,
                                                                h.timestamp, h.length);
            whole.insert(whole.end(), payload.begin(), payload.end());
            others->push_back(std::move(whole));
        }
    }
}

void RelayPeerClient::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_rx.clear();
    m_bEof = false;
}
