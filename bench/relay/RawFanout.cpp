/*
 * Copies packets from one source to a set of loopback TCP sockets, giving benchmarks a plain
 * reference speed. Listen opens the port, subscribers connect, and Start accepts them and launches
 * the copier thread, which runs CopyQueue or CopyStream. Both hand their bytes to WriteAll and end
 * when it fails. The mutex guards the queue, while the socket list is filled before the thread
 * starts and cleared after it is joined, so it needs no lock.
 */
#include "relay/RawFanout.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

int ConnectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

RawFanout::~RawFanout() { Stop(); }

uint16_t RawFanout::Listen() {
    m_hListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    // The port in sa is zero, so bind picks a free one and getsockname writes it back into sa.
    if (bind(m_hListen, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 ||
        listen(m_hListen, 128) != 0 ||
        getsockname(m_hListen, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        return 0;
    }
    return ntohs(sa.sin_port);
}

bool RawFanout::Start(int n, int publisherFd) {
    for (int i = 0; i < n; ++i) {
        const int fd = accept4(m_hListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        m_Sockets.push_back(fd);
    }
    m_bStop.store(false);
    m_Thread = publisherFd < 0 ? std::thread([this] { CopyQueue(); })
                               : std::thread([this, publisherFd] { CopyStream(publisherFd); });
    return true;
}

void RawFanout::Push(std::shared_ptr<const std::vector<uint8_t>> packet) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.push_back(std::move(packet));
    }
    m_Cond.notify_one();
}

bool RawFanout::WriteAll(const uint8_t* data, size_t n) {
    for (int fd : m_Sockets) {
        size_t done = 0;
        while (done < n) {
            const ssize_t w = send(fd, data + done, n - done, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            // A send may take only part: if 4096 of 10252 bytes go, the next pass sends 6156 from
            // offset 4096.
            done += static_cast<size_t>(w);
        }
        m_Written.fetch_add(n);
    }
    return true;
}

void RawFanout::CopyQueue() {
    for (;;) {
        std::shared_ptr<const std::vector<uint8_t>> p;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Cond.wait(lock, [&] { return m_bStop.load() || !m_Queue.empty(); });
            // The queue is tested, not the flag, so packets left at a stop are still tried until a
            // send fails.
            if (m_Queue.empty()) return;
            p = std::move(m_Queue.front());
            m_Queue.pop_front();
        }
        if (!WriteAll(p->data(), p->size())) return;
    }
}

void RawFanout::CopyStream(int fd) {
    uint8_t buf[65536];
    while (!m_bStop.load()) {
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (!WriteAll(buf, static_cast<size_t>(n))) return;
    }
}

void RawFanout::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Set under the mutex so the change cannot fall between the copier's predicate check and
        // its wait, which would lose the wake-up.
        m_bStop.store(true);
    }
    m_Cond.notify_all();
    // Shutdown ends a send blocked on a full socket, letting the join return; closing waits until
    // the copier no longer uses the descriptors.
    for (int fd : m_Sockets) shutdown(fd, SHUT_RDWR);
    if (m_Thread.joinable()) m_Thread.join();
    for (int fd : m_Sockets) close(fd);
    m_Sockets.clear();
    if (m_hListen >= 0) close(m_hListen);
    m_hListen = -1;
}
