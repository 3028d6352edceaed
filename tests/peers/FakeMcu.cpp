/*
 * Plays the far end of a media link: m_server hands each accepted socket to Serve, which takes the
 * hello, sends the scripted answer, then cuts the incoming bytes into packets and records them.
 * The public methods find a connection by its accept index and read or wait on that record through
 * m_mutex and m_cond. Writes take the connection's own sendLock instead, so a slow send does not
 * hold up the recording.
 */
#include "peers/FakeMcu.h"

#include "peers/LoopbackPeerServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
using Clock = std::chrono::steady_clock;

constexpr size_t kHelloSize = 36;
constexpr size_t kHeaderSize = 12;
constexpr uint8_t kControlType = 254;

}  // namespace

// One accepted socket and what was seen on it. hello, packets, answered and closed are guarded by
// m_mutex; the three atomics are set by test threads and polled by Serve without it. Records are
// never removed, so an index or a raw pointer stays good until the FakeMcu goes.
struct FakeMcu::Connection {
    int fd = -1;
    Clock::time_point accepted = Clock::now();
    std::vector<uint8_t> hello;
    std::vector<Packet> packets;
    bool answered = false;
    bool closed = false;
    std::atomic<bool> paused{false};
    std::atomic<bool> drop{false};
    std::atomic<bool> echo{false};
    std::mutex sendLock;
};

FakeMcu::FakeMcu() = default;

// Stops explicitly because m_server is declared first and so destroyed last, after the mutex and
// the connections that its threads use.
FakeMcu::~FakeMcu() { Stop(); }

// Low byte first: 0x1234 is written as 34 12.
void FakeMcu::PutU16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

void FakeMcu::PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// Each byte is widened before its shift, so a p[3] of 128 or more does not run into the sign bit
// of an int. Needs four readable bytes.
uint32_t FakeMcu::GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Offsets: type 0, flags 1, seq 2, timestamp 4, length 8. The length is written unchecked, so a
// test can announce more than it sends.
std::vector<uint8_t> FakeMcu::HeaderBytes(uint8_t type, uint8_t flags, uint16_t seq,
                                          uint32_t timestamp, uint32_t length) {
    std::vector<uint8_t> b;
    b.push_back(type);
    b.push_back(flags);
    PutU16(&b, seq);
    PutU32(&b, timestamp);
    PutU32(&b, length);
    return b;
}

std::vector<uint8_t> FakeMcu::MediaBytes(uint8_t type, uint8_t flags, uint16_t seq,
                                         uint32_t timestamp, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> b = HeaderBytes(type, flags, seq, timestamp, uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A control carries its code in the seq field: code 3 without payload is FE 00 03 00 and eight
// zero bytes.
std::vector<uint8_t> FakeMcu::ControlBytes(uint16_t code, const std::vector<uint8_t>& payload) {
    return MediaBytes(kControlType, 0, code, 0, payload);
}

bool FakeMcu::Start(const char* ip, uint16_t port) {
    return m_server.Start(ip, port, 16, [this](int fd) -> std::function<void()> {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        const size_t i = m_Connections.size();
        // With answers {0, 5}, connection 0 gets 0 and all later ones 5. back() is valid because
        // m_Answers is never empty.
        const int answer = i < m_Answers.size() ? m_Answers[i] : m_Answers.back();
        Connection* raw = c.get();
        m_Connections.push_back(std::move(c));
        m_cond.notify_all();
        // The raw pointer survives growth of m_Connections, which moves the unique_ptrs and not
        // the records.
        return [this, raw, answer] { Serve(raw, answer); };
    });
}

void FakeMcu::Stop() { m_server.Stop(); }

bool FakeMcu::Ended(const Connection* c) const { return c->drop.load() || m_server.Stopping(); }

// An answer is picked at accept, so a new script affects later connections only.
void FakeMcu::SetAnswers(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Answers = answers.empty() ? std::vector<int>{0} : std::move(answers);
}

void FakeMcu::StopReading(size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connection < m_Connections.size()) m_Connections[connection]->paused.store(true);
}

void FakeMcu::SetEcho(size_t connection, bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connection < m_Connections.size()) m_Connections[connection]->echo.store(on);
}

void FakeMcu::Drop(size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connection < m_Connections.size()) {
        // The flag ends Serve at its next check; the shutdown ends the stream for the terminal and
        // wakes a waiting poll.
        m_Connections[connection]->drop.store(true);
        shutdown(m_Connections[connection]->fd, SHUT_RDWR);
    }
}

size_t FakeMcu::GetConnectionCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Connections.size();
}

bool FakeMcu::WaitForConnections(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_Connections.size() >= n; });
}

