/*
 * Plays a relay that accepts publishers, answers them as scripted and records their packets. For
 * each accepted socket the callback in Start books a Connection, fixes its answer and script, and
 * returns the Serve call that handles it from handshake to end. Tests address connections by index
 * in order of acceptance. m_mutex guards the connection list and the recorded data, with m_cond
 * waking waiters, while a sendMutex per connection keeps the writes of Serve and SendTo from
 * mixing.
 */
#include "peers/FakeRelayPublishServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>


namespace {
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace

// State of one accepted socket. The handshake and packets are guarded by the server's m_mutex;
// drop is atomic because Serve tests it without that lock.
struct FakeRelayPublishServer::Connection {
    int fd = -1;
    // Packet times count from here, whereas acceptedAtMs counts from the server's start.
    Clock::time_point accepted = Clock::now();
    int64_t acceptedAtMs = 0;
    std::vector<uint8_t> handshake;
    std::vector<Packet> packets;
    std::mutex sendMutex;
    std::atomic<bool> drop{false};
};

FakeRelayPublishServer::FakeRelayPublishServer() = default;

FakeRelayPublishServer::~FakeRelayPublishServer() { Stop(); }

bool FakeRelayPublishServer::Start(const char* ip) {
    // Set before the server starts, since the accept callback measures from it.
    m_Started = Clock::now();
    return m_server.Start(ip, 0, 64, [this](int fd) -> std::function<void()> {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->acceptedAtMs = MsSince(m_Started);
        const size_t i = m_Connections.size();
        // Connections past the end of the list repeat its last answer: with {3, 0} the first gets
        // 3 and all others 0. The list must not be empty here, which is why SetAnswers turns an
        // empty one into {0}.
        const int answer = i < m_Answers.size() ? m_Answers[i] : m_Answers.back();
        // Stays valid as the list grows, because the vector holds pointers and the Connection
        // itself does not move.
        Connection* raw = c.get();
        m_Connections.push_back(std::move(c));
        // Copied per connection, so a later SetScript affects only connections accepted after it.
        const Script script = m_Script;
        m_cond.notify_all();
        return [this, raw, answer, script] { Serve(raw, answer, script); };
    });
}

void FakeRelayPublishServer::Stop() { m_server.Stop(); }

bool FakeRelayPublishServer::Ended(const Connection* c) const {
    return c->drop.load() || m_server.Stopping();
}

void FakeRelayPublishServer::SetAnswers(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Answers = answers.empty() ? std::vector<int>{0} : std::move(answers);
}

void FakeRelayPublishServer::SetScript(const Script& script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Script = script;
}

// Runs one connection: handshake, answer byte, opening commands, then the receive loop. The short
// poll limits let it notice Ended soon even when the client is silent.
void FakeRelayPublishServer::Serve(Connection* c, int answer, Script script) {
    // The handshake: the word and the stream id.
    std::vector<uint8_t> hs;
    while (hs.size() < 8 && !Ended(c)) {
        pollfd p{c->fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        uint8_t buf[8];
        // Asks only for the missing bytes, so packets sent right behind the handshake stay in the
        // socket for the loop below. After 3 bytes it asks for 5.
        const ssize_t n = recv(c->fd, buf, 8 - hs.size(), 0);
        if (n <= 0) return;
        hs.insert(hs.end(), buf, buf + n);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        c->handshake = hs;
        m_cond.notify_all();
    }
    if (answer == kClose) {
        shutdown(c->fd, SHUT_RDWR);
        return;
    }
    const bool accepted = answer == 0 || answer == 1;
    // A negative answer other than kClose sends no byte, yet the connection is still read and its
    // packets recorded. The same holds for a refusing answer such as 2, which is sent but brings
    // no commands or keep-alives.
    if (answer >= 0) {
        std::lock_guard<std::mutex> lock(c->sendMutex);
        if (!PeerSendAll(c->fd, {static_cast<uint8_t>(answer)})) return;
    }
    if (accepted) {
        // One lock covers both commands, so bytes from SendTo cannot fall between them.
        std::lock_guard<std::mutex> lock(c->sendMutex);
        if (script.mode >= 0 &&
            !PeerSendAll(c->fd, relaywire::Command(15, 1, {static_cast<uint8_t>(script.mode)}))) {
            return;
        }
        if (script.keyFrameRequest && !PeerSendAll(c->fd, relaywire::Command(17, 1))) return;
    }
    std::vector<uint8_t> rx;
    const auto start = Clock::now();
    int64_t nextKeepAlive = script.keepAliveMs;
    while (!Ended(c)) {
        pollfd p{c->fd, POLLIN, 0};
        if (poll(&p, 1, 5) > 0) {
            uint8_t buf[8192];
            const ssize_t n = recv(c->fd, buf, sizeof(buf), 0);
            if (n <= 0) break;
            rx.insert(rx.end(), buf, buf + n);
            size_t pos = 0;
            // One read may hold several packets or part of one. Whole ones are consumed by moving
            // pos, and an incomplete tail stays in rx for the next read.
            while (rx.size() - pos >= relaywire::kHeaderSize) {
                const relaywire::Header h = relaywire::ReadHeader(rx.data() + pos);
                if (rx.size() - pos < relaywire::kHeaderSize + h.length) break;
                Packet pk;
                pk.header = h;
                pk.payload.assign(rx.begin() + static_cast<long>(pos + relaywire::kHeaderSize),
                                  rx.begin() + static_cast<long>(pos + relaywire::kHeaderSize + h.length));
                pk.atMs = MsSince(c->accepted);
                const bool beat = h.type == relaywire::kControlType &&
                                  (h.seq == 3 || h.seq == 103) && h.length == 4;
                // The echo returns the packet's bytes unchanged, header included. It goes out
                // before the packet is recorded, and sendMutex is released before m_mutex is
                // taken, so the two are not nested.
                if (beat && script.echoHeartbeats) {
                    std::lock_guard<std::mutex> lock(c->sendMutex);
                    PeerSendAll(c->fd, std::vector<uint8_t>(rx.begin() + static_cast<long>(pos),
                                                          rx.begin() + static_cast<long>(pos + relaywire::kHeaderSize + h.length)));
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                c->packets.push_back(std::move(pk));
                m_cond.notify_all();
                pos += relaywire::kHeaderSize + h.length;
            }
            rx.erase(rx.begin(), rx.begin() + static_cast<long>(pos));
        }
        if (accepted && script.keepAliveMs > 0 && MsSince(start) >= nextKeepAlive) {
            // Advances from the previous deadline, not from now, so delays do not add up: at 100
            // ms, a beat sent at 103 is followed by one due at 200.
            nextKeepAlive += script.keepAliveMs;
            const uint32_t tick = static_cast<uint32_t>(MsSince(start));
            std::lock_guard<std::mutex> lock(c->sendMutex);
            if (!PeerSendAll(c->fd, relaywire::Command(14, tick, relaywire::U32Payload(tick)))) break;
        }
    }
}

size_t FakeRelayPublishServer::GetConnectionCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Connections.size();
}

bool FakeRelayPublishServer::WaitConnections(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_Connections.size() >= n; });
}

