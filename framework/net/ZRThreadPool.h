#pragma once
// Up to 1024 worker threads that run jobs. A job attached to an idle worker is called over
// and over on that worker's thread; its result is the sleep in ms before the next call
// (below 1: at once), or -1 to detach itself.
//
// Workers started on demand by Attach end once they have had no job for the pool's idle
// limit (10 s by default), so that a burst of jobs does not leave its threads behind; the
// workers of Create stay until DestroyAll.
//
// Guarantees: once Detach(job) returns, no worker runs that job or will run it again, so
// the job may be deleted; a job that returns -1 is not called again. A job may call Attach
// and Detach from inside its own pass.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <vector>

#include "framework/runtime/ZRCritSec.h"
#include "framework/runtime/ZRThread.h"
#include "platform/PlatformEvent.h"

class IZRThreadProxyEvent {
public:
    virtual ~IZRThreadProxyEvent() = default;
    // Worker thread, with the worker's lock held. One pass of the job's work.
    virtual int32_t OnThreadProxyRun(uint32_t workerIndex, uint32_t poolParam) = 0;
};

class ZRThreadProxy : public ZRThread {
public:
    static constexpr DWORD kIdleWaitMs = 10;

    ZRThreadProxy() = default;
    // Stops a worker still running.
    ~ZRThreadProxy() override;

    // Owner (the pool). Stops the worker, then starts it as index (1 to 1024) with param.
    bool Start(uint32_t index, uint32_t param);
    // Owner (the pool). Clears the job and stops the thread.
    void Stop();
    // Owner (the pool). Raises the stop flag and ends a sleep, without waiting: no further
    // pass starts. Stop then waits.
    void RequestStop();
    // Any thread. A null job detaches (true); a job is taken by an idle running worker
    // (true) and refused by a busy or stopping one (false).
    bool AttachEvent(IZRThreadProxyEvent* job);
    // Any thread. As AttachEvent, but never waits: a worker whose lock is held is busy.
    bool TryAttachEvent(IZRThreadProxyEvent* job);
    // Any thread. Takes job when the worker is free: running, no job attached and no pass
    // under way on another thread. The lock of a free worker is only ever held for a moment
    // (a job's -1 being cleared, a Detach, another attach), so this tries it until it is
    // let go, giving up as soon as the worker turns busy; it never waits for a pass. From
    // inside a pass of this worker it takes the job once the running job has detached
    // itself.
    bool AttachIfFree(IZRThreadProxyEvent* job);
    // Any thread. Clears job if this worker holds it; waits for a pass of it in progress.
    void DetachIf(IZRThreadProxyEvent* job);
    // Any thread. Whether no job is attached.
    bool IsIdle();
    // Owner (the pool), before Start: with ms above 0 the worker ends by itself once it has
    // had no job for ms; 0 (the default) keeps it until stopped.
    void SetRetireAfter(DWORD ms) { m_dwRetireMs.store(ms); }
    // Any thread. Whether the worker ended by itself for idleness.
    bool HasRetired() const { return m_bRetired.load() != 0; }
    uint32_t GetIndex() const { return m_dwIndex.load(); }

protected:
    void Run() override;

private:
    // Holds off the next pass while another thread waits for the lock, so that a job that
    // returns 0 again and again cannot starve Detach or AttachEvent.
    class OutsideLock;

    std::atomic<uint8_t> m_bStop{1};
    std::atomic<uint32_t> m_dwIndex{0};
    std::atomic<uint32_t> m_dwParam{0};
    std::atomic<int32_t> m_nWaiting{0};
    std::atomic<DWORD> m_dwRetireMs{0};
    std::atomic<uint8_t> m_bRetired{0};
    // The thread running a pass of a job (set under m_Lock before the call and cleared
    // after it), none between passes. Read before m_pEvent's null is trusted: a job that
    // detached itself inside its pass still holds the lock.
    std::atomic<std::thread::id> m_PassThread{};
    PlatformEvent m_Wake{false, false};  // ends a sleep early on Stop
    // Recursive, as a job may call Detach or Attach on its own worker; a plain standard
    // mutex so that Attach can try it without waiting.
    std::recursive_mutex m_Lock;
    // Written under m_Lock; read without it only to skip the lock for an idle worker.
    // Borrowed from the attacher.
    std::atomic<IZRThreadProxyEvent*> m_pEvent{nullptr};
};

class ZRThreadPool {
public:
    static constexpr int32_t kMaxWorkers = 1024;
    static constexpr DWORD kDefaultIdleRetireMs = 10000;

    ZRThreadPool() = default;
    // A deriving class (or the owner of jobs the workers may still call) calls DestroyAll
    // in its own destructor: the workers run jobs that may be its own parts, which are gone
    // by the time this runs. Debug and sanitizer builds abort when a worker is left
    // (ZROwnerCheck.h); release builds still stop them here.
    virtual ~ZRThreadPool();
    ZRThreadPool(const ZRThreadPool&) = delete;
    ZRThreadPool& operator=(const ZRThreadPool&) = delete;

    // Owner thread. Starts min(count, 1024) workers in the empty slots from 0; workers are
    // added on demand by Attach when grow is set. Returns true.
    bool Create(uint32_t param, int32_t count, uint8_t grow);
    // Any thread. The index (1 to 1024) of the worker that took the job, 0 when none did.
    // A free worker is always found (see AttachIfFree); a new one is started only when
    // every worker runs a job and grow is set.
    uint32_t Attach(IZRThreadProxyEvent* job);
    // Any thread. Clears the job from every worker that runs it (see the guarantees).
    void Detach(IZRThreadProxyEvent* job);
    // Any thread. The workers running (those that ended for idleness no longer count).
    int32_t GetCount();
    // Owner thread, before Attach grows the pool: how long a worker started on demand may
    // be without a job before it ends (0: never).
    void SetIdleRetire(DWORD ms) { m_dwIdleRetireMs.store(ms); }
    // Owner thread, not from a job. Stops and deletes every worker; the count becomes 0.
    void DestroyAll();

private:
    // Slots are filled under m_Lock. Detach reads them without it (a job may hold its
    // worker's lock while it calls Attach, which takes m_Lock) and without holding any lock
    // while it waits for a worker; DestroyAll empties them only once no Detach is under way.
    std::atomic<ZRThreadProxy*> m_Slots[kMaxWorkers] = {};
    std::mutex m_DetachMutex;
    std::condition_variable m_DetachDone;
    // Guarded by m_DetachMutex.
    int m_nDetaching = 0;
    ZRCritSec m_Lock;
    // Guarded by m_Lock.
    uint32_t m_dwParam = 0;
    std::atomic<int32_t> m_nCount{0};
    uint8_t m_bGrow = 1;
    bool m_bDestroying = false;
    // Slots 0 .. m_nHigh - 1 may hold workers.
    int32_t m_nHigh = 0;
    // Workers that ended for idleness, out of their slots, deleted once no Detach can still
    // hold them.
    std::vector<ZRThreadProxy*> m_Retired;
    std::atomic<DWORD> m_dwIdleRetireMs{kDefaultIdleRetireMs};

    // Pool lock held. Takes retired workers out of their slots and deletes those no Detach
    // can reach any more.
    void ReapRetiredLocked();
};
