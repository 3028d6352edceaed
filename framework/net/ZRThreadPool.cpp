#include "framework/net/ZRThreadPool.h"

#include <mutex>
#include <thread>
#include <vector>

#include "framework/runtime/ZROwnerCheck.h"
#include "platform/Tick.h"

namespace {
// The worker whose pass this thread is running, if any (its lock is held).
thread_local ZRThreadProxy* t_pPassWorker = nullptr;
}  // namespace

class ZRThreadProxy::OutsideLock {
public:
    explicit OutsideLock(ZRThreadProxy* worker) : m_worker(worker) {
        m_worker->m_nWaiting.fetch_add(1);
        m_worker->m_Lock.lock();
        m_worker->m_nWaiting.fetch_sub(1);
    }
    ~OutsideLock() { m_worker->m_Lock.unlock(); }
    OutsideLock(const OutsideLock&) = delete;
    OutsideLock& operator=(const OutsideLock&) = delete;

private:
    ZRThreadProxy* m_worker;
};

ZRThreadProxy::~ZRThreadProxy() { ZRThreadProxy::Stop(); }

bool ZRThreadProxy::Start(uint32_t index, uint32_t param) {
    Stop();
    // Stop leaves the wake event set; a job attached before the first pass must not see
    // its first sleep cut short by it.
    m_Wake.Reset();
    m_dwIndex.store(index);
    m_dwParam.store(param);
    m_bStop.store(0);
    if (!ZRThread::Start()) {
        m_bStop.store(1);
        return false;
    }
    return true;
}

void ZRThreadProxy::Stop() {
    m_bStop.store(1);
    // With the stop flag up no new job is taken or run; a job in its pass is waited for.
    // An idle worker's lock is not taken, so that the pool can start workers under its own
    // lock without ever waiting for a worker's.
    if (m_pEvent.load() != nullptr) {
        OutsideLock lock(this);
        m_pEvent.store(nullptr);
    }
    m_Wake.Set();
    ZRThread::Stop();
    // A job that raced in while stopping was never run; the thread is gone now.
    m_pEvent.store(nullptr);
}

void ZRThreadProxy::RequestStop() {
    m_bStop.store(1);
    m_Wake.Set();
}

bool ZRThreadProxy::AttachEvent(IZRThreadProxyEvent* job) {
    OutsideLock lock(this);
    if (job == nullptr) {
        m_pEvent.store(nullptr);
        return true;
    }
    if (m_bStop.load() != 0 || m_pEvent.load() != nullptr) {
        return false;
    }
    m_pEvent.store(job);
    m_Wake.Set();
    return true;
}

bool ZRThreadProxy::TryAttachEvent(IZRThreadProxyEvent* job) {
    if (job == nullptr || m_bStop.load() != 0 || m_pEvent.load() != nullptr) {
        return false;
    }
    std::unique_lock<std::recursive_mutex> lock(m_Lock, std::try_to_lock);
    if (!lock.owns_lock() || m_bStop.load() != 0 || m_pEvent.load() != nullptr) {
        return false;
    }
    m_pEvent.store(job);
    m_Wake.Set();
    return true;
}

bool ZRThreadProxy::AttachIfFree(IZRThreadProxyEvent* job) {
    if (job == nullptr || m_bStop.load() != 0 || m_pEvent.load() != nullptr) {
        return false;
    }
    // m_pEvent was read first: a job that cleared itself inside its pass set the pass thread
    // before, so it is seen here. Only the pass's own thread may go on (its lock is
    // recursive); any other would wait for a pass whose job may be waiting for the pool lock.
    const auto busy = [this] {
        const std::thread::id pass = m_PassThread.load();
        return m_bStop.load() != 0 || m_pEvent.load() != nullptr ||
               (pass != std::thread::id() && pass != std::this_thread::get_id());
    };
    if (busy()) {
        return false;
    }
    // Tried, not waited for: the lock of a free worker is let go within moments, and a
    // worker that turns busy meanwhile is given up rather than waited for.
    std::unique_lock<std::recursive_mutex> lock(m_Lock, std::defer_lock);
    m_nWaiting.fetch_add(1);
    while (!lock.try_lock()) {
        if (busy()) {
            m_nWaiting.fetch_sub(1);
            return false;
        }
        std::this_thread::yield();
    }
    m_nWaiting.fetch_sub(1);
    if (m_bStop.load() != 0 || m_pEvent.load() != nullptr) {
        return false;
    }
    m_pEvent.store(job);
    m_Wake.Set();
    return true;
}

