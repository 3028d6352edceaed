/*
 * Plays the server side of a meeting login and, in room mode, passes frames between the sessions
 * that logged in. Loop polls the sockets on one thread and hands each readable session to
 * OnReadable, which gathers the fixed-size login, has AnswerLogin reply, then cuts later bytes
 * into frames, routes them and records them. Test threads set scripts, send and wait through
 * public methods that share m_mutex with the loop, and m_cond wakes the waiters. OnReadable,
 * AnswerLogin and the functions ending in Locked need the mutex held by their caller. A session
 * counts as a room member exactly while its memberId is non-zero.
 */
#include "peers/FakeMeetingServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "peers/FakeAVChannelController.h"
#include "peers/MeetingWire.h"

namespace {
constexpr size_t kPrefixSize = 4;
constexpr size_t kLoginBlockSize = 264;

// Room commands.
constexpr uint32_t kAVChannel = 82901;
constexpr uint32_t kChannelControl = 82902;
constexpr uint32_t kState = 83000;
constexpr uint32_t kGroups = 83003;
constexpr uint32_t kUsers = 83004;
constexpr uint32_t kMemberJoin = 83005;
constexpr uint32_t kMemberLeave = 83006;
constexpr uint32_t kPermission = 83022;
constexpr uint32_t kWhiteboardState = 83024;
constexpr uint32_t kWhiteboardData = 83025;
constexpr uint32_t kRegister = 83026;
constexpr uint32_t kVote = 83027;
constexpr uint32_t kGroupId = 1;

// Overwrites four bytes in place, low byte first: 0x01020304 at index 2 puts 04 03 02 01 into b[2]
// to b[5]. Nothing is checked, so the caller must have at + 4 within the size.
void PutLE32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
    // The cast matters for the top byte only: a uint8_t promotes to signed int, and 0x80 or more
    // shifted by 24 would not fit there. Callers check the size before reading.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The member record of a login (prefix included), at the record's offsets.
std::vector<uint8_t> MemberFromLogin(const std::vector<uint8_t>& login, uint32_t memberId) {
    // Offsets here count from the login block, so the 4-byte prefix is skipped first.
    const auto at = [&](size_t blockOffset) { return login.data() + kPrefixSize + blockOffset; };
    meetingwire::Buf b;
    b.U32(Read32(login, kPrefixSize + 4)).U32(memberId).U32(0x7F000001).U32(0);  // 0, 4, 8, 12
    b.Bytes(at(240), 4);                                                          // 16: param1, param2
    b.Bytes(at(112), 128);                                                        // 20: relay address
    for (int k = 0; k < 8; ++k) {
        // The login packs eight 12-byte keys into block offsets 16 to 111. The record gives each a
        // 24-byte slot with a zeroed second half, so they fill 148 to 339.
        b.Bytes(at(16 + 12 * k), 12).Zeros(12);  // 148: the channel keys
    }
    // These eight bytes bring the record to 348. Their order differs from the login's: 261 and 262
    // come before 260.
    b.U8(*at(261)).U8(*at(262)).U8(0).U8(*at(260)).U8(0).U8(0).Zeros(2);  // 340
    return b.b;
}
}  // namespace

FakeMeetingServer::FakeMeetingServer() = default;

// Stopping here, not in a base destructor, ends the serving while the members that Loop uses still
// exist.
FakeMeetingServer::~FakeMeetingServer() { Stop(); }

bool FakeMeetingServer::Start(const char* ip, uint16_t port) {
    in_addr a{};
    inet_pton(AF_INET, ip, &a);
    m_dwIP = ntohl(a.s_addr);
    return StartServer(ip, port, [this] { Loop(); });
}

void FakeMeetingServer::SetLoginScript(const LoginScript& script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = script;
}

void FakeMeetingServer::SetRoomMode(bool on, uint32_t firstMemberId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sessions already logged in are not touched: routing goes by their memberId, so members stay
    // members after the mode is switched off.
    m_bRoom = on;
    m_dwNextMemberId = firstMemberId;
}

uint32_t FakeMeetingServer::GetMemberId(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->memberId : 0;
}

