#include "media/relay/RelaySendWorkers.h"

#include <poll.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "framework/net/ZRPollWake.h"
#include "platform/Tick.h"

namespace {
constexpr size_t kMaxDefaultWorkers = 8;
}  // namespace

struct RelaySendWorkers::Ticket {
    IRelaySendTarget* target = nullptr;
    Worker* worker = nullptr;
    // Set by Wake, cleared by the worker just before it writes: a wake while the link is
    // scheduled, being written or blocked adds nothing.
    std::atomic<uint8_t> pending{0};
    // Guarded by the worker's mutex.
    bool blocked = false;
    bool detached = false;
};

class RelaySendWorkers::Worker {
public:
    explicit Worker(DWORD idleEndMs) : m_dwIdleEndMs(idleEndMs) {}
    ~Worker() { End(); }

    // Under the owner's mutex (the only place that starts threads). Adds target, starting
    // the thread when it does not run: the check and the add are under one hold of the
    // mutex, so a thread that ends for idleness never leaves a link behind.
    Ticket* Add(IRelaySendTarget* target) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_bRunning) {
            lock.unlock();
            // A thread that ended for idleness has left its loop; the join is immediate.
            if (m_Thread.joinable()) {
                m_Thread.join();
            }
            if (m_Wake.Fd() < 0) {
                return nullptr;
            }
            lock.lock();
            m_bStop = false;
            m_bRunning = true;
            try {
                m_Thread = std::thread([this] { Run(); });
            } catch (const std::exception&) {
                m_bRunning = false;
                return nullptr;
            }
        }
        auto* ticket = new Ticket();
        ticket->target = target;
        ticket->worker = this;
        m_Entries.push_back(ticket);
        return ticket;
    }

    void Remove(Ticket* ticket) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        ticket->detached = true;
        m_Entries.erase(std::remove(m_Entries.begin(), m_Entries.end(), ticket),
                        m_Entries.end());
        m_Ready.erase(std::remove(m_Ready.begin(), m_Ready.end(), ticket), m_Ready.end());
        m_Served.wait(lock, [&] { return m_pBusy != ticket; });
        if (m_Entries.empty()) {
            m_dwIdleSince = GetTickCount();
        }
        if (m_bRunning) {
            // Freed by the thread once no list of its cycle can still name it; the wake
            // lets an idle thread start its idle time now.
            m_Graveyard.push_back(ticket);
            WakeLocked();
        } else {
            delete ticket;
        }
    }

    void Schedule(Ticket* ticket) {
        if (ticket->pending.exchange(1) != 0) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (ticket->detached || ticket->blocked) {
            return;
        }
        m_Ready.push_back(ticket);
        if (t_pOwed != nullptr) {
            // A batch on this thread wakes the worker at its end.
            try {
                if (std::find(t_pOwed->begin(), t_pOwed->end(), this) == t_pOwed->end()) {
                    t_pOwed->push_back(this);
                }
                return;
            } catch (const std::bad_alloc&) {
            }
        }
        WakeLocked();
    }

    // The end of a batch that queued a link here.
    void WakeOwed() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        WakeLocked();
    }

    // The workers the outermost WakeBatch of this thread owes a wake; null without one.
    static thread_local std::vector<Worker*>* t_pOwed;

    // Ends the thread and frees what it left.
    void End() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bStop = true;
            m_Wake.Wake();
        }
        if (m_Thread.joinable()) {
            m_Thread.join();
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (Ticket* t : m_Graveyard) {
            delete t;
        }
        m_Graveyard.clear();
        m_Ready.clear();
        // Links still attached keep their tickets until they detach (the thread is gone).
    }

    bool IsRunning() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_bRunning;
    }
    size_t GetAttached() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries.size();
    }