std::vector<uint8_t> FakeRelayPublishServer::GetHandshake(size_t connection) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Serve stores the handshake in one step, so a test may call this right after connecting.
    // After 3 seconds it returns whatever is there, possibly nothing.
    m_cond.wait_for(lock, std::chrono::milliseconds(3000), [&] {
        return connection < m_Connections.size() && m_Connections[connection]->handshake.size() >= 8;
    });
    return connection < m_Connections.size() ? m_Connections[connection]->handshake
                                             : std::vector<uint8_t>();
}

int64_t FakeRelayPublishServer::GetAcceptedAtMs(size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return connection < m_Connections.size() ? m_Connections[connection]->acceptedAtMs : -1;
}

std::vector<FakeRelayPublishServer::Packet> FakeRelayPublishServer::GetPackets(size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return connection < m_Connections.size() ? m_Connections[connection]->packets
                                             : std::vector<Packet>();
}

bool FakeRelayPublishServer::WaitPackets(
    size_t connection, const std::function<bool(const std::vector<Packet>&)>& pred, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // pred runs with m_mutex held, at once and after each wake, on all packets so far. It must not
    // call this object's locking methods.
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return connection < m_Connections.size() && pred(m_Connections[connection]->packets);
    });
}

bool FakeRelayPublishServer::SendTo(size_t connection, const std::vector<uint8_t>& bytes) {
    Connection* c = nullptr;
    {
        // Held only for the lookup, so a slow send does not block the tests or the recording of
        // other connections.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (connection >= m_Connections.size()) return false;
        c = m_Connections[connection].get();
    }
    std::lock_guard<std::mutex> lock(c->sendMutex);
    return PeerSendAll(c->fd, bytes);
}

void FakeRelayPublishServer::Drop(size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connection < m_Connections.size()) {
        // The flag is set before the shutdown, so Serve finds it when the shutdown ends its poll.
        // The descriptor itself is not closed here.
        m_Connections[connection]->drop.store(true);
        shutdown(m_Connections[connection]->fd, SHUT_RDWR);
    }
}