// Builds the poll list anew on each pass, since sessions open, close and pause between passes.
// Slots 0 and 1 are the wake descriptor and the listener, so owners[i] always belongs to fds[i +
// 2]; both vectors must be filled together.
void FakeMeetingServer::Loop() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Session*> owners;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop) {
                return;
            }
            fds.push_back({m_peer.WakeFd(), POLLIN, 0});
            fds.push_back({m_peer.ListenFd(), POLLIN, 0});
            for (auto& s : m_sessions) {
                if (s->fd >= 0 && !s->paused) {
                    fds.push_back({s->fd, POLLIN, 0});
                    owners.push_back(s.get());
                }
            }
        }
        // The mutex is free during the wait so that test threads can work. The 200 ms limit bounds
        // how long a stop or a resumed session can go unnoticed without a wake; timeouts and
        // errors both just start a new pass.
        if (poll(fds.data(), fds.size(), 200) <= 0) {
            continue;
        }
        if (fds[0].revents) {
            m_peer.DrainWake();
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        if (fds[1].revents & POLLIN) {
            const int fd = m_peer.Accept();
            if (fd >= 0) {
                // The new session is not in this pass's list, so its first bytes are read on the
                // next pass.
                AddSessionLocked(fd);
            }
        }
        for (size_t i = 0; i < owners.size(); ++i) {
            // Any event counts, hang-ups and errors included, so that the receive in OnReadable
            // can detect the end. The fd is tested again because CloseSession may have closed it
            // while poll ran without the lock.
            if (fds[i + 2].revents && owners[i]->fd >= 0) {
                OnReadable(*owners[i]);
            }
        }
    }
}

void FakeMeetingServer::OnReadable(Session& s) {
    const int got = PeerRecvAppend(s.fd, &s.rx);
    if (got < 0) {
        CloseLocked(s);
        return;
    }
    if (got == 0) {
        return;
    }
    if (!s.loginDone) {
        const size_t before = s.login.size();
        // A login may come in pieces or with frames right behind it, so only the missing part is
        // taken. With 260 bytes held and 20 just read, 8 complete the 268 and 12 stay in rx for
        // the frame loop.
        const size_t take = std::min(s.rx.size(), kPrefixSize + kLoginBlockSize - before);
        s.login.insert(s.login.end(), s.rx.begin(), s.rx.begin() + take);
        s.rx.erase(s.rx.begin(), s.rx.begin() + take);
        // True just once, in the read that brings the fourth byte, so prefixTime marks the end of
        // the prefix, not its start.
        if (before < kPrefixSize && s.login.size() >= kPrefixSize) {
            s.prefixTime = Clock::now();
        }
        if (s.login.size() == kPrefixSize + kLoginBlockSize) {
            s.loginDone = true;
            // Waiters wake here but cannot get m_mutex before the loop's pass ends, so AnswerLogin
            // has already run when WaitForLogin returns.
            m_cond.notify_all();
            AnswerLogin(s);
        }
        if (!s.loginDone || s.fd < 0) {
            return;
        }
    }
    for (;;) {
        Frame f;
        size_t pos = 0;
        // Runs until rx holds no whole frame; a partial one waits there for the next read.
        if (!PeerTakeFrame(s.rx, &pos, &f)) {
            break;
        }
        s.rx.erase(s.rx.begin(), s.rx.begin() + pos);
        // Routing comes before recording because the frame is moved away below. A test that sees
        // the frame can therefore rely on its routing being finished.
        if (s.memberId != 0) {
            RouteLocked(s, f);
        }
        s.frames.push_back(std::move(f));
        m_cond.notify_all();
    }
}

