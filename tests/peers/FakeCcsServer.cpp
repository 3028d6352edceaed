/*
 * Accepts relay connections and runs one Serve loop for each, which collects a fixed-size login,
 * answers it as scripted and then cuts the remaining stream into frames. The result for a
 * connection is chosen when it is accepted, so scripts must be set before the relay connects.
 * Tests and serving threads share the Conn records under m_mutex. Serve signals m_cond when it has
 * stored data, which wakes the Wait methods, and Send only queues bytes that Serve later writes.
 */
#include "peers/FakeCcsServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr uint32_t kMagic = 0x646101BB;  // BB 01 61 64
constexpr size_t kLoginBytes = 42;

// Writes v little-endian at offset at, growing the vector if the field would end past it.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

FakeCcsServer::FakeCcsServer() = default;

FakeCcsServer::~FakeCcsServer() { Stop(); }

// The buffer starts zero-filled, so the cuts to 19 and 9 characters leave the last byte of each
// text field as its terminator. The port goes low byte first: 5000 (0x1388) becomes 88 13.
std::vector<uint8_t> FakeCcsServer::ExpectedLogin(uint16_t announcedPort,
                                                  const std::string& account,
                                                  const std::string& password) {
    std::vector<uint8_t> b(kLoginBytes, 0);
    Put32(b, 0, 0x1034);
    b[4] = 6;
    b[5] = 0;
    b[6] = static_cast<uint8_t>(announcedPort);
    b[7] = static_cast<uint8_t>(announcedPort >> 8);
    memcpy(b.data() + 8, account.data(), account.size() < 19 ? account.size() : 19);
    memcpy(b.data() + 28, password.data(), password.size() < 9 ? password.size() : 9);
    return b;
}

std::vector<uint8_t> FakeCcsServer::FrameBytes(uint32_t cmd, uint32_t param,
                                               const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> b(16);
    Put32(b, 0, kMagic);
    Put32(b, 4, cmd);
    Put32(b, 8, param);
    Put32(b, 12, static_cast<uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

bool FakeCcsServer::Start(const char* ip) {
    // Set before listening begins, because the accept callback measures each connection's time
    // from it.
    m_Start = std::chrono::steady_clock::now();
    return m_server.Start(ip, 0, 16, [this](int fd) -> std::function<void()> {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->atMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - m_Start)
                      .count();
        // Taken before the push, so it is this connection's own index. With results {0, -1},
        // connection 0 gets 0, and connections 1, 2 and later get -1; an empty list counts as 0.
        const size_t index = m_Conns.size();
        const int result = m_Results.empty()
                               ? 0
                               : m_Results[index < m_Results.size() ? index : m_Results.size() - 1];
        // The raw pointer stays valid while m_Conns grows, since the vector moves the unique_ptrs
        // and not the Conn objects they own.
        Conn* raw = c.get();
        m_Conns.push_back(std::move(c));
        m_cond.notify_all();
        return [this, raw, result] { Serve(raw, result); };
    });
}

void FakeCcsServer::Stop() { m_server.Stop(); }

void FakeCcsServer::SetResults(std::vector<int> results) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Results = std::move(results);
}

void FakeCcsServer::SetAnswer(const std::vector<uint8_t>& answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Answer = answer;
    // Cuts or zero-pads to 24 bytes, so a successful reply has a fixed length of 1 + 24 bytes.
    m_Answer.resize(24, 0);
}

