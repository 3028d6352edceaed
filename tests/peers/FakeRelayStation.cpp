/*
 * Plays a relay station for a terminal under test, on a single server thread. Loop polls the
 * listener, a wake descriptor and the open sessions, and OnReadable cuts each session's bytes into
 * one login and then frames. Test threads set the expected login and the answer before the
 * terminal logs in, then wait on m_cond for what OnReadable records. m_mutex guards the sessions
 * and the script, while writes from tests go straight to the socket.
 */
#include "peers/FakeRelayStation.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "platform/Tick.h"

namespace {
// An 8-byte tag and three 32-bit words.
constexpr size_t kLoginSize = 20;
constexpr size_t kHeaderSize = 16;
constexpr uint32_t kMagic = 0x646101BB;
}  // namespace

// Stops here, not in the base class, because Loop uses members of this class that are gone by the
// time the base destructor runs.
FakeRelayStation::~FakeRelayStation() { Stop(); }

// Low byte first: 1007 (0x3EF) goes out as EF 03 00 00.
void FakeRelayStation::Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// len is written as given and not checked against the payload, so a test can build a header that
// announces another size.
std::vector<uint8_t> FakeRelayStation::Frame(uint32_t magic, uint32_t cmd, uint32_t param,
                                             uint32_t len, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    Put32(&out, magic);
    Put32(&out, cmd);
    Put32(&out, param);
    Put32(&out, len);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool FakeRelayStation::Start(const char* ip) {
    return StartServer(ip, 0, [this] { Loop(); });
}

void FakeRelayStation::ExpectLogin(const std::string& tag, uint32_t stationId,
                                   uint32_t terminalId) {
    std::vector<uint8_t> login(8, 0);
    // A longer tag is cut to 8 bytes; a shorter one keeps the zeros behind it.
    memcpy(login.data(), tag.data(), tag.size() < 8 ? tag.size() : 8);
    Put32(&login, stationId);
    Put32(&login, terminalId);
    Put32(&login, 1);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_expected = login;
}

void FakeRelayStation::SetAnswer(Answer answer, uint32_t code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = answer;
    m_refuseCode = code;
}

std::vector<uint8_t> FakeRelayStation::GetLogin(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return GetLoginLocked(session);
}

bool FakeRelayStation::LoginMatched(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() && m_sessions[session]->loginMatches;
}

bool FakeRelayStation::WaitForFrames(size_t session, size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return session < m_sessions.size() && m_sessions[session]->frames.size() >= n;
    });
}

std::vector<uint32_t> FakeRelayStation::GetFrameTicks(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->frameTicks
                                       : std::vector<uint32_t>();
}

bool FakeRelayStation::SendRaw(size_t session, const std::vector<uint8_t>& bytes) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the descriptor is fetched under the lock. Sending while holding it would stall
        // Loop, which needs m_mutex to read, whenever the terminal is slow to take the bytes.
        if (session < m_sessions.size()) fd = m_sessions[session]->fd;
    }
    return fd >= 0 && PeerSendAll(fd, bytes);
}

bool FakeRelayStation::SendFrame(size_t session, uint32_t cmd, uint32_t param,
                                 const std::vector<uint8_t>& payload) {
    return SendRaw(session,
                   Frame(kMagic, cmd, param, static_cast<uint32_t>(payload.size()), payload));
}

void FakeRelayStation::CloseSession(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (session < m_sessions.size() && m_sessions[session]->fd >= 0) {
        // Only shuts the link down; OnReadable, on the server thread, closes the descriptor and
        // clears fd.
        shutdown(m_sessions[session]->fd, SHUT_RDWR);
    }
    m_peer.Wake();
}

void FakeRelayStation::OnReadable(StationSession* s) {
    // Holding m_mutex.
    const int r = PeerRecvAppend(s->fd, &s->rx);
    // The login may arrive in pieces and is taken once. Of 50 bytes received, 20 are the login and
    // the other 30 stay in rx as the start of the frames.
    if (!s->loginDone && s->rx.size() >= kLoginSize) {
        s->loginDone = true;
        s->login.assign(s->rx.begin(), s->rx.begin() + kLoginSize);
        s->rx.erase(s->rx.begin(), s->rx.begin() + kLoginSize);
        // The match is only recorded; the answer follows m_answer even when the login differs.
        s->loginMatches = s->login == m_expected;
        if (m_answer != ANSWER_NONE) {
            std::vector<uint8_t> answer;
            Put32(&answer, 0x11111111);  // words the terminal ignores
            Put32(&answer, 0x22222222);
            Put32(&answer, m_answer == ANSWER_ACCEPT ? 0 : m_refuseCode);
            PeerSendAll(s->fd, answer);
            // Closes just the sending side, so the terminal gets the 12 bytes and then the end of
            // the stream, and can still be read from.
            if (m_answer == ANSWER_REFUSE) shutdown(s->fd, SHUT_WR);
        }
    }
    if (s->loginDone) {
        size_t pos = 0;
        PeerFrame frame;
        while (s->rx.size() - pos >= kHeaderSize && PeerTakeFrame(s->rx, &pos, &frame)) {
            s->frames.push_back(frame);
            // Pushed together with the frame, so both lists share their indexes.
            s->frameTicks.push_back(GetTickCount());
        }
        s->rx.erase(s->rx.begin(), s->rx.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    // Handled last, so bytes already in rx are recorded before the session closes. The record
    // itself stays, which keeps session indexes stable.
    if (r < 0) {
        close(s->fd);
        s->fd = -1;
        s->closed = true;
    }
    m_cond.notify_all();
}

void FakeRelayStation::Loop() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<StationSession*> owners;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop) return;
            // The order matters below: 0 is the listener, 1 the wake descriptor, and owners[i]
            // belongs to fds[i + 2]. If session 1 of three is closed, owners holds sessions 0 and
            // 2, at fds 2 and 3.
            fds.push_back({m_peer.ListenFd(), POLLIN, 0});
            fds.push_back({m_peer.WakeFd(), POLLIN, 0});
            for (auto& s : m_sessions) {
                if (s->fd >= 0 && !s->paused) {
                    fds.push_back({s->fd, POLLIN, 0});
                    owners.push_back(s.get());
                }
            }
        }
        // Polls without the lock so tests can get in; the timeout bounds how long a stop goes
        // unseen.
        if (poll(fds.data(), fds.size(), 100) <= 0) continue;
        if (fds[1].revents) m_peer.DrainWake();
        if (fds[0].revents & POLLIN) {
            const int fd = m_peer.Accept();
            if (fd >= 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The new session isn't in owners yet, so it is first read on the next pass.
                AddSessionLocked(fd);
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < owners.size(); ++i) {
            // Any event counts, not just POLLIN, so hang-ups and errors also reach OnReadable. The
            // fd comparison skips a session whose descriptor has changed since the list was built.
            if (fds[i + 2].revents && owners[i]->fd == fds[i + 2].fd) OnReadable(owners[i]);
        }
    }
}
