/*
 * Wraps one TCP descriptor so that one thread can block on it while another closes it. Blocking
 * calls take the descriptor with Acquire, which counts a user, work without the mutex and end with
 * Release. Close shuts the descriptor down to wake them but leaves the actual close to the last
 * user, so the number cannot be reused under a running call. Connect publishes its descriptor
 * early to fit the same scheme, with m_bAbort telling it to give up. The receive and send loops
 * repeat short steps until the length, a failure or a deadline.
 */
#include "framework/net/ZRTcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Tick.h"

namespace {

// poll() on one descriptor, retried after a signal with the time that is left.
int PollOne(int fd, short events, int ms) {
    // Gives 0 on timeout, -1 on failure, otherwise the ready events, which may include POLLERR or
    // POLLHUP though nobody asked for them.
    pollfd p;
    p.fd = fd;
    p.events = events;
    const DWORD start = GetTickCount();
    for (;;) {
        p.revents = 0;
        const int r = poll(&p, 1, ms);
        if (r >= 0) {
            return r == 0 ? 0 : (p.revents != 0 ? p.revents : 0);
        }
        if (errno != EINTR) {
            return -1;
        }
        // With 1000 ms asked and 300 spent before the signal, 700 remain. Zero and negative values
        // (no limit) stay as they are.
        if (ms > 0) {
            const DWORD spent = TickElapsed(start, GetTickCount());
            ms = spent >= static_cast<DWORD>(ms) ? 0 : ms - static_cast<int>(spent);
        }
    }
}

ssize_t RecvRetry(int fd, void* buf, size_t len, int flags) {
    ssize_t r;
    do {
        r = recv(fd, buf, len, flags);
    } while (r < 0 && errno == EINTR);
    return r;
}

ssize_t SendRetry(int fd, const void* buf, size_t len) {
    ssize_t r;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
        // would end the process by default.
        r = send(fd, buf, len, MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    return r;
}

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

void SetFdNonBlocking(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
    }
}

}  // namespace

ZRTcpSocket::~ZRTcpSocket() { Close(); }

// A result of 0 or more must be paired with exactly one Release, and -1 with none. Count and
// descriptor change under one lock, so Close either sees this user or has already taken the
// descriptor away.
int ZRTcpSocket::Acquire() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hSocket < 0) {
        return -1;
    }
    ++m_nUsers;
    return m_hSocket;
}

void ZRTcpSocket::Release() {
    std::vector<int> toClose;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The count covers the whole object, not one descriptor: deferred ones are closed when no
        // call is left at all. If Close defers 7 during a Recv, the Release of that Recv takes the
        // count from 1 to 0 and closes 7. The swap lets close run outside the lock.
        if (--m_nUsers == 0) {
            toClose.swap(m_deferredClose);
        }
    }
    for (int fd : toClose) {
        close(fd);
    }
}

void ZRTcpSocket::Close() {
    // Raised before the lock is taken: Connect tests the flag under the same lock before it
    // publishes a descriptor, so either Connect sees the flag or Close finds the descriptor.
    m_bAbort.store(1);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hSocket < 0) {
        return;
    }
    const int fd = m_hSocket;
    m_hSocket = -1;
    // Wakes a poll, recv, send or connect blocked on it in another thread.
    shutdown(fd, SHUT_RDWR);
    if (m_nUsers == 0) {
        close(fd);
    } else {
        m_deferredClose.push_back(fd);
    }
}

// Unlike Close, this leaves m_bAbort alone, so Connect can drop one failed attempt and go on to
// the next address. It acts only while the object still holds this handle, which prevents a second
// close after Close has taken it.
void ZRTcpSocket::DropHandle(int handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hSocket == handle) {
        m_hSocket = -1;
        if (m_nUsers == 0) {
            close(handle);
        } else {
            shutdown(handle, SHUT_RDWR);
            m_deferredClose.push_back(handle);
        }
    }
}

int ZRTcpSocket::GetHandle() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hSocket;
}

// The object owns the handle from here on and closes it.
void ZRTcpSocket::Attach(int handle) {
    Close();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hSocket = handle;
}

// Hands the descriptor to the caller without shutdown or close; -1 when there is none. Calls
// already running on it are neither woken nor waited for.
int ZRTcpSocket::Detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int fd = m_hSocket;
    m_hSocket = -1;
    return fd;
}

