#pragma once
// The accept loop and the stop sequence of the fakes that serve each connection on a thread
// of its own (MCU, relay, publish relay, centre server, upload service): a listener on a
// 127.0.0.x address whose server thread accepts, and one thread per accepted connection
// running what the fake's accept handler returned.
//
// Threads: the accept handler runs on the server thread, serve functions on their connection
// threads; Start and Stop on the owner's thread; the rest from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "peers/LoopbackPeerServer.h"

class PeerConnectionServer {
public:
    // Called with each accepted descriptor (TCP_NODELAY set); returns the function that serves it, or an empty function to serve it on no thread.
    // The descriptor stays the server's: a fake may shut it down, never close it.
    using AcceptFn = std::function<std::function<void()>(int fd)>;

    PeerConnectionServer() = default;
    // Stops.
    ~PeerConnectionServer();
    PeerConnectionServer(const PeerConnectionServer&) = delete;
    PeerConnectionServer& operator=(const PeerConnectionServer&) = delete;

    // Listens on ip:port (0: the system chooses) and starts accepting.
    bool Start(const char* ip, uint16_t port, int backlog, AcceptFn onAccept);
    // Stops accepting, shuts every connection down so that a serve function blocked in a
    // read or a send returns, joins every thread and closes every descriptor. A serve
    // function must return once its descriptor is shut down or Stopping() holds. Not from a
    // serve function; a second call does nothing.
    void Stop();

    // Any thread: closes an accepted descriptor now (a fake that hangs up; a reset when
    // unread bytes remain, as close() does). The caller forgets the number.
    void CloseConnection(int fd);

    // Any thread: whether Stop has begun.
    bool Stopping() const { return m_bStop.load(); }
    // Readable from the moment Stop begins until the listener closes: a serve function that
    // waits on something else than its socket polls it too.
    int WakeFd() const { return m_peer.WakeFd(); }
    uint16_t GetPort() const { return m_peer.GetPort(); }

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
    };
    void AcceptLoop();

    PeerServerThread m_peer;
    AcceptFn m_onAccept;
    std::atomic<bool> m_bStop{false};
    bool m_bStarted = false;
    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::vector<Connection> m_connections;
};
