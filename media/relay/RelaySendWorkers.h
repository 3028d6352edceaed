#pragma once
// A fixed set of send threads that write the queues of many links. A link attached to a
// worker is written only when it has something queued (Wake) or when its socket, full the
// last time, takes bytes again (the worker polls it for writability): each write is one
// non-blocking gathered send, so a slow link never holds up the others on its worker. The
// threads do not grow with the number of links: links are spread over at most the given
// number of workers, each started on demand and ended once it has served no link for the
// idle limit.
//
// Threads: Attach, Detach and Wake from any thread; WriteQueued on the worker thread, never
// at the same time for one link.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Win32Types.h"

class IRelaySendTarget {
public:
    enum class WriteResult {
        Idle,     // nothing left to write
        More,     // more to write; served again after the worker's other links
        Blocked,  // the socket takes nothing now: served again once it is writable
        Closed,   // the link ended; not served again until woken
    };
    virtual ~IRelaySendTarget() = default;
    // Worker thread. Writes what is queued without blocking.
    virtual WriteResult WriteQueued() = 0;
    // Worker thread. The descriptor to poll for writability once blocked (-1: none).
    virtual int SendHandle() = 0;
};

class RelaySendWorkers {
public:
    // A link's place on its worker; owned by the workers.
    struct Ticket;

    // The default: min(cores this process may run on, 8), at least 1.
    static size_t DefaultWorkerCount();
    static constexpr DWORD kDefaultIdleEndMs = 10000;

    explicit RelaySendWorkers(size_t workers = DefaultWorkerCount(),
                              DWORD idleEndMs = kDefaultIdleEndMs);
    // Stops every worker.
    ~RelaySendWorkers();
    RelaySendWorkers(const RelaySendWorkers&) = delete;
    RelaySendWorkers& operator=(const RelaySendWorkers&) = delete;

    // Any thread. Places target on the worker with the fewest links (starting it when it
    // does not run); null when no worker thread can be started or after Stop.
    Ticket* Attach(IRelaySendTarget* target);
    // Any thread, not from the target's own WriteQueued. Once it returns the worker never
    // calls the target again; the ticket is gone.
    void Detach(Ticket* ticket);
    // Any thread. The target has something to write.
    void Wake(Ticket* ticket);

    // One send thread and its links (defined with the workers).
    class Worker;
    // While one lives on a thread, the wakes that thread makes queue their links but leave
    // the workers asleep; the end of the outermost one wakes each worker that got a link,
    // once. A frame fanned out to many links so costs each worker one wake, not one for each
    // link it would otherwise pick up alone. Other threads' wakes are not held back.
    class WakeBatch {
    public:
        WakeBatch();
        ~WakeBatch();
        WakeBatch(const WakeBatch&) = delete;
        WakeBatch& operator=(const WakeBatch&) = delete;

    private:
        bool m_bOuter = false;
        std::vector<Worker*> m_Owed;  // the outermost batch's workers to wake
    };
    // Owner thread. Ends every worker (links still attached are not written again) and
    // refuses further attaches until Restart.
    void Stop();
    // Owner thread, after Stop: attaches are taken again.
    void Restart();

    // Any thread, for inspection: worker threads running, and links attached.
    size_t GetRunningWorkers();
    size_t GetAttached();

private:
    std::mutex m_Mutex;  // serialises Attach (worker choice and start) with Stop
    std::vector<std::unique_ptr<Worker>> m_Workers;
    const DWORD m_dwIdleEndMs;
    bool m_bStopped = false;
};
