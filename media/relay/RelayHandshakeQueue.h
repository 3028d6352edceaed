#pragma once
// The handshakes of accepted relay connections, off the accept thread, so that a silent or
// slow peer holds back nobody but itself.
//
// One waiter thread holds every connection whose handshake is incomplete, and every one
// lingering after a refusal, in a poll set: it reads what each peer sends without blocking,
// feeds it to the handshake decoder, and ends a connection whose peer closed or whose limit
// passed. A silent peer therefore costs a poll slot, not a thread. Each complete handshake
// goes to a handshake worker (at most kMaxWorkers at once; further ones wait their turn in
// order), which asks the handler for the answer. An accepted handshake leaves the
// connection with the handler; a refusal byte is sent and the connection lingers until the
// peer closes or the linger limit passes. Every limit counts from the accept.
//
// Threads: Push on the accept thread; Start and Stop on the owner's thread; the handler on a
// worker thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/net/ZRTcpSocket.h"
#include "media/relay/RelayRecords.h"
#include "media/relay/RelayTiming.h"
#include "platform/Win32Types.h"

class IRelayHandshakeHandler {
public:
    // Worker thread. The answer to a complete handshake. socket: borrowed for the call; a
    // handler that accepts (0 or 1) has detached the descriptor and keeps the connection; a
    // negative answer closes the connection without a byte.
    virtual int OnRelayConnection(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                                  const tag_RELAY_HANDSHAKE& handshake) = 0;

protected:
    ~IRelayHandshakeHandler() = default;
};

class RelayHandshakeQueue {
public:
    static constexpr size_t kMaxWorkers = 32;

    // handler: borrowed, outlives the queue's threads.
    RelayHandshakeQueue(IRelayHandshakeHandler* handler, const tag_RELAY_TIMING& timing);
    // Stops the threads still running.
    ~RelayHandshakeQueue();
    RelayHandshakeQueue(const RelayHandshakeQueue&) = delete;
    RelayHandshakeQueue& operator=(const RelayHandshakeQueue&) = delete;

    // Owner thread. Starts the waiter; false when it cannot start.
    bool Start();
    // Accept thread. Takes an accepted descriptor (owned from then on); false (descriptor
    // closed) when stopped.
    bool Push(int hSocket, uint32_t ip, uint16_t port, DWORD acceptTick);
    // Owner thread. Refuses further sockets, ends the waiter and the workers (a handler's
    // blocked call is woken by closing its socket) and closes every connection still held.
    void Stop();

    // Any thread, for inspection.
    size_t GetWorkerCount();
    size_t GetWaitingCount();

private:
    class Waiter;
    class Worker;
    struct Connection {
        int hSocket = -1;
        uint32_t ip = 0;
        uint16_t port = 0;
        DWORD acceptTick = 0;
        // Milliseconds after the accept at which the current wait ends.
        DWORD limit = 0;
        bool lingering = false;
        size_t have = 0;
        uint8_t bytes[4 + STREAM_REQUEST_SIZE] = {};
        tag_RELAY_HANDSHAKE handshake;
    };

    // Waiter thread.
    void Wait();
    // Waiter thread. Reads what c's peer sent; whether c stays in the poll set.
    bool ReadSome(Connection& c);
    // Worker thread.
    void Serve(Worker* worker);
    void WakeWaiter();

    IRelayHandshakeHandler* m_pHandler;  // borrowed
    const tag_RELAY_TIMING m_Timing;
    int m_hWake = -1;  // eventfd that ends the waiter's poll

    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex.
    bool m_bStop = true;
    std::vector<Connection> m_Arrived;  // pushed, not yet in the waiter's set
    std::deque<Connection> m_Ready;     // complete handshakes waiting for a worker
    std::vector<std::unique_ptr<Worker>> m_Workers;
    size_t m_nIdle = 0;
    size_t m_nWaiting = 0;  // connections in the waiter's set
    std::unique_ptr<Waiter> m_pWaiter;
};