bool ZRTcpSocket::Connect(const char* host, uint16_t port, uint32_t timeoutSec) {
    // Only a Close from here on cancels the attempt; an earlier one is forgotten.
    m_bAbort.store(0);
    // Callers close an earlier socket first; one that did not must not leak it.
    const int earlier = GetHandle();
    if (earlier >= 0) {
        DropHandle(earlier);
    }
    if (host == nullptr || host[0] == '\0') {
        return false;
    }
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) {
        return false;
    }
    // The limit counts for each address anew and leaves out the name lookup: two silent addresses
    // at 5 s can take 10 s. With 0, an attempt that does not finish at once fails.
    const int64_t limitMs = static_cast<int64_t>(timeoutSec) * 1000;
    bool connected = false;
    for (addrinfo* ai = list; ai != nullptr && !connected; ai = ai->ai_next) {
        if (m_bAbort.load() != 0) {
            break;
        }
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            continue;
        }
        {
            // Published so that Close from another thread can stop the attempt.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bAbort.load() != 0) {
                close(fd);
                break;
            }
            m_hSocket = fd;
            // Counts this attempt as a user, as Acquire would, so a concurrent Close defers
            // closing the descriptor used below.
            ++m_nUsers;
        }
        // Non-blocking for the attempt only, so that connect returns at once and the wait below
        // can apply the limit.
        SetFdNonBlocking(fd, true);
        if (ai->ai_family == AF_INET) {
            // The lookup was given no service name, so the port has to be filled into each result
            // here.
            reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_port = htons(port);
        } else if (ai->ai_family == AF_INET6) {
            reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_port = htons(port);
        }
        int r = connect(fd, ai->ai_addr, ai->ai_addrlen);
        bool ok = r == 0;
        // After EINTR the connection goes on in the background, so it is waited for just like
        // EINPROGRESS rather than started again.
        if (!ok && (errno == EINPROGRESS || errno == EINTR)) {
            // Waits in short slices so that the abort flag is seen even if the wake-up of
            // the shutdown were missed.
            const DWORD start = GetTickCount();
            for (;;) {
                const int64_t left = limitMs - TickElapsed(start, GetTickCount());
                if (left <= 0 || m_bAbort.load() != 0) {
                    break;
                }
                // With 250 ms left the slices are 100, 100 and 50 ms.
                const int ev = PollOne(fd, POLLOUT, static_cast<int>(left < 100 ? left : 100));
                if (ev < 0) {
                    break;
                }
                if (ev != 0) {
                    // Writable is not connected on Linux: a refused connect is writable too.
                    int err = 0;
                    socklen_t elen = sizeof(err);
                    ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) == 0 && err == 0 &&
                         (ev & (POLLERR | POLLHUP)) == 0;
                    break;
                }
            }
        }
        SetFdNonBlocking(fd, false);
        // Comes before DropHandle so that, with no other user, a failed descriptor is closed there
        // at once. If Close ran meanwhile, this call closes the deferred one.
        Release();
        if (ok && m_bAbort.load() == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Still held unless Close ran meanwhile.
            connected = m_hSocket == fd;
        }
        if (!connected) {
            DropHandle(fd);
        }
    }
    freeaddrinfo(list);
    return connected;
}

// Returns the ready events or 0 on timeout; -1 stands for a missing descriptor as well as a failed
// poll.
int ZRTcpSocket::WaitFor(short events, int ms) {
    const int fd = Acquire();
    if (fd < 0) {
        return -1;
    }
    const int r = PollOne(fd, events, ms);
    Release();
    return r;
}

// Returns the bytes read, 0 when nothing came in time, -1 without a descriptor, -2 on an error and
// -3 when the peer has ended the stream.
int32_t ZRTcpSocket::RecvWaitUs(void* buf, int32_t len, uint32_t us) {
    const int fd = Acquire();
    if (fd < 0) {
        return -1;
    }
    int32_t result = 0;
    timespec ts;
    ts.tv_sec = us / 1000000;
    // 2500000 us becomes 2 s and 500000000 ns; ppoll is used because poll only counts whole
    // milliseconds.
    ts.tv_nsec = static_cast<long>(us % 1000000) * 1000;
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        p.revents = 0;
        r = ppoll(&p, 1, &ts, nullptr);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        result = -2;
    } else if (r > 0 && len > 0) {
        // The socket may be blocking and another reader may have taken the bytes since the poll;
        // MSG_DONTWAIT then gives 0 instead of a hang.
        const ssize_t n = RecvRetry(fd, buf, static_cast<size_t>(len), MSG_DONTWAIT);
        if (n > 0) {
            result = static_cast<int32_t>(n);
        } else if (n == 0) {
            result = -3;
        } else {
            result = WouldBlock(errno) ? 0 : -2;
        }
    }
    Release();
    return result;
}

