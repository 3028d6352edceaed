/*
 * Submit finds or starts the port's worker under the pool's lock and pushes the plan to that
 * worker's queue. The worker's thread takes one plan at a time and writes its frames with the
 * queue unlocked, so a slow port does not hold up a push. Where both locks are needed, the pool's
 * is taken first and the worker's second.
 */
#include "media/ptz/PTZWorker.h"

#include <chrono>

class CPTZWorkerPool::Worker : public ZRThread {
public:
    Worker(IPTZLineWriter* writer, DWORD portIndex) : m_pWriter(writer), m_dwPort(portIndex) {}

    void Push(const PTZPlan& plan) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(plan);
        }
        m_cond.notify_all();
    }

    // True when nothing is queued or being written.
    bool WaitIdle(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_until(lock, deadline, [this] { return m_queue.empty() && !m_bBusy; });
    }

    void RaiseStop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_cond.notify_all();
    }

protected:
    void Run() override {
        for (;;) {
            PTZPlan plan;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // Cleared only after the last plan's writes have returned, and announced so that
                // WaitIdle checks again.
                m_bBusy = false;
                m_cond.notify_all();
                m_cond.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
                // Stop is tested before the queue, so plans still waiting are dropped.
                if (m_bStop) return;
                plan = m_queue.front();
                m_queue.pop_front();
                // Set under the same lock as the pop; otherwise WaitIdle could see an empty queue
                // while this plan is still unwritten.
                m_bBusy = true;
            }
            for (size_t i = 0; i < plan.count; ++i) {
                const PTZWrite& w = plan.writes[i];
                // A stop during a pause abandons the rest of the plan.
                if (w.dwPauseBeforeMs && PauseStopped(w.dwPauseBeforeMs)) return;
                m_pWriter->WriteFrame(m_dwPort, plan.line, w.data, w.length);
            }
        }
    }

private:
    // Waits the pause out; true when a stop came meanwhile.
    bool PauseStopped(DWORD ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A push also wakes this wait, but the condition tests only the stop flag, so the pause
        // keeps its full length.
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStop; });
    }

    IPTZLineWriter* const m_pWriter;  // borrowed from the pool
    const DWORD m_dwPort;

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<PTZPlan> m_queue;
    bool m_bBusy = false;
    bool m_bStop = false;
};

CPTZWorkerPool::CPTZWorkerPool(IPTZLineWriter* writer) : m_pWriter(writer) {}

CPTZWorkerPool::~CPTZWorkerPool() { Stop(); }

CPTZWorkerPool::Worker* CPTZWorkerPool::WorkerFor(DWORD portIndex) {
    std::unique_ptr<Worker>& w = m_workers[portIndex];
    if (!w) {
        w = std::make_unique<Worker>(m_pWriter, portIndex);
        // A failed start empties the slot, so the next command for this port tries again.
        if (!w->Start()) {
            w.reset();
            return nullptr;
        }
    }
    return w.get();
}

bool CPTZWorkerPool::Submit(DWORD portIndex, const PTZPlan& plan) {
    if (plan.count == 0 || portIndex > kMaxPortIndex) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bStopped) return false;
    Worker* w = WorkerFor(portIndex);
    if (!w) return false;
    w->Push(plan);
    return true;
}

bool CPTZWorkerPool::WaitIdle(DWORD ms) {
    // One deadline serves all workers, so ms limits the whole wait and not the wait per port.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& w : m_workers) {
        if (w && !w->WaitIdle(deadline)) return false;
    }
    return true;
}

void CPTZWorkerPool::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the lock Submit checks it with, so no worker can start once the loop has begun.
    m_bStopped = true;
    for (auto& w : m_workers) {
        if (!w) continue;
        // The flag must be raised first, as it wakes a thread that waits for work or sits in a
        // pause. Emptied slots make a second Stop, such as the destructor's, do nothing.
        w->RaiseStop();
        w->Stop();
        w.reset();
    }
}