void ZRThreadProxy::DetachIf(IZRThreadProxyEvent* job) {
    if (job == nullptr || m_pEvent.load() != job) {
        return;
    }
    if (t_pPassWorker == nullptr || t_pPassWorker == this) {
        OutsideLock lock(this);
        if (m_pEvent.load() == job) {
            m_pEvent.store(nullptr);
        }
        return;
    }
    // From inside a pass on another worker, whose lock this thread holds: the lock here is
    // tried, never waited for while holding that one, so no two workers' locks are ever
    // taken in both orders. The pass of job in progress here is waited out in short naps.
    std::unique_lock<std::recursive_mutex> lock(m_Lock, std::defer_lock);
    m_nWaiting.fetch_add(1);
    while (m_pEvent.load() == job && !lock.try_lock()) {
        SleepMs(1);
    }
    m_nWaiting.fetch_sub(1);
    if (lock.owns_lock() && m_pEvent.load() == job) {
        m_pEvent.store(nullptr);
    }
}

bool ZRThreadProxy::IsIdle() { return m_pEvent.load() == nullptr; }

void ZRThreadProxy::Run() {
    while (m_bStop.load() == 0) {
        int32_t r = static_cast<int32_t>(kIdleWaitMs);
        bool ran = false;
        if (m_pEvent.load() != nullptr) {
            std::lock_guard<std::recursive_mutex> lock(m_Lock);
            IZRThreadProxyEvent* job = m_pEvent.load();
            if (job != nullptr && m_bStop.load() == 0) {
                // The wake of the attach has done its work; the sleep after this pass is
                // the job's own. (A Stop sets it again once the pass is over.)
                m_Wake.Reset();
                m_PassThread.store(std::this_thread::get_id());
                t_pPassWorker = this;
                ran = true;
                r = job->OnThreadProxyRun(m_dwIndex.load(), m_dwParam.load());
                t_pPassWorker = nullptr;
                m_PassThread.store(std::thread::id());
                if (r == -1) {
                    // Within the same hold of the lock, and only if the slot still holds
                    // this job: the job may have detached itself and attached another.
                    if (m_pEvent.load() == job) {
                        m_pEvent.store(nullptr);
                    }
                    r = static_cast<int32_t>(kIdleWaitMs);
                }
            }
        }
        // Let a thread that waits for the lock in before the next pass.
        while (m_nWaiting.load() > 0 && m_bStop.load() == 0) {
            std::this_thread::yield();
        }
        if (!ran) {
            // Idle: asleep until an attach or Stop sets the event (an auto-reset event
            // stays set until taken, so an attach just before the wait is not missed).
            const DWORD retire = m_dwRetireMs.load();
            if (m_Wake.Wait(retire == 0 ? INFINITE_WAIT : retire) || retire == 0) {
                continue;
            }
            // No job for the whole limit: the worker ends, unless a job came meanwhile.
            // The stop flag goes up under the lock, where every attach looks at it.
            std::lock_guard<std::recursive_mutex> lock(m_Lock);
            if (m_pEvent.load() == nullptr && m_bStop.load() == 0) {
                m_bStop.store(1);
                m_bRetired.store(1);
                break;
            }
            continue;
        }
        if (r < 1) {
            continue;
        }
        m_Wake.Wait(static_cast<DWORD>(r));
    }
}

ZRThreadPool::~ZRThreadPool() {
    ZR_OWNER_CHECK(m_nCount.load() == 0,
                   "ZRThreadPool destroyed with workers running: its owner calls DestroyAll "
                   "first");
    DestroyAll();
}

bool ZRThreadPool::Create(uint32_t param, int32_t count, uint8_t grow) {
    ZRAutoLock lock(m_Lock);
    m_dwParam = param;
    m_bGrow = grow;
    const int32_t want = count < kMaxWorkers ? count : kMaxWorkers;
    int32_t started = 0;
    for (int32_t slot = 0; slot < kMaxWorkers && started < want; ++slot) {
        if (m_Slots[slot].load() != nullptr) {
            continue;
        }
        auto* worker = new ZRThreadProxy();
        if (!worker->Start(static_cast<uint32_t>(slot) + 1, param)) {
            delete worker;
            break;
        }
        m_Slots[slot].store(worker);
        m_nCount.fetch_add(1);
        if (slot + 1 > m_nHigh) {
            m_nHigh = slot + 1;
        }
        ++started;
    }
    return true;
}

