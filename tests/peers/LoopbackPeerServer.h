#pragma once
// What the fake servers share: a listener on a 127.0.0.x address, a wake pipe, the server
// thread that polls them, the list of accepted sessions with their received bytes and
// frames, and the socket helpers around them. Each fake keeps its own login handling and
// its own byte writers.
//
// Threads: the derived server's loop runs on the server thread; every public method may be
// called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

// One frame as received: the 16-byte header {magic, cmd, peer, len} and the payload.
struct PeerFrame {
    uint32_t magic = 0;
    uint32_t cmd = 0;
    uint32_t peer = 0;
    std::vector<uint8_t> payload;
};

// Listens on ip:port (port 0: the system chooses); the descriptor, or -1. outPort may be null.
int PeerListen(const char* ip, uint16_t port, int backlog, uint16_t* outPort);
// Fills the accept queue of a listener with backlog 0 on ip:port until a connect no longer
// completes, keeping the connecting descriptors in fillers; whether it got there.
bool PeerFillAcceptQueue(const char* ip, uint16_t port, std::vector<int>* fillers);
// Appends what the socket holds now to rx: 1 bytes read, 0 nothing yet, -1 closed or failed.
int PeerRecvAppend(int fd, std::vector<uint8_t>* rx);
// Writes all of bytes on a blocking socket; false when the socket failed.
bool PeerSendAll(int fd, const std::vector<uint8_t>& bytes);
// Decodes the whole frame at rx[pos] into out and moves pos past it; false when the frame
// is not complete yet.
bool PeerTakeFrame(const std::vector<uint8_t>& rx, size_t* pos, PeerFrame* out);

// The listener, the wake pipe and the thread of one server.
class PeerServerThread {
public:
    PeerServerThread() = default;
    // The owner joins the thread first (Join).
    ~PeerServerThread();
    PeerServerThread(const PeerServerThread&) = delete;
    PeerServerThread& operator=(const PeerServerThread&) = delete;

    // Listens on ip:port, opens the wake pipe and runs loop on the server thread.
    bool Start(const char* ip, uint16_t port, std::function<void()> loop, int backlog = 16);
    // Wakes the loop (which must see its stop flag) and waits for the thread to end.
    void Join();
    // Closes the listener and the pipe; after Join.
    void Close();
    // Any thread: makes the loop's poll return.
    void Wake();
    // Server thread: empties the wake pipe.
    void DrainWake();
    // Server thread: the accepted descriptor, or -1.
    int Accept();

    int ListenFd() const { return m_hListen; }
    int WakeFd() const { return m_wakePipe[0]; }
    uint16_t GetPort() const { return m_usPort; }

private:
    int m_hListen = -1;
    int m_wakePipe[2] = {-1, -1};
    uint16_t m_usPort = 0;
    std::thread m_thread;
};

// The common state of an accepted session; the fakes extend it.
struct PeerSession {
    int fd = -1;
    bool closed = false;
    bool paused = false;  // the server reads nothing more from it (StopReading)
    bool loginDone = false;
    std::vector<uint8_t> rx;
    std::vector<uint8_t> login;
    std::vector<PeerFrame> frames;
};

// Base of a fake server whose sessions are SessionT (derived from PeerSession).
template <typename SessionT>
class LoopbackPeerServer {
public:
    typedef PeerFrame Frame;

    LoopbackPeerServer(const LoopbackPeerServer&) = delete;
    LoopbackPeerServer& operator=(const LoopbackPeerServer&) = delete;

    // Ends the server thread and closes the listener and every session.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_peer.Join();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& s : m_sessions) {
            if (s->fd >= 0) {
                close(s->fd);
                s->fd = -1;
            }
            s->closed = true;
        }
        m_peer.Close();
    }
    uint16_t GetPort() const { return m_peer.GetPort(); }

    // Sessions are numbered in accept order from 0.
    size_t GetSessionCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sessions.size();
    }
    bool WaitForSessions(size_t n, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_sessions.size() >= n; });
    }
    // Whether the terminal closed the session (or the server did).
    bool WaitForClosed(size_t session, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return session < m_sessions.size() && m_sessions[session]->closed;
        });
    }
    // The server stops reading the session: what the terminal sends piles up in the socket
    // buffers until its sends block.
    void StopReading(size_t session) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (session < m_sessions.size()) {
            m_sessions[session]->paused = true;
        }
        m_peer.Wake();
    }
    // Closes the session at once with a reset (what it did not read is thrown away), so a send
    // of the terminal that is blocked or under way fails part-way.
    void ResetSession(size_t session) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (session < m_sessions.size() && m_sessions[session]->fd >= 0) {
            PeerSession& s = *m_sessions[session];
            const linger hard{1, 0};
            setsockopt(s.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
            close(s.fd);
            s.fd = -1;
            s.closed = true;
        }
        m_cond.notify_all();
        m_peer.Wake();
    }
    // Frames received from a session after its login, keep-alives included, in order.
    std::vector<Frame> GetFrames(size_t session) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return session < m_sessions.size() ? m_sessions[session]->frames : std::vector<Frame>();
    }

protected:
    LoopbackPeerServer() = default;
    ~LoopbackPeerServer() = default;

    bool StartServer(const char* ip, uint16_t port, std::function<void()> loop) {
        return m_peer.Start(ip, port, std::move(loop));
    }
    // Holding m_mutex: records a newly accepted session.
    void AddSessionLocked(int fd) {
        auto s = std::make_unique<SessionT>();
        s->fd = fd;
        m_sessions.push_back(std::move(s));
        m_cond.notify_all();
    }
    // Holding m_mutex: the login bytes of a session as received.
    std::vector<uint8_t> GetLoginLocked(size_t session) const {
        return session < m_sessions.size() ? m_sessions[session]->login : std::vector<uint8_t>();
    }

    PeerServerThread m_peer;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex.
    bool m_bStop = false;
    std::vector<std::unique_ptr<SessionT>> m_sessions;
};