private:
    void WakeLocked() {
        if (m_bSleeping) {
            m_bSleeping = false;
            m_Wake.Wake();
        }
    }

    void Run() {
        std::vector<Ticket*> batch;
        std::vector<Ticket*> polled;
        std::vector<pollfd> fds;
        for (;;) {
            int timeout = -1;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                // Every list of the last cycle is done: tickets detached since are unnamed.
                for (Ticket* t : m_Graveyard) {
                    delete t;
                }
                m_Graveyard.clear();
                if (m_bStop) {
                    m_bRunning = false;
                    return;
                }
                batch.swap(m_Ready);
                fds.clear();
                polled.clear();
                fds.push_back(pollfd{m_Wake.Fd(), POLLIN, 0});
                for (Ticket* t : m_Entries) {
                    if (t->blocked) {
                        fds.push_back(pollfd{t->target->SendHandle(), POLLOUT, 0});
                        polled.push_back(t);
                    }
                }
                if (!batch.empty()) {
                    timeout = 0;
                } else if (m_Entries.empty()) {
                    const DWORD idle = GetTickCount() - m_dwIdleSince;
                    if (idle >= m_dwIdleEndMs) {
                        m_bRunning = false;
                        return;
                    }
                    timeout = static_cast<int>(m_dwIdleEndMs - idle);
                }
                m_bSleeping = timeout != 0;
            }
            int n = poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
            if (n < 0 && errno != EINTR) {
                perror("relay send worker: poll");
            }
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_bSleeping = false;
                if (n > 0 && (fds[0].revents & POLLIN) != 0) {
                    m_Wake.Drain();
                }
                for (size_t i = 0; n > 0 && i < polled.size(); ++i) {
                    Ticket* t = polled[i];
                    if (fds[i + 1].revents != 0 && !t->detached && t->blocked) {
                        t->blocked = false;
                        batch.push_back(t);
                    }
                }
            }
            for (Ticket* t : batch) {
                Serve(t);
            }
            batch.clear();
        }
    }

    void Serve(Ticket* t) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (t->detached || m_bStop) {
                return;
            }
            m_pBusy = t;
        }
        t->pending.store(0);
        const IRelaySendTarget::WriteResult r = t->target->WriteQueued();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_pBusy = nullptr;
        if (!t->detached) {
            if (r == IRelaySendTarget::WriteResult::More) {
                if (t->pending.exchange(1) == 0) {
                    m_Ready.push_back(t);
                }
            } else if (r == IRelaySendTarget::WriteResult::Blocked) {
                // Wakes add nothing while blocked: writability serves it.
                t->pending.store(1);
                t->blocked = true;
            }
        }
        m_Served.notify_all();
    }

    const DWORD m_dwIdleEndMs;
    ZRPollWake m_Wake;
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Served;
    // Guarded by m_Mutex.
    std::vector<Ticket*> m_Entries;
    std::vector<Ticket*> m_Ready;
    std::vector<Ticket*> m_Graveyard;
    Ticket* m_pBusy = nullptr;
    bool m_bSleeping = false;
    bool m_bStop = false;
    bool m_bRunning = false;
    DWORD m_dwIdleSince = 0;
};

size_t RelaySendWorkers::DefaultWorkerCount() {
    // The cores this process may run on (a relay pinned to a few cores wakes no more workers
    // per packet than it has cores), else the machine's.
    cpu_set_t set;
    CPU_ZERO(&set);
    size_t n = 0;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        n = static_cast<size_t>(CPU_COUNT(&set));
    }
    if (n == 0) {
        n = std::thread::hardware_concurrency();
    }
    return std::clamp<size_t>(n, 1, kMaxDefaultWorkers);
}

RelaySendWorkers::RelaySendWorkers(size_t workers, DWORD idleEndMs) : m_dwIdleEndMs(idleEndMs) {
    const size_t n = workers == 0 ? 1 : workers;
    for (size_t i = 0; i < n; ++i) {
        m_Workers.push_back(std::make_unique<Worker>(idleEndMs));
    }
}

RelaySendWorkers::~RelaySendWorkers() { Stop(); }

RelaySendWorkers::Ticket* RelaySendWorkers::Attach(IRelaySendTarget* target) {
    if (target == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bStopped) {
        return nullptr;
    }
    // The fewest links; among equals a running worker, so that threads start only when
    // every running one already serves links.
    Worker* best = nullptr;
    size_t bestLinks = 0;
    bool bestRunning = false;
    for (auto& w : m_Workers) {
        const size_t links = w->GetAttached();
        const bool running = w->IsRunning();
        if (best == nullptr || links < bestLinks ||
            (links == bestLinks && running && !bestRunning)) {
            best = w.get();
            bestLinks = links;
            bestRunning = running;
        }
    }
    return best != nullptr ? best->Add(target) : nullptr;
}

void RelaySendWorkers::Detach(Ticket* ticket) {
    if (ticket != nullptr) {
        ticket->worker->Remove(ticket);
    }
}

void RelaySendWorkers::Wake(Ticket* ticket) {
    if (ticket != nullptr) {
        ticket->worker->Schedule(ticket);
    }
}

thread_local std::vector<RelaySendWorkers::Worker*>* RelaySendWorkers::Worker::t_pOwed = nullptr;

RelaySendWorkers::WakeBatch::WakeBatch() {
    if (Worker::t_pOwed == nullptr) {
        m_bOuter = true;
        Worker::t_pOwed = &m_Owed;
    }
}

RelaySendWorkers::WakeBatch::~WakeBatch() {
    if (!m_bOuter) {
        return;
    }
    Worker::t_pOwed = nullptr;
    for (Worker* w : m_Owed) {
        w->WakeOwed();
    }
}

void RelaySendWorkers::Stop() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStopped = true;
    for (auto& w : m_Workers) {
        w->End();
    }
}

void RelaySendWorkers::Restart() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStopped = false;
}

size_t RelaySendWorkers::GetRunningWorkers() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t n = 0;
    for (auto& w : m_Workers) {
        n += w->IsRunning() ? 1 : 0;
    }
    return n;
}

size_t RelaySendWorkers::GetAttached() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t n = 0;
    for (auto& w : m_Workers) {
        n += w->GetAttached();
    }
    return n;
}