// Each pass sends what is queued, waits briefly for input, and then handles the received bytes
// under the lock. It ends when the server stops, the peer closes, a receive fails or the script
// says kClose.
void FakeCcsServer::Serve(Conn* c, int result) {
    bool answered = false;
    while (!m_server.Stopping()) {
        std::vector<uint8_t> out;
        {
            // The queue is swapped out under the lock so that this send runs without blocking the
            // test's calls.
            std::lock_guard<std::mutex> lock(m_mutex);
            out.swap(c->tx);
        }
        if (!out.empty()) {
            send(c->fd, out.data(), out.size(), MSG_NOSIGNAL);
        }
        pollfd p{c->fd, POLLIN, 0};
        // The 10 ms limit bounds how long queued output or a stop request waits while the peer
        // sends nothing.
        if (poll(&p, 1, 10) <= 0) {
            continue;
        }
        uint8_t buf[4096];
        const ssize_t n = recv(c->fd, buf, sizeof(buf), 0);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (n <= 0) {
            c->peerClosed = true;
            m_cond.notify_all();
            return;
        }
        size_t used = 0;
        // A read may end inside the login or run past it. If the first read brings 60 bytes, 42 go
        // to the login and 18 to the frame buffer.
        while (c->login.size() < kLoginBytes && used < static_cast<size_t>(n)) {
            c->login.push_back(buf[used++]);
        }
        c->rx.insert(c->rx.end(), buf + used, buf + n);
        if (c->login.size() == kLoginBytes && !answered) {
            answered = true;
            if (result == kClose) {
                // The descriptor is closed through m_server and forgotten here. peerClosed stays
                // false, as it was this side that closed.
                m_server.CloseConnection(c->fd);
                c->fd = -1;
                m_cond.notify_all();
                return;
            }
            if (result != kSilent) {
                std::vector<uint8_t> reply{static_cast<uint8_t>(result)};
                if (result == 0) {
                    reply.insert(reply.end(), m_Answer.begin(), m_Answer.end());
                }
                send(c->fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        // Takes every complete frame and keeps a partial one for the next read: a length of 5
        // needs 16 + 5 = 21 bytes. The magic is recorded without being checked, so a test can
        // examine it.
        while (c->rx.size() >= 16) {
            const uint32_t len = Get32(c->rx.data() + 12);
            if (c->rx.size() < 16 + static_cast<size_t>(len)) {
                break;
            }
            Frame f;
            f.magic = Get32(c->rx.data());
            f.cmd = Get32(c->rx.data() + 4);
            f.param = Get32(c->rx.data() + 8);
            f.payload.assign(c->rx.begin() + 16, c->rx.begin() + 16 + len);
            c->rx.erase(c->rx.begin(), c->rx.begin() + 16 + len);
            c->frames.push_back(std::move(f));
        }
        m_cond.notify_all();
    }
}

size_t FakeCcsServer::GetConnectionCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Conns.size();
}

bool FakeCcsServer::WaitForConnections(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_Conns.size() >= n; });
}

std::vector<int64_t> FakeCcsServer::GetConnectionTimes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int64_t> times;
    for (auto& c : m_Conns) {
        times.push_back(c->atMs);
    }
    return times;
}

std::vector<uint8_t> FakeCcsServer::GetLogin(size_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return i < m_Conns.size() ? m_Conns[i]->login : std::vector<uint8_t>();
}

bool FakeCcsServer::WaitForLogin(size_t i, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return i < m_Conns.size() && m_Conns[i]->login.size() == kLoginBytes;
    });
}

std::vector<FakeCcsServer::Frame> FakeCcsServer::GetFrames(size_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return i < m_Conns.size() ? m_Conns[i]->frames : std::vector<Frame>();
}

// Finds the first match among all frames received so far and does not consume it, so a second call
// with the same cmd returns the same frame. out must not be null.
bool FakeCcsServer::WaitForFrame(size_t i, uint32_t cmd, int timeoutMs, Frame* out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        if (i >= m_Conns.size()) {
            return false;
        }
        for (const Frame& f : m_Conns[i]->frames) {
            if (f.cmd == cmd) {
                *out = f;
                return true;
            }
        }
        return false;
    });
}

// The bytes leave on the next pass of Serve, whether or not the login is complete. An unknown
// index is ignored.
void FakeCcsServer::Send(size_t i, uint32_t cmd, uint32_t param,
                         const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (i < m_Conns.size()) {
        const std::vector<uint8_t> b = FrameBytes(cmd, param, payload);
        m_Conns[i]->tx.insert(m_Conns[i]->tx.end(), b.begin(), b.end());
    }
}

bool FakeCcsServer::IsClosedByPeer(size_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return i < m_Conns.size() && m_Conns[i]->peerClosed;
}
