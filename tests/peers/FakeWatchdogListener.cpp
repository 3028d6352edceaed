/*
 * Collects UDP datagrams on a thread of its own and lets tests read them or wait for them. Start
 * binds the socket and launches Loop, which stamps each datagram and appends it under m_mutex;
 * Stop ends that thread before it closes the socket Loop polls.
 */
#include "peers/FakeWatchdogListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FakeWatchdogListener::~FakeWatchdogListener() { Stop(); }

bool FakeWatchdogListener::Start() {
    m_hSocket = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_hSocket < 0) {
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    // The port in a is still 0 for bind; getsockname then overwrites a with the one the system
    // chose.
    if (bind(m_hSocket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(m_hSocket);
        m_hSocket = -1;
        return false;
    }
    m_usPort = ntohs(a.sin_port);
    m_Start = std::chrono::steady_clock::now();
    m_bStop.store(false);
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void FakeWatchdogListener::Stop() {
    m_bStop.store(true);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_hSocket >= 0) {
        close(m_hSocket);
        m_hSocket = -1;
    }
}

void FakeWatchdogListener::Loop() {
    while (!m_bStop.load()) {
        pollfd p{m_hSocket, POLLIN, 0};
        // The 20 ms limit is what lets the loop notice m_bStop, so Stop waits about that long at
        // most for an idle socket.
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        uint8_t buf[64];
        // A datagram over 64 bytes is cut to its first 64; an empty one gives n 0 and is still
        // recorded.
        const ssize_t n = recv(m_hSocket, buf, sizeof(buf), 0);
        if (n < 0) {
            continue;
        }
        Datagram d;
        d.bytes.assign(buf, buf + n);
        d.atMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - m_Start)
                     .count();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_Datagrams.push_back(std::move(d));
        m_cond.notify_all();
    }
}

std::vector<FakeWatchdogListener::Datagram> FakeWatchdogListener::GetDatagrams() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Datagrams;
}

bool FakeWatchdogListener::WaitForCount(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_Datagrams.size() >= n; });
}
