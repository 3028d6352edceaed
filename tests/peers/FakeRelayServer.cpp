/*
 * Plays the relay end of stream connections for tests. For each accepted socket, Start's callback
 * appends a Connection record, picks its answer and returns a job that runs Serve on it. Serve
 * reads the handshake, copies the stream settings, sends the answer, then alternates between
 * logging what arrives and sending whatever is due. Test threads read the records under m_mutex
 * and wait on m_cond, which is notified as records change. Answers must be set before a connection
 * is accepted, the other settings before its handshake completes, because later changes don't
 * reach it.
 */
#include "peers/FakeRelayServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {
using Clock = std::chrono::steady_clock;

// The sum is formed in 64 bits and then cut to 32, so the stamp wraps about every 49.7 days:
// 4294968 s gives 4294968000 ms, which becomes 704.
uint32_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}
}  // namespace

// Shared by the serving thread and the test threads. Records are held by pointer and only ever
// appended, so Serve's raw pointer and a test's index stay valid as the vector grows.
struct FakeRelayServer::Connection {
    int fd = -1;
    Clock::time_point accepted = Clock::now();
    std::vector<uint8_t> handshake;
    bool publisher = false;
    std::vector<Command> commands;
    int echoes = 0;
    // Atomic because Ended reads it without m_mutex.
    std::atomic<bool> drop{false};
    bool ended = false;  // guarded by m_mutex: Serve has returned
};

FakeRelayServer::FakeRelayServer() = default;

// Stops here because m_server is the first member and so is destroyed last, after the mutex and
// the records its jobs use.
FakeRelayServer::~FakeRelayServer() { Stop(); }

bool FakeRelayServer::Start(const char* ip) {
    m_Started = Clock::now();
    return m_server.Start(ip, 0, 64, [this](int fd) -> std::function<void()> {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        const size_t i = m_Connections.size();
        // With answers {1, -2}, connection 0 gets 1 and every later one gets -2. back() needs a
        // non-empty list, which SetAnswers keeps.
        const int answer = i < m_Answers.size() ? m_Answers[i] : m_Answers.back();
        Connection* raw = c.get();
        m_Connections.push_back(std::move(c));
        m_cond.notify_all();
        return [this, raw, answer] {
            Serve(raw, answer);
            std::lock_guard<std::mutex> ended(m_mutex);
            // Set here rather than in Serve, so each of its return paths is covered.
            raw->ended = true;
            m_cond.notify_all();
        };
    });
}

void FakeRelayServer::Stop() { m_server.Stop(); }

bool FakeRelayServer::Ended(const Connection* c) const {
    return c->drop.load() || m_server.Stopping();
}

void FakeRelayServer::SetAnswers(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty list becomes a single 0, since Start's callback calls back() on it.
    m_Answers = answers.empty() ? std::vector<int>{0} : std::move(answers);
}

void FakeRelayServer::SetStream(const Stream& stream) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Stream = stream;
}

void FakeRelayServer::SetHeartbeat(int periodMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nHeartbeatMs = periodMs;
}

