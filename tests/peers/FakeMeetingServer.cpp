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

#include "peers/MeetingWire.h"

namespace {
constexpr size_t kPrefixSize = 4;
constexpr size_t kLoginBlockSize = 264;
}  // namespace

FakeMeetingServer::FakeMeetingServer() = default;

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
                AddSessionLocked(fd);
            }
        }
        for (size_t i = 0; i < owners.size(); ++i) {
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
        const size_t take = std::min(s.rx.size(), kPrefixSize + kLoginBlockSize - before);
        s.login.insert(s.login.end(), s.rx.begin(), s.rx.begin() + take);
        s.rx.erase(s.rx.begin(), s.rx.begin() + take);
        if (before < kPrefixSize && s.login.size() >= kPrefixSize) {
            s.prefixTime = Clock::now();
        }
        if (s.login.size() == kPrefixSize + kLoginBlockSize) {
            s.loginDone = true;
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
        if (!PeerTakeFrame(s.rx, &pos, &f)) {
            break;
        }
        s.rx.erase(s.rx.begin(), s.rx.begin() + pos);
        s.frames.push_back(std::move(f));
        m_cond.notify_all();
    }
}

void FakeMeetingServer::AnswerLogin(Session& s) {
    const LoginScript& script = m_script;
    switch (script.outcome) {
        case Outcome::NeverAnswer:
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
    meetingwire::Buf reply;
    reply.U8(0);
    reply.U32(script.memberId).Zeros(8).U32(script.value12).Bytes(script.layout, 8).Zeros(10);
    reply.U16(script.mcuPort).Zeros(4).U8(script.value40).U8(0);
    reply.U8(static_cast<uint8_t>(script.nameLength >= 0 ? script.nameLength : script.roomName.size()));
    reply.U8(0);
    reply.Str(script.roomName);
    if (script.cutAfter >= 0) {
        reply.b.resize(std::min(reply.b.size(), static_cast<size_t>(script.cutAfter)));
        WriteLocked(s, reply.b);
        CloseLocked(s);
        return;
    }
    WriteLocked(s, reply.b);
}

bool FakeMeetingServer::WriteLocked(Session& s, const std::vector<uint8_t>& bytes) {
    return s.fd >= 0 && PeerSendAll(s.fd, bytes);
}

void FakeMeetingServer::CloseLocked(Session& s) {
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
    return session < m_sessions.size() ? m_sessions[session]->prefixTime : Clock::time_point{};
}

FakeMeetingServer::Clock::time_point FakeMeetingServer::GetClosedTime(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->closedTime : Clock::time_point{};
}

bool FakeMeetingServer::SendFrame(size_t session, uint32_t cmd, uint32_t peer,
                                  const std::vector<uint8_t>& payload) {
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

bool FakeMeetingServer::WaitForFrame(size_t session, uint32_t cmd, int timeoutMs, Frame* out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const Frame* found = nullptr;
    const bool ok = m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        if (session >= m_sessions.size()) {
            return false;
        }
        for (const Frame& f : m_sessions[session]->frames) {
            if (f.cmd == cmd) {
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
    return m_hListen >= 0 && PeerFillAcceptQueue(ip, port, &m_fillers);
}
