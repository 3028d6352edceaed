/*
 * Runs one accept thread that sleeps in poll on the listening socket and an eventfd, and passes
 * each accepted descriptor to the event. Start opens the socket before the thread exists, so a
 * failed bind reaches the caller; later Run itself reopens the socket after a failed accept. Stop
 * raises m_bStop first, then wakes the poll, ends the thread and closes the socket. The descriptor
 * is shared under m_mutex.
 */
#include "framework/net/ZRListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Tick.h"

// The thread uses this class's members, so it has to end before they are destroyed; the base
// destructor would run too late for that.
ZRListener::~ZRListener() { ZRListener::Stop(); }

bool ZRListener::Start(uint16_t port, bool ipv6) {
    m_usPort.store(port);
    m_bIPv6 = ipv6;
    if (!Open()) {
        CloseSocket();
        return false;
    }
    // A wake left from an earlier Stop would end the first wait at once.
    m_StopWake.Drain();
    // Must be cleared before the thread starts, since Run leaves at once while the flag is 1.
    m_bStop.store(0);
    if (!ZRThread::Start()) {
        m_bStop.store(1);
        CloseSocket();
        return false;
    }
    return true;
}

void ZRListener::Stop() {
    // The flag goes up before the wake, so a thread woken by it sees the stop instead of polling
    // again.
    m_bStop.store(1);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_hSocket >= 0) {
            // Ends a blocked accept.
            shutdown(m_hSocket, SHUT_RDWR);
        }
    }
    m_StopWake.Wake();
    ZRThread::Stop();
    CloseSocket();
}

bool ZRListener::IsListening() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hSocket >= 0 && m_bStop.load() == 0 && IsRunning();
}

void ZRListener::CloseSocket() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hSocket >= 0) {
        close(m_hSocket);
        m_hSocket = -1;
    }
}

bool ZRListener::Open() {
    CloseSocket();
    const int family = m_bIPv6 ? AF_INET6 : AF_INET;
    // Non-blocking, because a connection can vanish between poll and accept; accept4 then returns
    // EAGAIN instead of blocking where the eventfd cannot wake it.
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_storage ss;
    memset(&ss, 0, sizeof(ss));
    socklen_t len;
    if (m_bIPv6) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(m_usPort.load());
        sa->sin6_addr = in6addr_any;
        len = sizeof(*sa);
    } else {
        auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(m_usPort.load());
        sa->sin_addr.s_addr = htonl(INADDR_ANY);
        len = sizeof(*sa);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, kBacklog) != 0) {
        close(fd);
        return false;
    }
    socklen_t got = sizeof(ss);
    // Reads back the bound port. After Start(0) the system's choice, say 40000, is stored, so a
    // later reopen by Run binds 40000 again.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &got) == 0) {
        char text[66];
        uint16_t port = 0;
        if (GetSockAddrText(reinterpret_cast<sockaddr*>(&ss), text, &port) == 0) {
            m_usPort.store(port);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hSocket = fd;
    return true;
}

bool ZRListener::RetryWait() {
    const DWORD start = GetTickCount();
    while (m_bStop.load() == 0) {
        const DWORD waited = GetTickCount() - start;
        if (waited >= m_dwRetryWaitMs) {
            break;
        }
        // A wait may end early, so the rest is computed anew: with 3000 ms set and 100 ms gone,
        // the next wait gets 2900.
        WaitReadable(-1, static_cast<int>(m_dwRetryWaitMs - waited));
    }
    return m_bStop.load() == 0;
}

bool ZRListener::WaitReadable(int fd, int timeoutMs) {
    const int wake = m_StopWake.Fd();
    if (wake < 0) {
        // No eventfd could be made: look at the stop flag every 100 ms instead.
        timeoutMs = (timeoutMs < 0 || timeoutMs > 100) ? 100 : timeoutMs;
    }
    // poll skips an entry whose descriptor is negative, so neither a missing eventfd nor fd -1
    // needs a case of its own.
    pollfd p[2] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}};
    const int r = poll(p, 2, timeoutMs);
    // The stop wake is left set: every later wait ends at once too, until the next Start.
    return r > 0 && fd >= 0 && (p[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

void ZRListener::Run() {
    while (m_bStop.load() == 0) {
        int fd;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Copied so that the poll runs without the mutex, which Stop needs for its shutdown.
            fd = m_hSocket;
        }
        if (fd < 0) {
            if (Open()) {
                SleepMs(10);
            } else {
                CloseSocket();
                RetryWait();
                SleepMs(10);
            }
            continue;
        }
        const bool readable = WaitReadable(fd, -1);
        // Tested before readable, because the shutdown in Stop can make the listening socket look
        // readable too.
        if (m_bStop.load() != 0) {
            break;
        }
        if (!readable) {
            continue;
        }
        sockaddr_storage peer;
        socklen_t plen = sizeof(peer);  // 128 bytes
        // On Linux the accepted socket does not inherit O_NONBLOCK, so the receiver gets a
        // blocking descriptor.
        const int c = accept4(fd, reinterpret_cast<sockaddr*>(&peer), &plen, SOCK_CLOEXEC);
        if (c < 0) {
            // These errors concern a single connection or a signal; the listening socket is still
            // good and is kept.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN ||
                errno == EWOULDBLOCK) {
                continue;
            }
            // Out of descriptors or another failure: the listening socket is given up (which
            // frees one descriptor) and opened again after the wait.
            CloseSocket();
            RetryWait();
            continue;
        }
        ZRListenerEvent* event = m_pEvent.load();
        if (event != nullptr) {
            char text[66] = {};
            uint16_t port = 0;
            GetSockAddrText(reinterpret_cast<sockaddr*>(&peer), text, &port);
            event->OnAccept(c, text, port);
        } else {
            close(c);
        }
        // No pause after an accept: the poll above already waits while nothing arrives, and a
        // fixed 10 ms here would cap the relay at about 100 new connections a second.
    }
}

// The buffer size is not passed: text must hold 66 bytes. On failure port stays unwritten.
int GetSockAddrText(const sockaddr* addr, char* text, uint16_t* port) {
    if (addr == nullptr || text == nullptr) {
        return -1;
    }
    if (addr->sa_family == AF_INET) {
        const auto* sa = reinterpret_cast<const sockaddr_in*>(addr);
        if (inet_ntop(AF_INET, &sa->sin_addr, text, 66) == nullptr) return -1;
        if (port != nullptr) *port = ntohs(sa->sin_port);
        return 0;
    }
    if (addr->sa_family == AF_INET6) {
        const auto* sa = reinterpret_cast<const sockaddr_in6*>(addr);
        if (inet_ntop(AF_INET6, &sa->sin6_addr, text, 66) == nullptr) return -1;
        if (port != nullptr) *port = ntohs(sa->sin6_port);
        return 0;
    }
    return -1;
}