void FakeRelayServer::Serve(Connection* c, int answer) {
    // The handshake: the word, then the 136-byte request (or whatever comes in 140 bytes), or
    // after the publish word the stream id.
    std::vector<uint8_t> hs;
    // The first four bytes decide the full length: 8 for a publisher, 140 for a subscribe request.
    size_t want = 4;
    while (hs.size() < want && !Ended(c)) {
        pollfd p{c->fd, POLLIN, 0};
        // The short timeout lets the loop notice a drop or a stop while the peer is quiet.
        if (poll(&p, 1, 20) <= 0) continue;
        uint8_t buf[256];
        // Reads no further than the handshake, so packets sent right behind it stay in the socket
        // for the main loop. The cap also makes the size land exactly on 4 before the word is
        // tested.
        const ssize_t n = recv(c->fd, buf, want - hs.size(), 0);
        if (n <= 0) return;
        hs.insert(hs.end(), buf, buf + n);
        if (hs.size() == 4) {
            want = relaywire::Get32(hs.data()) == relaywire::kPublishWord
                       ? 8
                       : 4 + relaywire::kRequestSize;
        }
    }
    // The size is checked again because Ended can break the loop with a partial handshake.
    const bool publisher = hs.size() == 8 && relaywire::Get32(hs.data()) == relaywire::kPublishWord;
    Stream stream;
    int heartbeatMs;
    int publishMode;
    bool publishKeyFrame;
    {
        // One locked step publishes the handshake with its kind and copies the settings, so a
        // waiter that sees the handshake also sees the right publisher flag, and sending needs no
        // lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        c->handshake = hs;
        c->publisher = publisher;
        stream = m_Stream;
        heartbeatMs = m_nHeartbeatMs;
        publishMode = m_nPublishMode;
        publishKeyFrame = m_bPublishKeyFrame;
        m_cond.notify_all();
    }
    // A publishing link sends media to the fake, never the other way.
    if (publisher) stream.enabled = false;
    if (answer == kClose) {
        shutdown(c->fd, SHUT_RDWR);
        return;
    }
    if (answer >= 0 && !PeerSendAll(c->fd, {static_cast<uint8_t>(answer)})) return;
    // Other answers, and silence, keep the connection open: its packets are still read and logged,
    // but nothing more is sent.
    const bool accepted = answer == 0 || answer == 1;
    if (accepted && publisher) {
        if (publishMode >= 0 &&
            !PeerSendAll(c->fd, relaywire::Command(15, 1, {static_cast<uint8_t>(publishMode)}))) {
            return;
        }
        if (publishKeyFrame && !PeerSendAll(c->fd, relaywire::Command(17, 1))) return;
    }
    // Reads commands and, on an accepted link, sends the stream and the heart-beats.
    std::vector<uint8_t> rx;
    const auto start = Clock::now();
    // Video and audio are due at once, the first heart-beat only after a full period.
    int64_t nextVideo = 0, nextAudio = 0, nextBeat = heartbeatMs;
    uint16_t videoSeq = 1, audioSeq = 1;
    int videoFrames = 0, packets = 0;
    while (!Ended(c)) {
        pollfd p{c->fd, POLLIN, 0};
        // This wait also paces sending: each pass sends at most one heart-beat, one video and one
        // audio packet.
        if (poll(&p, 1, 2) > 0) {
            uint8_t buf[4096];
            const ssize_t n = recv(c->fd, buf, sizeof(buf), 0);
            if (n <= 0) break;
            rx.insert(rx.end(), buf, buf + n);
            size_t pos = 0;
            while (rx.size() - pos >= relaywire::kHeaderSize) {
                const relaywire::Header h = relaywire::ReadHeader(rx.data() + pos);
                // An incomplete packet stays in rx until the rest of it arrives.
                if (rx.size() - pos < relaywire::kHeaderSize + h.length) break;
                Command cmd;
                cmd.type = h.type;
                cmd.flags = h.flags;
                cmd.code = h.seq;
                cmd.payload.assign(rx.begin() + static_cast<long>(pos + relaywire::kHeaderSize),
                                   rx.begin() + static_cast<long>(pos + relaywire::kHeaderSize + h.length));
                cmd.atMs = MsSince(c->accepted);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (h.type == relaywire::kControlType && h.seq == 3 && cmd.payload.size() == 4) {
                    ++c->echoes;
                }
                c->commands.push_back(std::move(cmd));
                m_cond.notify_all();
                pos += relaywire::kHeaderSize + h.length;
            }
            rx.erase(rx.begin(), rx.begin() + static_cast<long>(pos));
        }
        if (!accepted) continue;
        const int64_t now = MsSince(start);
        // The mute covers heart-beats too, while incoming packets are still logged.
        if (stream.muteAfterMs >= 0 && now >= stream.muteAfterMs) continue;
        if (heartbeatMs > 0 && now >= nextBeat) {
            // Advancing from the due time rather than from now keeps the average rate after a late
            // pass.
            nextBeat += heartbeatMs;
            if (!PeerSendAll(c->fd, relaywire::Command(3, static_cast<uint32_t>(now),
                                                   relaywire::U32Payload(static_cast<uint32_t>(now))))) break;
        }
        if (!stream.enabled) continue;
        if (stream.oversizedAfter >= 0 && packets >= stream.oversizedAfter) {
            // Only the header goes out, announcing 1048577 bytes with no payload behind it. The
            // stream then ends, but heart-beats go on.
            PeerSendAll(c->fd, relaywire::HeaderBytes(106, 7, videoSeq, 0, 0x100001));
            stream.enabled = false;
            continue;
        }
        if (stream.videoFps > 0 && now >= nextVideo) {
            const size_t given = stream.videoFrames.size();
            // With three given frames, indexes 0, 3 and 6 are key frames; with synthetic ones and
            // keyEvery 50, indexes 0, 50 and 100. keyEvery must not be 0.
            const bool key = given > 0 ? videoFrames % static_cast<int>(given) == 0
                                       : videoFrames % stream.keyEvery == 0;
            // Taken before nextVideo moves on, so the stamp is this frame's due time: at 25 fps
            // and a first timestamp of 1000 the stamps run 1000, 1040, 1080, however late a pass
            // is.
            const uint32_t ts = stream.monotonicStamps
                                    ? MonotonicMs()
                                    : stream.firstTimestamp + static_cast<uint32_t>(nextVideo);
            nextVideo += 1000 / stream.videoFps;
            const std::vector<uint8_t> payload =
                given > 0 ? stream.videoFrames[static_cast<size_t>(videoFrames) % given]
                          : std::vector<uint8_t>(stream.payloadBytes, 0x55);
            // The rate sits above the three low bits, and bit 0 marks a key frame: 25 fps gives
            // 207 for a key frame and 206 otherwise. Five bits hold the rate, so 31 is the highest
            // that fits.
            if (!PeerSendAll(c->fd, relaywire::Packet(stream.videoType, static_cast<uint8_t>((stream.videoFps << 3) | 6 | (key ? 1 : 0)),
                                                  videoSeq, ts, payload))) break;
            // With videoGapAt 2, frames 0 to 2 carry numbers 1, 2 and 3, and the next one carries
            // 5.
            if (videoFrames == stream.videoGapAt) ++videoSeq;
            ++videoSeq;
            ++videoFrames;
            ++packets;
        }
        if (stream.audioPerSecond > 0 && now >= nextAudio) {
            const uint32_t ts = stream.monotonicStamps
                                    ? MonotonicMs()
                                    : stream.firstTimestamp + static_cast<uint32_t>(nextAudio);
            nextAudio += 1000 / stream.audioPerSecond;
            if (!PeerSendAll(c->fd, relaywire::Packet(20, 6, audioSeq++, ts,
                                                  std::vector<uint8_t>(stream.payloadBytes / 2, 0x33)))) break;
            // Audio has its own sequence numbers but shares this count with video, so
            // oversizedAfter counts both.
            ++packets;
        }
    }
}