std::vector<uint8_t> FakeMcu::GetHello(size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return connection < m_Connections.size() ? m_Connections[connection]->hello
                                             : std::vector<uint8_t>();
}

std::vector<FakeMcu::Packet> FakeMcu::GetPackets(size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return connection < m_Connections.size() ? m_Connections[connection]->packets
                                             : std::vector<Packet>();
}

// pred runs with m_mutex held, so it must not call a method that locks it, such as GetPackets.
// Packets recorded before the call count too.
bool FakeMcu::WaitForPackets(size_t connection, int timeoutMs,
                             const std::function<bool(const std::vector<Packet>&)>& pred) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return connection < m_Connections.size() && pred(m_Connections[connection]->packets);
    });
}

bool FakeMcu::WaitForClosed(size_t connection, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return connection < m_Connections.size() && m_Connections[connection]->closed;
    });
}

// Only an answer of 0 opens a connection for sending: on a refused or silent one this returns
// false after the full ten seconds.
bool FakeMcu::Send(size_t connection, const std::vector<uint8_t>& bytes) {
    Connection* c = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cond.wait_for(lock, std::chrono::seconds(10), [&] {
                return connection < m_Connections.size() && m_Connections[connection]->answered;
            })) {
            return false;
        }
        c = m_Connections[connection].get();
    }
    std::lock_guard<std::mutex> lock(c->sendLock);
    return PeerSendAll(c->fd, bytes);
}

void FakeMcu::Serve(Connection* c, int answer) {
    std::vector<uint8_t> rx;
    auto finish = [&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        c->closed = true;
        m_cond.notify_all();
    };
    while (rx.size() < kHelloSize && !Ended(c)) {
        pollfd p{c->fd, POLLIN, 0};
        // The short limit lets the loop look at Ended again while the terminal is quiet.
        if (poll(&p, 1, 20) <= 0) continue;
        uint8_t buf[64];
        // Asks only for the missing bytes, so that a packet sent right behind the hello stays in
        // the socket: with 30 received, it reads at most 6.
        const ssize_t n = recv(c->fd, buf, kHelloSize - rx.size(), 0);
        if (n <= 0) return finish();
        rx.insert(rx.end(), buf, buf + n);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        c->hello = rx;
        m_cond.notify_all();
    }
    rx.clear();
    if (answer >= 0) {
        // {u32 0, u32 result}: the result is the low byte of the second word.
        std::vector<uint8_t> a;
        PutU32(&a, 0);
        // A refusal of 5 goes out as 00 00 00 00 05 00 00 00.
        PutU32(&a, uint32_t(answer));
        std::lock_guard<std::mutex> lock(c->sendLock);
        if (!PeerSendAll(c->fd, a)) return finish();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        c->answered = answer == 0;
        m_cond.notify_all();
    }
    while (!Ended(c)) {
        // Unread bytes stay in the socket buffers, and a hang-up goes unnoticed while paused.
        if (c->paused.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{c->fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        uint8_t buf[65536];
        const ssize_t n = recv(c->fd, buf, sizeof(buf), 0);
        if (n <= 0) break;
        rx.insert(rx.end(), buf, buf + n);
        size_t pos = 0;
        std::vector<Packet> got;
        // One read may hold several packets or part of one. With 40 bytes and a first length of
        // 20, the first packet takes 32 and the other 8 wait in rx for the rest of their header.
        while (rx.size() - pos >= kHeaderSize) {
            const uint8_t* h = rx.data() + pos;
            const uint32_t length = GetU32(h + 8);
            if (rx.size() - pos - kHeaderSize < length) break;
            Packet pk;
            pk.type = h[0];
            pk.flags = h[1];
            pk.seq = uint16_t(h[2] | h[3] << 8);
            pk.timestamp = GetU32(h + 4);
            pk.length = length;
            pk.payload.assign(h + kHeaderSize, h + kHeaderSize + length);
            pk.atMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                            c->accepted)
                          .count();
            got.push_back(std::move(pk));
            pos += kHeaderSize + length;
        }
        rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(pos));
        // The echo comes before the recording, which moves the payloads out of got.
        if (c->echo.load()) {
            std::lock_guard<std::mutex> lock(c->sendLock);
            for (const Packet& pk : got) {
                if (pk.type == kControlType) continue;
                // A failed send ends the echo only; the packets are still recorded below.
                if (!PeerSendAll(c->fd, MediaBytes(pk.type, pk.flags, pk.seq, pk.timestamp, pk.payload))) break;
            }
        }
        if (!got.empty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (Packet& pk : got) c->packets.push_back(std::move(pk));
            m_cond.notify_all();
        }
    }
    finish();
}