void ZRThreadPool::ReapRetiredLocked() {
    for (int32_t i = 0; i < m_nHigh; ++i) {
        ZRThreadProxy* worker = m_Slots[i].load();
        if (worker != nullptr && worker->HasRetired()) {
            m_Slots[i].store(nullptr);
            m_nCount.fetch_sub(1);
            m_Retired.push_back(worker);
        }
    }
    while (m_nHigh > 0 && m_Slots[m_nHigh - 1].load() == nullptr) {
        --m_nHigh;
    }
    if (m_Retired.empty()) {
        return;
    }
    // A Detach under way may have read a slot before it was emptied; one that starts now
    // cannot. Never waited for here: a Detach may wait for a job that waits for this lock.
    {
        std::lock_guard<std::mutex> lock(m_DetachMutex);
        if (m_nDetaching != 0) {
            return;
        }
    }
    for (ZRThreadProxy* worker : m_Retired) {
        // Its thread has left its loop: the stop only joins it.
        delete worker;
    }
    m_Retired.clear();
}

uint32_t ZRThreadPool::Attach(IZRThreadProxyEvent* job) {
    if (job == nullptr) {
        return 0;
    }
    ZRAutoLock lock(m_Lock);
    if (m_bDestroying) {
        return 0;
    }
    ReapRetiredLocked();
    int32_t empty = -1;
    for (int32_t i = 0; i < m_nHigh; ++i) {
        ZRThreadProxy* worker = m_Slots[i].load();
        if (worker == nullptr) {
            if (empty < 0) {
                empty = i;
            }
            continue;
        }
        if (worker->AttachIfFree(job)) {
            return worker->GetIndex();
        }
    }
    const int32_t slot = empty >= 0 ? empty : m_nHigh;
    if (m_bGrow == 0 || slot >= kMaxWorkers) {
        return 0;
    }
    auto* worker = new ZRThreadProxy();
    worker->SetRetireAfter(m_dwIdleRetireMs.load());
    if (!worker->Start(static_cast<uint32_t>(slot) + 1, m_dwParam)) {
        worker->Stop();
        delete worker;
        return 0;
    }
    // A fresh worker: its lock is free, and trying it never waits under the pool lock.
    if (!worker->AttachIfFree(job)) {
        worker->Stop();
        delete worker;
        return 0;
    }
    m_Slots[slot].store(worker);
    m_nCount.fetch_add(1);
    if (slot + 1 > m_nHigh) {
        m_nHigh = slot + 1;
    }
    return static_cast<uint32_t>(slot) + 1;
}

void ZRThreadPool::Detach(IZRThreadProxyEvent* job) {
    if (job == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_DetachMutex);
        ++m_nDetaching;
    }
    for (auto& slot : m_Slots) {
        if (ZRThreadProxy* worker = slot.load()) {
            worker->DetachIf(job);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_DetachMutex);
        --m_nDetaching;
    }
    m_DetachDone.notify_all();
}

int32_t ZRThreadPool::GetCount() {
    ZRAutoLock lock(m_Lock);
    if (!m_bDestroying) {
        ReapRetiredLocked();
    }
    return m_nCount.load();
}

void ZRThreadPool::DestroyAll() {
    std::vector<ZRThreadProxy*> workers;
    {
        ZRAutoLock lock(m_Lock);
        if (m_bDestroying) {
            return;
        }
        m_bDestroying = true;
        for (auto& slot : m_Slots) {
            if (ZRThreadProxy* worker = slot.load()) {
                workers.push_back(worker);
            }
        }
        workers.insert(workers.end(), m_Retired.begin(), m_Retired.end());
        m_Retired.clear();
    }
    // Stopped without the pool lock: a job in its last pass may still call Attach (which
    // refuses now) or Detach. Every worker is told first, so that they all wind down at once
    // instead of one after the other.
    for (ZRThreadProxy* worker : workers) {
        worker->RequestStop();
    }
    for (ZRThreadProxy* worker : workers) {
        worker->Stop();
    }
    {
        // A Detach under way may still hold a worker pointer.
        std::unique_lock<std::mutex> lock(m_DetachMutex);
        m_DetachDone.wait(lock, [this] { return m_nDetaching == 0; });
        for (auto& slot : m_Slots) {
            slot.store(nullptr);
        }
    }
    {
        ZRAutoLock lock(m_Lock);
        m_nCount.store(0);
        m_nHigh = 0;
        m_bDestroying = false;
    }
    for (ZRThreadProxy* worker : workers) {
        delete worker;
    }
}