void FakeMeetingServer::AnswerLogin(Session& s) {
    const LoginScript& script = m_script;
    switch (script.outcome) {
        case Outcome::NeverAnswer:
            // The session stays open with its login done, so whatever the terminal sends next is
            // still cut into frames and recorded.
            return;
        case Outcome::CloseMidLogin:
            CloseLocked(s);
            return;
        case Outcome::Refuse:
            WriteLocked(s, {script.resultByte});
            return;
        case Outcome::Accept:
            break;
    }
    // In room mode the scripted id is ignored. An id is used up even if cutAfter then ends the
    // session before it enters the room.
    const uint32_t memberId = m_bRoom ? m_dwNextMemberId++ : script.memberId;
    meetingwire::Buf reply;
    reply.U8(0);
    // Offsets count from the byte after the result: 4 + 8 puts value12 at 12 and layout at 16, 24
    // + 10 puts mcuPort at 34, and 36 + 4 puts value40 at 40. The name length follows at 42 and
    // the name at 44.
    reply.U32(memberId).Zeros(8).U32(script.value12).Bytes(script.layout, 8).Zeros(10);
    reply.U16(script.mcuPort).Zeros(4).U8(script.value40).U8(0);
    // A scripted length may contradict the real name on purpose of a test. Only the low byte is
    // sent, so 300 goes out as 44.
    reply.U8(static_cast<uint8_t>(script.nameLength >= 0 ? script.nameLength : script.roomName.size()));
    reply.U8(0);
    reply.Str(script.roomName);
    if (script.cutAfter >= 0) {
        // The minimum keeps resize from padding a short answer. A cutAfter of 5 sends the result
        // byte and the four id bytes; a value beyond the end sends everything, and the session
        // closes in both cases.
        reply.b.resize(std::min(reply.b.size(), static_cast<size_t>(script.cutAfter)));
        WriteLocked(s, reply.b);
        CloseLocked(s);
        return;
    }
    WriteLocked(s, reply.b);
    if (m_bRoom) {
        // The id is set after the reply is written, so no room frame can precede it, and before
        // EnterRoomLocked, which finds the newcomer among the members by this id.
        s.memberId = memberId;
        s.memberRecord = MemberFromLogin(s.login, memberId);
        EnterRoomLocked(s);
    }
}

void FakeMeetingServer::SendToLocked(Session& to, uint32_t cmd, uint32_t peer,
                                     const std::vector<uint8_t>& payload) {
    // Noted before the write and whatever its result, so GetSentCount counts frames addressed to
    // the session, not deliveries.
    to.sentCmds.push_back(cmd);
    WriteLocked(to, meetingwire::Frame(cmd, peer, payload));
}

FakeMeetingServer::Session* FakeMeetingServer::FindMemberLocked(uint32_t memberId) {
    for (auto& s : m_sessions) {
        // Sessions outside the room all have id 0, so a search for 0 must not match them.
        if (s->memberId != 0 && s->memberId == memberId) {
            return s.get();
        }
    }
    return nullptr;
}

void FakeMeetingServer::EnterRoomLocked(Session& s) {
    meetingwire::Buf groups;
    groups.U32(1).U32(kGroupId).U32(0).U32(0).U8(4).Zeros(3).Str("room");
    SendToLocked(s, kGroups, 0, groups.b);
    std::vector<Session*> members;
    for (auto& m : m_sessions) {
        if (m->memberId != 0) {
            members.push_back(m.get());
        }
    }
    meetingwire::Buf users;
    users.U32(static_cast<uint32_t>(members.size()));
    for (Session* m : members) {
        // Names are looked up by the user id at record offset 0, not by the member id. Two
        // sessions of one user therefore appear as two entries with the same name.
        const auto named = m_UserNames.find(Read32(m->memberRecord, 0));
        const std::string name =
            named != m_UserNames.end() ? named->second : "user" + std::to_string(Read32(m->memberRecord, 0));
        users.U32(kGroupId).U32(Read32(m->memberRecord, 0)).U32(0).U8(0);
        users.U8(static_cast<uint8_t>(name.size())).U16(0).Str(name);
    }
    SendToLocked(s, kUsers, 0, users.b);
    SendToLocked(s, kAVChannel, 0, meetingwire::AVChannel(0, "mcu-0", 0, 0));
    SendToLocked(s, kAVChannel, 0, meetingwire::AVChannel(1, "mcu-1", 0, 0));
    SendToLocked(s, kState, 0, meetingwire::State(0, 0));
    for (Session* m : members) {
        SendToLocked(s, kMemberJoin, 0, m->memberRecord);
        // With A and B present, an entering C gets three joins, its own included, while A and B
        // get one each.
        if (m != &s) {
            SendToLocked(*m, kMemberJoin, 0, s.memberRecord);
        }
    }
}

