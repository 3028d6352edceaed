/*
 * Runs a scripted management server in which one Loop polls the listener, a wake descriptor and
 * the sessions. Input passes from OnReadable to HandleLogin until the login packet is complete,
 * and then to HandleFrames, which records each frame and may answer or forward it. Scripts are
 * looked up by account name when the login arrives, so a test sets them before the terminal
 * connects. Tests and the loop share the state under m_mutex; methods ending in Locked, and the
 * two Handle methods, expect it to be held already. In silent mode input is still read and
 * recorded, but nothing is sent.
 */
#include "peers/FakeCmsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "peers/CmsWire.h"

namespace {
constexpr size_t kLoginPacketSize = 52;
constexpr uint32_t kCmdKeepAlive = 1;
constexpr uint32_t kCmdLoginOk = 80005;
constexpr uint32_t kCmdLoginFailed = 80006;
constexpr uint32_t kCmdUserOnline = 80001;
constexpr uint32_t kCmdUserOffline = 80003;
constexpr uint32_t kCmdRelay = 80011;
constexpr uint32_t kCmdMeetingListRequest = 83001;
constexpr uint32_t kCmdMeetingList = 83002;
constexpr uint32_t kCmdEventTypes = 80081;

// The lock must hold the mutex that guards what pred reads. pred is tested before the first wait,
// so an event that has already happened returns true at once.
template <typename Pred>
bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cond, int timeoutMs,
               Pred pred) {
    return cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}
}  // namespace

FakeCmsServer::FakeCmsServer() = default;

// Loop works on this object's members, so it must be stopped before they are destroyed.
FakeCmsServer::~FakeCmsServer() { Stop(); }

bool FakeCmsServer::Start() { return StartServer("127.0.0.1", 0, [this] { Loop(); }); }

// Changes just the outcome of the login: follow-up frames and a presence record set earlier for
// the account stay in its script.
void FakeCmsServer::SetLoginReply(const std::string& account, uint32_t terminalId,
                                  std::vector<uint8_t> replyPayload) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Script& s = m_scripts[account];
    s.refuse = false;
    s.terminalId = terminalId;
    s.reply = std::move(replyPayload);
}

void FakeCmsServer::SetLoginRefusal(const std::string& account, uint8_t reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Script& s = m_scripts[account];
    s.refuse = true;
    s.reason = reason;
}

// Frames are encoded now and sent in the order added, right after the success reply. Adding one
// also creates the script, which makes the account known at login.
void FakeCmsServer::AddFrameAfterLogin(const std::string& account, uint32_t cmd, uint32_t peer,
                                       std::vector<uint8_t> payload) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[account].after.push_back(cmswire::Frame(cmd, peer, payload));
}

void FakeCmsServer::ClearFramesAfterLogin(const std::string& account) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[account].after.clear();
}

void FakeCmsServer::SetForwarding(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bForward = on;
}

void FakeCmsServer::SetKeepAliveAnswers(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAnswerKeepAlives = on;
}

// A non-empty record makes the account take part in presence: it is announced to others at login,
// sees those already announced, and is reported offline when it closes.
void FakeCmsServer::SetPresenceRecord(const std::string& account, std::vector<uint8_t> userRecord) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[account].presence = std::move(userRecord);
}

void FakeCmsServer::SetSilent(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSilent = on;
}

bool FakeCmsServer::WaitForLoginPacket(size_t session, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitUntil(lock, m_cond, timeoutMs, [&] {
        return session < m_sessions.size() && m_sessions[session]->loginDone;
    });
}

std::vector<uint8_t> FakeCmsServer::GetLoginPacket(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return GetLoginLocked(session);
}

bool FakeCmsServer::SendFrame(size_t session, uint32_t cmd, uint32_t peer,
                              const std::vector<uint8_t>& payload) {
    return SendRaw(session, cmswire::Frame(cmd, peer, payload));
}

// Sends the bytes exactly as given, so a test can also send partial or malformed frames. False for
// an unknown or closed session or in silent mode.
bool FakeCmsServer::SendRaw(size_t session, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (session >= m_sessions.size() || m_bSilent) {
        return false;
    }
    return WriteLocked(*m_sessions[session], bytes);
}

// Only shuts the socket down, since Loop may be polling the descriptor and its number could be
// reused if it were closed here. Marking the session closed and waking Loop makes the next pass
// release it through CloseLocked.
void FakeCmsServer::CloseSession(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (session < m_sessions.size()) {
        Session& s = *m_sessions[session];
        if (s.fd >= 0) {
            shutdown(s.fd, SHUT_RDWR);  // the server thread closes the descriptor
        }
        s.closed = true;
    }
    m_cond.notify_all();
    m_peer.Wake();
}

// Looks at recorded frames from index from onwards and leaves them in place. To wait for a new
// frame, pass the count seen so far: with 3 recorded, from = 3 skips 0 to 2.
bool FakeCmsServer::WaitForFrame(size_t session, uint32_t cmd, int timeoutMs, Frame* out,
                                 size_t from) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitUntil(lock, m_cond, timeoutMs, [&] {
        if (session >= m_sessions.size()) {
            return false;
        }
        const auto& frames = m_sessions[session]->frames;
        for (size_t i = from; i < frames.size(); ++i) {
            if (frames[i].cmd == cmd) {
                if (out) {
                    *out = frames[i];
                }
                return true;
            }
        }
        return false;
    });
}

