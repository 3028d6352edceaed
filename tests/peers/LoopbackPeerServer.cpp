/*
 * Gives the fake servers their socket plumbing. PeerServerThread owns a listener, a wake pipe and
 * a thread; its owner calls Start, then Join once the loop's stop flag is set, then Close. The
 * free functions open or fill a listener and move bytes: PeerRecvAppend gathers them in a buffer
 * and PeerTakeFrame cuts whole frames from it.
 */
#include "peers/LoopbackPeerServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "peers/CmsWire.h"

namespace {
constexpr size_t kHeaderSize = 16;
}  // namespace

int PeerListen(const char* ip, uint16_t port, int backlog, uint16_t* outPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int one = 1;
    // Lets a fixed port be bound again while old connections on it linger in TIME_WAIT.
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

bool PeerFillAcceptQueue(const char* ip, uint16_t port, std::vector<int>* fillers) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, ip, &addr.sin_addr);
    // From the first connect that no longer completes, the kernel drops every new
    // connection request to this address.
    for (int i = 0; i < 16; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return false;
        }
        fillers->push_back(fd);
        // The result is ignored: a non-blocking connect normally reports EINPROGRESS, and the poll
        // below decides. No outcome within 300 ms means the queue is full.
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 300) == 0) {
            return true;
        }
    }
    return false;
}

int PeerRecvAppend(int fd, std::vector<uint8_t>* rx) {
    uint8_t buf[65536];
    const ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        return -1;
    }
    if (n < 0) {
        return 0;
    }
    rx->insert(rx->end(), buf, buf + n);
    return 1;
}

bool PeerSendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) {
            return false;
        }
        off += static_cast<size_t>(n);
    }
    return true;
}

bool PeerTakeFrame(const std::vector<uint8_t>& rx, size_t* pos, PeerFrame* out) {
    // *pos must not exceed rx.size(), or the unsigned subtraction wraps.
    if (rx.size() - *pos < kHeaderSize) {
        return false;
    }
    const uint8_t* h = rx.data() + *pos;
    const uint32_t len = cmswire::Get32(h + 12);
    // Subtracting keeps a huge len from overflowing a sum. With pos 0, len 5 and 21 bytes held, 5
    // are left after the header and pos moves to 21; with 20 held, pos and out stay untouched.
    if (rx.size() - *pos - kHeaderSize < len) {
        return false;
    }
    out->magic = cmswire::Get32(h);
    out->cmd = cmswire::Get32(h + 4);
    out->peer = cmswire::Get32(h + 8);
    out->payload.assign(h + kHeaderSize, h + kHeaderSize + len);
    *pos += kHeaderSize + len;
    return true;
}

PeerServerThread::~PeerServerThread() { Close(); }

bool PeerServerThread::Start(const char* ip, uint16_t port, std::function<void()> loop,
                             int backlog) {
    m_hListen = PeerListen(ip, port, backlog, &m_usPort);
    if (m_hListen < 0 || pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    // Started last, because the loop uses the listener and the pipe.
    m_thread = std::thread(std::move(loop));
    return true;
}

void PeerServerThread::Join() {
    Wake();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void PeerServerThread::Close() {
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

void PeerServerThread::Wake() {
    if (m_wakePipe[1] >= 0) {
        const char c = 1;
        // A full pipe makes this write fail, which does not matter: the pipe is then already
        // readable, so the poll returns anyway.
        [[maybe_unused]] ssize_t n = write(m_wakePipe[1], &c, 1);
    }
}

void PeerServerThread::DrainWake() {
    char drain[64];
    // The read end is non-blocking, so an empty pipe ends the loop with -1. Bytes left behind
    // would make the next poll return at once.
    while (read(m_wakePipe[0], drain, sizeof(drain)) > 0) {
    }
}

// The listener itself blocks, so call this once poll reports it readable.
int PeerServerThread::Accept() { return accept4(m_hListen, nullptr, nullptr, SOCK_CLOEXEC); }