// One blocking read. 0 means the end of the stream or a length below 1; -1 means no descriptor or
// an error.
int32_t ZRTcpSocket::Recv(void* buf, int32_t len) {
    const int fd = Acquire();
    if (fd < 0) {
        return -1;
    }
    const ssize_t n = len > 0 ? RecvRetry(fd, buf, static_cast<size_t>(len), 0) : 0;
    Release();
    return static_cast<int32_t>(n);
}

int32_t ZRTcpSocket::RecvWait(void* buf, int32_t len, uint32_t seconds) {
    // The product is formed in 64 bits and capped, since the wait takes 32-bit microseconds: 5000
    // s becomes about 4294 s.
    const uint64_t us = static_cast<uint64_t>(seconds) * 1000000u;
    const int32_t r = RecvWaitUs(buf, len, us > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(us));
    // Folds error and end of stream into -1, so 0 is left for a wait in which nothing came.
    return (r == -3 || r == -2) ? -1 : r;
}

// Returns len once the buffer is full and a smaller count only at the deadline. A failure or end
// of stream gives 0 even if part of the data is already in buf. The descriptor is acquired anew
// for each slice, so a Close is noticed between slices.
uint32_t ZRTcpSocket::RecvLoop(void* buf, int32_t len, uint32_t sliceMs, uint32_t deadlineMs) {
    if (len < 1 || buf == nullptr) {
        return 0;
    }
    uint8_t* p = static_cast<uint8_t*>(buf);
    uint32_t got = 0;
    const DWORD start = GetTickCount();
    while (got < static_cast<uint32_t>(len)) {
        const int fd = Acquire();
        if (fd < 0) {
            return 0;
        }
        const int ev = PollOne(fd, POLLIN, static_cast<int>(sliceMs));
        bool fail = ev < 0;
        if (ev > 0) {
            const ssize_t n = RecvRetry(fd, p + got, static_cast<size_t>(len) - got, MSG_DONTWAIT);
            if (n > 0) {
                got += static_cast<uint32_t>(n);
            } else if (n == 0 || !WouldBlock(errno)) {
                fail = true;
            }
        }
        Release();
        if (fail) {
            return 0;
        }
        // Checked only after a slice, so an idle wait can overrun: a 2500 ms deadline with 1000 ms
        // slices ends after about 3000 ms.
        if (deadlineMs != 0 && got < static_cast<uint32_t>(len) &&
            TickElapsed(start, GetTickCount()) >= deadlineMs) {
            return got;
        }
    }
    return got;
}

uint32_t ZRTcpSocket::RecvAllPoll(void* buf, int32_t len) { return RecvLoop(buf, len, 1, 0); }

uint32_t ZRTcpSocket::RecvAll(void* buf, int32_t len) { return RecvLoop(buf, len, 1000, 0); }

uint32_t ZRTcpSocket::RecvAllTimeout(void* buf, int32_t len, uint32_t seconds) {
    return RecvAllDeadlineMs(buf, len, seconds * 1000u, 1000);
}

uint32_t ZRTcpSocket::RecvAllDeadlineMs(void* buf, int32_t len, uint32_t deadlineMs,
                                        uint32_t sliceMs) {
    // A deadline of 0 would mean "none" to the loop; it means "at once" here.
    return RecvLoop(buf, len, sliceMs, deadlineMs == 0 ? 1 : deadlineMs);
}

// A single send, which may take fewer bytes than asked; callers compare the result with len, as
// Socks5Connect does.
int32_t ZRTcpSocket::Send(const void* buf, int32_t len) {
    const int fd = Acquire();
    if (fd < 0) {
        return -1;
    }
    const ssize_t n = len > 0 ? SendRetry(fd, buf, static_cast<size_t>(len)) : 0;
    Release();
    return static_cast<int32_t>(n);
}