size_t FakeRelayServer::GetConnectionCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Connections.size();
}

int64_t FakeRelayServer::GetAcceptedAtMs(size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connection >= m_Connections.size()) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               m_Connections[connection]->accepted - m_Started)
        .count();
}

bool FakeRelayServer::WaitConnections(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_Connections.size() >= n; });
}

// Serve stores the handshake in one go, so non-empty means its reading is over. If the wait times
// out, the result is empty.
std::vector<uint8_t> FakeRelayServer::GetHandshake(size_t connection) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait_for(lock, std::chrono::milliseconds(3000), [&] {
        return connection < m_Connections.size() && !m_Connections[connection]->handshake.empty();
    });
    return connection < m_Connections.size() ? m_Connections[connection]->handshake
                                             : std::vector<uint8_t>();
}

bool FakeRelayServer::IsPublisher(size_t connection) {
    // Called only for its wait, and before locking: it takes m_mutex itself, which can't be locked
    // twice by one thread.
    GetHandshake(connection);
    std::lock_guard<std::mutex> lock(m_mutex);
    return connection < m_Connections.size() && m_Connections[connection]->publisher;
}

size_t FakeRelayServer::FindConnection(bool publisher, uint32_t streamId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_Connections.size(); ++i) {
        const Connection& c = *m_Connections[i];
        // The id follows the word directly for a publisher, and lies 124 bytes into the request
        // for a subscriber, at bytes 128 to 131 of the handshake. The size check skips connections
        // whose handshake hasn't been stored yet.
        const size_t at = publisher ? 4 : 4 + 124;
        if (c.publisher == publisher && c.handshake.size() >= at + 4 &&
            relaywire::Get32(c.handshake.data() + at) == streamId) {
            return i;
        }
    }
    return SIZE_MAX;
}

void FakeRelayServer::SetPublishRequest(int mode, bool keyFrame) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nPublishMode = mode;
    m_bPublishKeyFrame = keyFrame;
}

std::vector<FakeRelayServer::Command> FakeRelayServer::GetCommands(size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return connection < m_Connections.size() ? m_Connections[connection]->commands
                                             : std::vector<Command>();
}

// The log only grows, so a count reached before the call returns true at once.
bool FakeRelayServer::WaitCommands(size_t connection, size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return connection < m_Connections.size() && m_Connections[connection]->commands.size() >= n;
    });
}

bool FakeRelayServer::WaitEnded(size_t connection, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return connection < m_Connections.size() && m_Connections[connection]->ended;
    });
}

int FakeRelayServer::GetEchoes(size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return connection < m_Connections.size() ? m_Connections[connection]->echoes : 0;
}

void FakeRelayServer::Drop(size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connection < m_Connections.size()) {
        // The flag is set before the shutdown, so a Serve woken by the shutdown already finds the
        // connection ended. Drop doesn't wait for that; WaitEnded does.
        m_Connections[connection]->drop.store(true);
        shutdown(m_Connections[connection]->fd, SHUT_RDWR);
    }
}