bool FakeCmsServer::WriteLocked(Session& s, const std::vector<uint8_t>& bytes) {
    if (s.fd < 0 || s.closed) {
        return bytes.empty();
    }
    return PeerSendAll(s.fd, bytes);
}

// Clearing announced keeps the offline notice to one per login. The session is marked closed
// before others are told, and its terminalId is kept because the notice carries it.
void FakeCmsServer::CloseLocked(Session& s) {
    if (s.fd >= 0) {
        close(s.fd);
        s.fd = -1;
    }
    s.closed = true;
    if (s.announced && !m_bSilent) {
        s.announced = false;
        WriteOthersLocked(s, cmswire::Frame(kCmdUserOffline, 0, cmswire::Buf().U32(s.terminalId).b));
    }
    m_cond.notify_all();
}

// A nonzero terminalId marks a session whose login succeeded, so connections still logging in or
// refused receive nothing.
void FakeCmsServer::WriteOthersLocked(const Session& except, const std::vector<uint8_t>& bytes) {
    for (auto& other : m_sessions) {
        if (other.get() != &except && other->terminalId != 0 && !other->closed) {
            WriteLocked(*other, bytes);
        }
    }
}

void FakeCmsServer::Loop() {
    for (;;) {
        // The poll set is rebuilt on each pass, which picks up new, closed and paused sessions.
        // The first two entries are fixed, so fds[2] belongs to owners[0], fds[3] to owners[1].
        std::vector<pollfd> fds;
        std::vector<size_t> owners;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop) {
                return;
            }
            fds.push_back({m_peer.ListenFd(), POLLIN, 0});
            fds.push_back({m_peer.WakeFd(), POLLIN, 0});
            for (size_t i = 0; i < m_sessions.size(); ++i) {
                Session& s = *m_sessions[i];
                if (s.closed && s.fd >= 0) {
                    CloseLocked(s);
                }
                if (s.fd >= 0 && !s.paused) {
                    fds.push_back({s.fd, POLLIN, 0});
                    owners.push_back(i);
                }
            }
        }
        // Polling runs without the lock so tests can call in meanwhile. The 100 ms limit lets the
        // loop notice m_bStop even without a wake.
        if (poll(fds.data(), fds.size(), 100) <= 0) {
            continue;
        }
        if (fds[1].revents) {
            m_peer.DrainWake();
        }
        if (fds[0].revents & POLLIN) {
            const int fd = m_peer.Accept();
            if (fd >= 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                AddSessionLocked(fd);
            }
        }
        for (size_t k = 2; k < fds.size(); ++k) {
            // Any event counts, not just POLLIN, so that a hang-up or error also reaches the
            // receive call that detects the closed connection.
            if (fds[k].revents) {
                OnReadable(owners[k - 2]);
            }
        }
    }
}

void FakeCmsServer::OnReadable(size_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Session& s = *m_sessions[index];
    if (s.fd < 0) {
        return;
    }
    const int got = PeerRecvAppend(s.fd, &s.rx);
    if (got < 0) {
        CloseLocked(s);
        return;
    }
    if (got == 0) {
        return;
    }
    // Both steps can run for one read: if 68 bytes arrive, 52 complete the login and the other 16
    // are handled as a frame at once.
    if (!s.loginDone) {
        HandleLogin(index);
    }
    if (s.loginDone) {
        HandleFrames(index);
    }
    m_cond.notify_all();
}

void FakeCmsServer::HandleLogin(size_t index) {
    Session& s = *m_sessions[index];
    if (s.rx.size() < kLoginPacketSize) {
        return;
    }
    s.login.assign(s.rx.begin(), s.rx.begin() + kLoginPacketSize);
    s.rx.erase(s.rx.begin(), s.rx.begin() + kLoginPacketSize);
    // Set before the script is consulted, so a login that gets no answer still satisfies
    // WaitForLoginPacket and is not tried again.
    s.loginDone = true;
    // Account: offset 12, 20 bytes, up to its terminator.
    const char* account = reinterpret_cast<const char*>(s.login.data() + 12);
    // strnlen stops at 20 because a name that fills the whole field has no terminator.
    const std::string name(account, strnlen(account, 20));
    auto it = m_scripts.find(name);
    // An unknown account gets no reply at all; a refusal has to be scripted.
    if (it == m_scripts.end() || m_bSilent) {
        return;
    }
    const Script& script = it->second;
    if (script.refuse) {
        WriteLocked(s, cmswire::Frame(kCmdLoginFailed, 0, {script.reason}));
        return;
    }
    // Assigned only on success, and before anything is sent. Keep-alive answers, forwarding and
    // broadcasts all depend on this id being nonzero.
    s.terminalId = script.terminalId;
    s.account = name;
    WriteLocked(s, cmswire::Frame(kCmdLoginOk, 0, script.reply));
    for (const auto& frame : script.after) {
        WriteLocked(s, frame);
    }
    if (script.presence.empty()) {
        return;
    }
    // The newcomer first learns who is online, then the others learn of the newcomer. Records come
    // from the current scripts, so a changed presence record is what later arrivals see.
    for (auto& other : m_sessions) {
        if (other.get() != &s && other->announced && !other->closed) {
            WriteLocked(s, cmswire::Frame(kCmdUserOnline, 0, m_scripts[other->account].presence));
        }
    }
    WriteOthersLocked(s, cmswire::Frame(kCmdUserOnline, 0, script.presence));
    s.announced = true;
}

