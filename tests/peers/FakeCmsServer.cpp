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
constexpr size_t kHeaderSize = 16;
constexpr uint32_t kCmdLoginOk = 80005;
constexpr uint32_t kCmdLoginFailed = 80006;

int ListenLoopback(int backlog, uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

template <typename Pred>
bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cond, int timeoutMs,
               Pred pred) {
    return cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}
}  // namespace

FakeCmsServer::FakeCmsServer() = default;

FakeCmsServer::~FakeCmsServer() { Stop(); }

bool FakeCmsServer::Start() {
    m_hListen = ListenLoopback(16, &m_usPort);
    if (m_hListen < 0 || pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void FakeCmsServer::Stop() {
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

void FakeCmsServer::Wake() {
    if (m_wakePipe[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = write(m_wakePipe[1], &c, 1);
    }
}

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

void FakeCmsServer::AddFrameAfterLogin(const std::string& account, uint32_t cmd, uint32_t peer,
                                       std::vector<uint8_t> payload) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[account].after.push_back(cmswire::Frame(cmd, peer, payload));
}

void FakeCmsServer::SetForwarding(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bForward = on;
}

void FakeCmsServer::SetSilent(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSilent = on;
}

size_t FakeCmsServer::GetSessionCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions.size();
}

bool FakeCmsServer::WaitForSessions(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitUntil(lock, m_cond, timeoutMs, [&] { return m_sessions.size() >= n; });
}

bool FakeCmsServer::WaitForLoginPacket(size_t session, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitUntil(lock, m_cond, timeoutMs, [&] {
        return session < m_sessions.size() && m_sessions[session]->loginDone;
    });
}

std::vector<uint8_t> FakeCmsServer::GetLoginPacket(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->login : std::vector<uint8_t>();
}

bool FakeCmsServer::SendFrame(size_t session, uint32_t cmd, uint32_t peer,
                              const std::vector<uint8_t>& payload) {
    return SendRaw(session, cmswire::Frame(cmd, peer, payload));
}

bool FakeCmsServer::SendRaw(size_t session, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (session >= m_sessions.size() || m_bSilent) {
        return false;
    }
    return WriteLocked(*m_sessions[session], bytes);
}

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
    Wake();
}

bool FakeCmsServer::WaitForClosed(size_t session, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitUntil(lock, m_cond, timeoutMs, [&] {
        return session < m_sessions.size() && m_sessions[session]->closed;
    });
}

std::vector<FakeCmsServer::Frame> FakeCmsServer::GetFrames(size_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->frames : std::vector<Frame>();
}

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
    size_t sent = 0;
    while (s.fd >= 0 && !s.closed && sent < bytes.size()) {
        const ssize_t n = send(s.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return sent == bytes.size();
}

void FakeCmsServer::CloseLocked(Session& s) {
    if (s.fd >= 0) {
        close(s.fd);
        s.fd = -1;
    }
    s.closed = true;
    m_cond.notify_all();
}

void FakeCmsServer::Loop() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<size_t> owners;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop) {
                return;
            }
            fds.push_back({m_hListen, POLLIN, 0});
            fds.push_back({m_wakePipe[0], POLLIN, 0});
            for (size_t i = 0; i < m_sessions.size(); ++i) {
                Session& s = *m_sessions[i];
                if (s.closed && s.fd >= 0) {
                    CloseLocked(s);
                }
                if (s.fd >= 0) {
                    fds.push_back({s.fd, POLLIN, 0});
                    owners.push_back(i);
                }
            }
        }
        if (poll(fds.data(), fds.size(), 100) <= 0) {
            continue;
        }
        if (fds[1].revents) {
            char drain[64];
            while (read(m_wakePipe[0], drain, sizeof(drain)) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            const int fd = accept4(m_hListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto s = std::make_unique<Session>();
                s->fd = fd;
                m_sessions.push_back(std::move(s));
                m_cond.notify_all();
            }
        }
        for (size_t k = 2; k < fds.size(); ++k) {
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
    s.loginDone = true;
    // Account: offset 12, 20 bytes, up to its terminator.
    const char* account = reinterpret_cast<const char*>(s.login.data() + 12);
    const std::string name(account, strnlen(account, 20));
    auto it = m_scripts.find(name);
    if (it == m_scripts.end() || m_bSilent) {
        return;
    }
    const Script& script = it->second;
    if (script.refuse) {
        WriteLocked(s, cmswire::Frame(kCmdLoginFailed, 0, {script.reason}));
        return;
    }
    s.terminalId = script.terminalId;
    WriteLocked(s, cmswire::Frame(kCmdLoginOk, 0, script.reply));
    for (const auto& frame : script.after) {
        WriteLocked(s, frame);
    }
}

void FakeCmsServer::HandleFrames(size_t index) {
    Session& s = *m_sessions[index];
    size_t pos = 0;
    while (s.rx.size() - pos >= kHeaderSize) {
        const uint8_t* h = s.rx.data() + pos;
        Frame f;
        f.magic = cmswire::Get32(h);
        f.cmd = cmswire::Get32(h + 4);
        f.peer = cmswire::Get32(h + 8);
        const uint32_t len = cmswire::Get32(h + 12);
        if (s.rx.size() - pos - kHeaderSize < len) {
            break;
        }
        f.payload.assign(h + kHeaderSize, h + kHeaderSize + len);
        pos += kHeaderSize + len;
        if (m_bForward && !m_bSilent && f.peer != 0) {
            for (auto& other : m_sessions) {
                if (other.get() != &s && other->loginDone && other->terminalId == f.peer &&
                    other->terminalId != 0) {
                    WriteLocked(*other, cmswire::Frame(f.cmd, s.terminalId, f.payload));
                }
            }
        }
        s.frames.push_back(std::move(f));
    }
    s.rx.erase(s.rx.begin(), s.rx.begin() + pos);
}

SilentTcpHost::~SilentTcpHost() {
    for (int fd : m_fillers) {
        close(fd);
    }
    if (m_hListen >= 0) {
        close(m_hListen);
    }
}

bool SilentTcpHost::Start() {
    m_hListen = ListenLoopback(0, &m_usPort);
    if (m_hListen < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(m_usPort);
    // Fill the accept queue until a connect no longer completes: from then on the kernel
    // drops every new connection request to this port.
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