// Returns len when all is sent. After a failure it gives the bytes sent so far, or 0 if the object
// no longer holds this descriptor. There is no overall time limit: a poll slice that times out
// just starts the next round.
uint32_t ZRTcpSocket::SendLoop(const void* buf, int32_t len, int sliceMs) {
    if (len < 1 || buf == nullptr) {
        return 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    uint32_t sent = 0;
    while (sent < static_cast<uint32_t>(len)) {
        const int fd = Acquire();
        if (fd < 0) {
            return 0;
        }
        bool fail = false;
        bool closed = false;
        // Blocking sends (sliceMs < 0) still wait here when the socket is non-blocking.
        const int ev = sliceMs >= 0 ? PollOne(fd, POLLOUT, sliceMs) : POLLOUT;
        if (ev < 0) {
            fail = true;
        } else if (ev > 0) {
            const ssize_t n = SendRetry(fd, p + sent, static_cast<size_t>(len) - sent);
            if (n > 0) {
                sent += static_cast<uint32_t>(n);
            } else if (n < 0 && WouldBlock(errno)) {
                // The send buffer is full: waits up to 1 s for room and ignores the result, as the
                // next round tries again anyway.
                PollOne(fd, POLLOUT, 1000);
            } else {
                fail = true;
            }
        }
        Release();
        if (fail) {
            // Locked only after Release, which takes the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(m_mutex);
            closed = m_hSocket != fd;
        }
        if (fail) {
            return closed ? 0 : sent;
        }
    }
    return sent;
}

uint32_t ZRTcpSocket::SendAllPoll(const void* buf, int32_t len) { return SendLoop(buf, len, 1); }

uint32_t ZRTcpSocket::SendAll(const void* buf, int32_t len) { return SendLoop(buf, len, -1); }

// Acts on the current descriptor only and does nothing without one, so it has to be called again
// after each Connect.
void ZRTcpSocket::SetNonBlocking(bool on) {
    const int fd = Acquire();
    if (fd >= 0) {
        SetFdNonBlocking(fd, on);
        Release();
    }
}

void ZRTcpSocket::SetNoDelay(bool on) {
    const int fd = Acquire();
    if (fd >= 0) {
        const int value = on ? 1 : 0;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value));
        Release();
    }
}

// Runs the call only while the object still holds the given handle. A caller that remembers an
// older descriptor gets -1 with EBADF instead of reaching a newer connection.
template <typename Call>
long ZRTcpSocket::CallOn(int handle, Call call) {
    const int fd = Acquire();
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    ssize_t n = -1;
    int err = EBADF;
    if (fd == handle) {
        do {
            n = call(fd);
        } while (n < 0 && errno == EINTR);
        // Saved because Release may close descriptors and overwrite errno, which the caller reads
        // after -1.
        err = errno;
    }
    Release();
    errno = err;
    return static_cast<long>(n);
}

long ZRTcpSocket::RecvMsgOn(int handle, msghdr* msg, int flags) {
    return CallOn(handle, [&](int fd) { return recvmsg(fd, msg, flags); });
}

long ZRTcpSocket::SendMsgOn(int handle, const msghdr* msg, int flags) {
    return CallOn(handle, [&](int fd) { return sendmsg(fd, msg, flags | MSG_NOSIGNAL); });
}

bool ResolveHostIP(const char* host, char* out) {
    if (host == nullptr || out == nullptr || host[0] == '\0') {
        return false;
    }
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) {
        return false;
    }
    const auto* sa = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    char text[INET_ADDRSTRLEN];
    const bool ok = inet_ntop(AF_INET, &sa->sin_addr, text, sizeof(text)) != nullptr;
    freeaddrinfo(list);
    if (ok) {
        memcpy(out, text, 16);
    }
    return ok;
}

// Tries the host-order addresses one after another, each on the socket of the same index, so the
// wait can reach count times timeoutSec. More than 10 addresses are refused before outIndex is
// touched. Since outIndex is also 0 when every attempt fails, only the return value tells success.
int ConnectFirstReachable(ZRTcpSocket* sockets, const uint32_t* addresses, int count,
                          uint16_t port, void* /*unused*/, int* outIndex, uint32_t timeoutSec) {
    if (count > 10) {
        return -1;
    }
    if (outIndex != nullptr) {
        *outIndex = 0;
    }
    if (count < 1 || sockets == nullptr || addresses == nullptr) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        sockets[i].Close();
        if (addresses[i] == 0) {
            continue;
        }
        in_addr a;
        a.s_addr = htonl(addresses[i]);
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &a, text, sizeof(text)) == nullptr) {
            continue;
        }
        if (sockets[i].Connect(text, port, timeoutSec)) {
            if (outIndex != nullptr) {
                *outIndex = i;
            }
            // Detached, so the descriptor belongs to the caller and sockets[i] will not close it.
            return sockets[i].Detach();
        }
        sockets[i].Close();
    }
    return -1;
}