// n is sent as given and not derived from rooms, so the two may disagree on purpose. otherId makes
// the answer carry a request id that does not match.
void FakeCmsServer::SetMeetingListAnswer(uint32_t n, std::vector<uint8_t> rooms, bool otherId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_MeetingList.set = true;
    m_MeetingList.n = n;
    m_MeetingList.rooms = std::move(rooms);
    m_MeetingList.otherId = otherId;
}

void FakeCmsServer::SetEventTypesAnswer(std::vector<uint8_t> payload) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A separate flag, so that an empty payload can be a scripted answer, distinct from having no
    // answer set.
    m_bEventTypesSet = true;
    m_EventTypes = std::move(payload);
}

// At most one branch acts on a frame, and their order matters: own-link keep-alives come first,
// then frames addressed to a peer, then relay broadcasts and scripted answers.
void FakeCmsServer::HandleFrames(size_t index) {
    Session& s = *m_sessions[index];
    size_t pos = 0;
    for (;;) {
        Frame f;
        if (!PeerTakeFrame(s.rx, &pos, &f)) {
            break;
        }
        if (m_bAnswerKeepAlives && !m_bSilent && f.cmd == kCmdKeepAlive && f.peer == 0 &&
            s.terminalId != 0) {
            // A live server keeps the link of a logged-in terminal alive: without frames from
            // it the terminal drops the link after its silence limit and logs in again.
            WriteLocked(s, cmswire::Frame(kCmdKeepAlive, 0, {}));
        } else if (m_bForward && !m_bSilent && f.peer != 0) {
            // The peer field changes meaning on the way: it names the receiver on input and the
            // sender on output. A frame from terminal 7 with peer 9 reaches terminal 9 with peer
            // 7.
            for (auto& other : m_sessions) {
                if (other.get() != &s && other->loginDone && other->terminalId == f.peer &&
                    other->terminalId != 0) {
                    WriteLocked(*other, cmswire::Frame(f.cmd, s.terminalId, f.payload));
                }
            }
        } else if (m_bForward && !m_bSilent && f.cmd == kCmdRelay) {
            WriteOthersLocked(s, cmswire::Frame(f.cmd, s.terminalId, f.payload));
        } else if (!m_bSilent && f.cmd == kCmdMeetingListRequest && f.peer == 0 && m_MeetingList.set &&
                   f.payload.size() >= 4) {
            // The request's first four bytes are its little-endian id, echoed so the terminal can
            // match the answer: 41 comes back as 41, or as 42 with otherId set.
            const uint32_t id = (f.payload[0] | f.payload[1] << 8 | f.payload[2] << 16 |
                                 static_cast<uint32_t>(f.payload[3]) << 24) +
                                (m_MeetingList.otherId ? 1 : 0);
            cmswire::Buf answer;
            answer.U32(id).U32(m_MeetingList.n).Bytes(m_MeetingList.rooms.data(), m_MeetingList.rooms.size());
            WriteLocked(s, cmswire::Frame(kCmdMeetingList, 0, answer.b));
        } else if (!m_bSilent && f.cmd == kCmdEventTypes && f.peer == 0 && m_bEventTypesSet) {
            WriteLocked(s, cmswire::Frame(kCmdEventTypes, 0, m_EventTypes));
        }
        // Every frame is recorded, answered or not. This comes last because the move empties f,
        // which the branches above still read.
        s.frames.push_back(std::move(f));
    }
    // Removes all handled frames in one step; the bytes of an incomplete frame stay for the next
    // read.
    s.rx.erase(s.rx.begin(), s.rx.begin() + pos);
}

SilentTcpHost::~SilentTcpHost() { StopListening(); }

// Can be called repeatedly: the list is emptied and the handle reset, so the destructor closes
// nothing twice.
void SilentTcpHost::StopListening() {
    for (int fd : m_fillers) {
        close(fd);
    }
    m_fillers.clear();
    if (m_hListen >= 0) {
        close(m_hListen);
        m_hListen = -1;
    }
}

// The filler connections are kept open to occupy the accept queue, and nothing here accepts them.
// If filling fails, the result is false but the listener stays open until StopListening or
// destruction.
bool SilentTcpHost::Start() {
    m_hListen = PeerListen("127.0.0.1", 0, 0, &m_usPort);
    return m_hListen >= 0 && PeerFillAcceptQueue("127.0.0.1", m_usPort, &m_fillers);
}