void FakeMeetingServer::LeaveRoomLocked(Session& s) {
    const uint32_t id = s.memberId;
    // Cleared before the loop so that the leaver is not told of its own leaving and no later frame
    // is routed to it.
    s.memberId = 0;
    for (auto& m : m_sessions) {
        if (m->memberId != 0) {
            SendToLocked(*m, kMemberLeave, id, {});
        }
    }
}

// Picks the receivers of a member's frame; the first matching branch wins, so their order matters.
// A frame that fits none goes to nobody, but OnReadable still records it.
void FakeMeetingServer::RouteLocked(Session& from, const Frame& f) {
    // A copy, because a start time may be written into it; the recorded frame keeps the bytes as
    // received.
    std::vector<uint8_t> payload = f.payload;
    const auto toAll = [&](bool sender) {
        for (auto& m : m_sessions) {
            if (m->memberId != 0 && (sender || m.get() != &from)) {
                SendToLocked(*m, f.cmd, from.memberId, payload);
            }
        }
    };
    const bool rollCallOrVote = f.cmd == kRegister || f.cmd == kVote;
    const uint8_t op = payload.empty() ? 0 : payload[0];
    // Starts: a roll-call {1, minutes, start}, a vote {running, minutes, start, ...} of 19 or
    // more bytes; stops are 5 bytes {0, start}; answers begin with 2.
    const bool start = (f.cmd == kRegister && op == 1 && payload.size() >= 6) ||
                       (f.cmd == kVote && op != 2 && payload.size() >= 19);
    if (start && Read32(payload, 2) == 0) {
        // Keeps assigned times strictly rising, so two starts within one second stay distinct: at
        // second 1000 the first gets 1000 and the next 1001. Votes and roll-calls share the
        // counter; a start that brings its own time does not move it.
        const uint32_t now = std::max<uint32_t>(static_cast<uint32_t>(time(nullptr)), m_dwLastStart + 1);
        m_dwLastStart = now;
        PutLE32(&payload, 2, now);
    }
    if (start && f.cmd == kRegister) {
        // Stored after the time is filled in, since sign-ins quote the time that members were
        // sent.
        m_RegisterStarters.emplace_back(Read32(payload, 2), from.memberId);
    }
    if (f.cmd == kChannelControl && f.peer == 0 && m_pChannelController != nullptr) {
        // OnControl runs with m_mutex held, so it must not call this server's locking methods.
        // Without a controller the command matches no later branch unless it names a peer.
        for (const std::vector<uint8_t>& answer : m_pChannelController->OnControl(payload)) {
            SendToLocked(from, f.cmd, 0, answer);
        }
    } else if (f.cmd == kPermission) {
        // Tested before the peer, so a permission frame addressed to one member still reaches
        // everyone.
        toAll(true);
    } else if (f.peer != 0) {
        if (Session* to = FindMemberLocked(f.peer)) {
            SendToLocked(*to, f.cmd, from.memberId, payload);
        }
    } else if (f.cmd == kWhiteboardData) {
        toAll(false);
    } else if (rollCallOrVote && op == 2) {
        if (f.cmd == kVote) {
            toAll(false);
        } else if (payload.size() >= 5) {
            for (const auto& [startTime, starter] : m_RegisterStarters) {
                // A sign-in carries the start time at offset 1, right after its op byte, while a
                // start has it at 2. If the starter has left the room, the lookup gives null and
                // nothing is sent.
                Session* to = startTime == Read32(payload, 1) ? FindMemberLocked(starter) : nullptr;
                if (to != nullptr) {
                    SendToLocked(*to, f.cmd, from.memberId, payload);
                }
            }
        }
    } else if (rollCallOrVote || (f.cmd >= 83008 && f.cmd <= 83018) || f.cmd == kWhiteboardState) {
        // The sender is included, which is how a starter learns the time assigned to its roll-call
        // or vote.
        toAll(true);
    }
}

bool FakeMeetingServer::WriteLocked(Session& s, const std::vector<uint8_t>& bytes) {
    return s.fd >= 0 && PeerSendAll(s.fd, bytes);
}

