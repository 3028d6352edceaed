#pragma once
// The workers that run the handshakes of accepted relay connections, so that a silent or
// slow peer holds back nobody but itself. At most kMaxWorkers run at once; further sockets
// wait their turn in accept order. A worker adopts the socket, calls the handler, and
// closes the socket unless the handler took it (ZRTcpSocket::Detach).
//
// Threads: Push on the accept thread; Start and Stop on the owner's thread; the handler runs
// on a worker thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/net/ZRTcpSocket.h"
#include "platform/Win32Types.h"

class IRelayHandshakeHandler {
public:
    // Worker thread. socket: borrowed for the call; the handler may Detach its descriptor to
    // keep the connection. acceptTick: GetTickCount at the accept, from which the handshake's
    // limits count.
    virtual void OnRelayConnection(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                                   DWORD acceptTick) = 0;

protected:
    ~IRelayHandshakeHandler() = default;
};

class RelayHandshakeQueue {
public:
    static constexpr size_t kMaxWorkers = 32;

    // handler: borrowed, outlives the queue's workers.
    explicit RelayHandshakeQueue(IRelayHandshakeHandler* handler);
    // Stops the workers still running.
    ~RelayHandshakeQueue();
    RelayHandshakeQueue(const RelayHandshakeQueue&) = delete;
    RelayHandshakeQueue& operator=(const RelayHandshakeQueue&) = delete;

    // Owner thread. Lets Push queue sockets again.
    void Start();
    // Accept thread. Queues an accepted descriptor (owned from then on) and starts a worker
    // when none is idle and fewer than kMaxWorkers run. False (descriptor closed) when
    // stopped.
    bool Push(int hSocket, uint32_t ip, uint16_t port, DWORD acceptTick);
    // Owner thread. Refuses further sockets, closes every socket being handled (which wakes
    // its reads), joins the workers and closes the sockets still waiting.
    void Stop();

    // Any thread, for inspection.
    size_t GetWorkerCount();

private:
    class Worker;
    struct Job {
        int hSocket;
        uint32_t ip;
        uint16_t port;
        DWORD acceptTick;
    };
    // Worker thread. Runs jobs until stopped.
    void Serve(Worker* worker);

    IRelayHandshakeHandler* m_pHandler;  // borrowed
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex.
    bool m_bStop = true;
    std::deque<Job> m_Jobs;
    std::vector<std::unique_ptr<Worker>> m_Workers;
    size_t m_nIdle = 0;
};
