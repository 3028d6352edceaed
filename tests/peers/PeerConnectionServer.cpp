/*
 * Runs a listener thread that accepts connections and gives each one a thread for the function its
 * handler returns. The accept thread is the sole appender to m_connections, and m_mutex guards the
 * list against CloseConnection and Stop. Stop ends accepting first, then shuts sockets down, joins
 * the serve threads and closes the descriptors last.
 */
#include "peers/PeerConnectionServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

PeerConnectionServer::~PeerConnectionServer() { Stop(); }

bool PeerConnectionServer::Start(const char* ip, uint16_t port, int backlog, AcceptFn onAccept) {
    m_onAccept = std::move(onAccept);
    m_bStop.store(false);
    m_bStarted = m_peer.Start(ip, port, [this] { AcceptLoop(); }, backlog);
    return m_bStarted;
}

void PeerConnectionServer::AcceptLoop() {
    while (!m_bStop.load()) {
        pollfd p[2] = {{m_peer.ListenFd(), POLLIN, 0}, {m_peer.WakeFd(), POLLIN, 0}};
        // The wake pipe is never drained: it stays readable for the serve functions.
        if (poll(p, 2, -1) <= 0 || p[1].revents != 0 || (p[0].revents & POLLIN) == 0) {
            // A wake-up or poll error goes back to the loop condition, where m_bStop decides
            // whether to end.
            continue;
        }
        const int fd = m_peer.Accept();
        if (fd < 0) {
            continue;
        }
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        size_t index;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            index = m_connections.size();
            // Recorded before the handler runs, so CloseConnection already finds the descriptor
            // from there.
            m_connections.push_back(Connection{fd, {}});
        }
        std::function<void()> serve = m_onAccept(fd);
        if (serve) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections[index].thread = std::thread(std::move(serve));
        }
    }
}

void PeerConnectionServer::Stop() {
    if (!m_bStarted) {
        m_peer.Close();
        return;
    }
    m_bStarted = false;
    // Set before Join, since the accept loop ends only once it sees this flag.
    m_bStop.store(true);
    m_peer.Join();
    // The accept thread has ended: no connection is added any more.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Connection& c : m_connections) {
            if (c.fd >= 0) {
                shutdown(c.fd, SHUT_RDWR);
            }
            threads.push_back(std::move(c.thread));
        }
    }
    // Joined without m_mutex: a serve function may be waiting for it in CloseConnection.
    for (std::thread& t : threads) {
        if (t.joinable()) {
            t.join();
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Connection& c : m_connections) {
        if (c.fd >= 0) {
            close(c.fd);
        }
    }
    m_connections.clear();
    m_peer.Close();
}

void PeerConnectionServer::CloseConnection(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Connection& c : m_connections) {
        if (c.fd == fd && fd >= 0) {
            close(c.fd);
            // The entry stays for its thread to be joined; -1 keeps Stop off a reused number.
            c.fd = -1;
            return;
        }
    }
}