// May be called repeatedly: the room is told once, because leaving clears memberId, and closedTime
// keeps the first moment. The session object stays in the list, so its index, login bytes and
// frames can still be read.
void FakeMeetingServer::CloseLocked(Session& s) {
    if (s.memberId != 0) {
        LeaveRoomLocked(s);
    }
    if (s.fd >= 0) {
        close(s.fd);
        s.fd = -1;
    }
    if (!s.closed) {
        s.closed = true;
        s.closedTime = Clock::now();
    }
    m_cond.notify_all();
}

bool FakeMeetingServer::WaitForLogin(size_t session, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return session < m_sessions.size() && m_sessions[session]->loginDone;
    });
}

std::vector<uint8_t> FakeMeetingServer::GetLoginBytes(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return GetLoginLocked(session);
}

FakeMeetingServer::Clock::time_point FakeMeetingServer::GetPrefixTime(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A default time point stands both for an unknown session and for a prefix that has not
    // arrived.
    return session < m_sessions.size() ? m_sessions[session]->prefixTime : Clock::time_point{};
}

FakeMeetingServer::Clock::time_point FakeMeetingServer::GetClosedTime(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->closedTime : Clock::time_point{};
}

bool FakeMeetingServer::SendFrame(size_t session, uint32_t cmd, uint32_t peer,
                                  const std::vector<uint8_t>& payload) {
    // Goes around SendToLocked, so frames sent by a test are not included in GetSentCount.
    return SendRaw(session, meetingwire::Frame(cmd, peer, payload));
}

bool FakeMeetingServer::SendRaw(size_t session, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() && WriteLocked(*m_sessions[session], bytes);
}

void FakeMeetingServer::CloseSession(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (session < m_sessions.size()) {
        CloseLocked(*m_sessions[session]);
    }
}

bool FakeMeetingServer::IsClosed(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() && m_sessions[session]->closed;
}

std::vector<FakeMeetingServer::Frame> FakeMeetingServer::GetFrames(size_t session, uint32_t cmd) {
    std::vector<Frame> out;
    for (Frame& f : GetFrames(session)) {
        if (f.cmd == cmd) {
            out.push_back(std::move(f));
        }
    }
    return out;
}

// Finds the oldest recorded frame of cmd and leaves it in place, so frames received before the
// call count and a second call returns the same one. On a timeout out is not written.
bool FakeMeetingServer::WaitForFrame(size_t session, uint32_t cmd, int timeoutMs, Frame* out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const Frame* found = nullptr;
    const bool ok = m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        if (session >= m_sessions.size()) {
            return false;
        }
        for (const Frame& f : m_sessions[session]->frames) {
            if (f.cmd == cmd) {
                // Pointing into the list is fine because the lock is held from here until the copy
                // below.
                found = &f;
                return true;
            }
        }
        return false;
    });
    if (ok && out) {
        *out = *found;
    }
    return ok;
}

SilentMeetingHost::~SilentMeetingHost() {
    for (int fd : m_fillers) {
        close(fd);
    }
    if (m_hListen >= 0) {
        close(m_hListen);
    }
}

bool SilentMeetingHost::Start(const char* ip, uint16_t port) {
    m_hListen = PeerListen(ip, port, 0, nullptr);
    // The filler connections must stay open as long as the host, since they are what occupies the
    // accept queue.
    return m_hListen >= 0 && PeerFillAcceptQueue(ip, port, &m_fillers);
}

size_t FakeMeetingServer::GetSentCount(size_t session, uint32_t cmd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (session >= m_sessions.size()) {
        return 0;
    }
    const std::vector<uint32_t>& sent = m_sessions[session]->sentCmds;
    return static_cast<size_t>(std::count(sent.begin(), sent.end(), cmd));
}

void FakeMeetingServer::SetChannelController(FakeAVChannelController* controller) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The pointer is used on the server thread, so the controller must outlive the serving or be
    // replaced by null first.
    m_pChannelController = controller;
}

void FakeMeetingServer::SetUserNames(std::map<uint32_t, std::string> names) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Names are read when a member enters; user lists already sent do not change.
    m_UserNames = std::move(names);
}
