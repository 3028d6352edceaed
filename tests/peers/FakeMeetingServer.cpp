#include "peers/FakeMeetingServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "peers/MeetingWire.h"

namespace {
constexpr size_t kPrefixSize = 4;
constexpr size_t kLoginBlockSize = 264;
constexpr size_t kHeaderSize = 16;

int Listen(const char* ip, uint16_t port, int backlog, uint16_t* outPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    socklen_t len = sizeof(addr);
    if (inet_pton(AF_INET, ip, &addr.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(fd, backlog) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    if (outPort) {
        *outPort = ntohs(addr.sin_port);
    }
    return fd;
}
}  // namespace

FakeMeetingServer::FakeMeetingServer() = default;

FakeMeetingServer::~FakeMeetingServer() { Stop(); }

bool FakeMeetingServer::Start(const char* ip, uint16_t port) {
    m_hListen = Listen(ip, port, 16, &m_usPort);
    in_addr a{};
    inet_pton(AF_INET, ip, &a);
    m_dwIP = ntohl(a.s_addr);
    if (m_hListen < 0 || pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void FakeMeetingServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    Wake();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& s : m_sessions) {
        if (s->fd >= 0) {
            close(s->fd);
            s->fd = -1;
        }
        s->closed = true;
    }
    if (m_hListen >= 0) {
        close(m_hListen);
        m_hListen = -1;
    }
    for (int& fd : m_wakePipe) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}

void FakeMeetingServer::SetLoginScript(const LoginScript& script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = script;
}

void FakeMeetingServer::Wake() {
    if (m_wakePipe[1] >= 0) {
        const char c = 1;
        (void)!write(m_wakePipe[1], &c, 1);
    }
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
            fds.push_back({m_wakePipe[0], POLLIN, 0});
            fds.push_back({m_hListen, POLLIN, 0});
            for (auto& s : m_sessions) {
                if (s->fd >= 0) {
                    fds.push_back({s->fd, POLLIN, 0});
                    owners.push_back(s.get());
                }
            }
        }
        if (poll(fds.data(), fds.size(), 200) <= 0) {
            continue;
        }
        if (fds[0].revents) {
            char buf[64];
            while (read(m_wakePipe[0], buf, sizeof(buf)) > 0) {
            }
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(m_hListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                auto s = std::make_unique<Session>();
                s->fd = fd;
                m_sessions.push_back(std::move(s));
                m_cond.notify_all();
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
    uint8_t buf[65536];
    const ssize_t n = recv(s.fd, buf, sizeof(buf), MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        CloseLocked(s);
        return;
    }
    if (n < 0) {
        return;
    }
    s.rx.insert(s.rx.end(), buf, buf + n);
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
    while (s.rx.size() >= kHeaderSize) {
        const uint32_t len = meetingwire::Get32(&s.rx[12]);
        if (s.rx.size() < kHeaderSize + len) {
            break;
        }
        Frame f;
        f.magic = meetingwire::Get32(&s.rx[0]);
        f.cmd = meetingwire::Get32(&s.rx[4]);
        f.peer = meetingwire::Get32(&s.rx[8]);
        f.payload.assign(s.rx.begin() + kHeaderSize, s.rx.begin() + kHeaderSize + len);
        s.rx.erase(s.rx.begin(), s.rx.begin() + kHeaderSize + len);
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
    WriteLocked(s, reply.b);
}

bool FakeMeetingServer::WriteLocked(Session& s, const std::vector<uint8_t>& bytes) {
    size_t off = 0;
    while (s.fd >= 0 && off < bytes.size()) {
        const ssize_t n = send(s.fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd p{s.fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) {
            return false;
        }
        off += static_cast<size_t>(n);
    }
    return s.fd >= 0;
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

size_t FakeMeetingServer::GetSessionCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions.size();
}

bool FakeMeetingServer::WaitForSessions(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_sessions.size() >= n; });
}

bool FakeMeetingServer::WaitForLogin(size_t session, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return session < m_sessions.size() && m_sessions[session]->loginDone;
    });
}

std::vector<uint8_t> FakeMeetingServer::GetLoginBytes(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->login : std::vector<uint8_t>{};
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

bool FakeMeetingServer::WaitForClosed(size_t session, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return session < m_sessions.size() && m_sessions[session]->closed;
    });
}

bool FakeMeetingServer::IsClosed(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() && m_sessions[session]->closed;
}

std::vector<FakeMeetingServer::Frame> FakeMeetingServer::GetFrames(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->frames : std::vector<Frame>{};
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
    m_hListen = Listen(ip, port, 0, nullptr);
    if (m_hListen < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, ip, &addr.sin_addr);
    // Fill the accept queue until a connect no longer completes: from then on the kernel
    // drops every new connection request to this address.
    for (int i = 0; i < 16; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return false;
        }
        m_fillers.push_back(fd);
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 300) == 0) {
            return true;
        }
    }
    return false;
}
