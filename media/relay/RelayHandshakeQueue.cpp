#include "media/relay/RelayHandshakeQueue.h"

#include <unistd.h>

#include "framework/runtime/ZRThread.h"

class RelayHandshakeQueue::Worker : public ZRThread {
public:
    explicit Worker(RelayHandshakeQueue* queue) : m_pQueue(queue) {}
    ~Worker() override { ZRThread::Stop(); }

    // The socket of the job in hand; Stop closes it from the owner's thread.
    ZRTcpSocket m_Socket;

protected:
    void Run() override { m_pQueue->Serve(this); }

private:
    RelayHandshakeQueue* m_pQueue;
};

RelayHandshakeQueue::RelayHandshakeQueue(IRelayHandshakeHandler* handler) : m_pHandler(handler) {}

RelayHandshakeQueue::~RelayHandshakeQueue() { Stop(); }

void RelayHandshakeQueue::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = false;
}

bool RelayHandshakeQueue::Push(int hSocket, uint32_t ip, uint16_t port, DWORD acceptTick) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bStop) {
        lock.unlock();
        close(hSocket);
        return false;
    }
    m_Jobs.push_back(Job{hSocket, ip, port, acceptTick});
    if (m_nIdle < m_Jobs.size() && m_Workers.size() < kMaxWorkers) {
        auto worker = std::make_unique<Worker>(this);
        // Counted idle until it takes a job, so that the next push does not start another
        // for the same socket.
        ++m_nIdle;
        if (worker->Start()) {
            m_Workers.push_back(std::move(worker));
        } else {
            --m_nIdle;
        }
    }
    m_cond.notify_one();
    return true;
}

void RelayHandshakeQueue::Serve(Worker* worker) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cond.wait(lock, [&] { return m_bStop || !m_Jobs.empty(); });
        if (m_bStop) {
            return;
        }
        const Job job = m_Jobs.front();
        m_Jobs.pop_front();
        --m_nIdle;
        // Adopted under the lock: Stop either finds the socket here and closes it, or has
        // already set the flag that the check below sees.
        worker->m_Socket.Attach(job.hSocket);
        lock.unlock();
        m_pHandler->OnRelayConnection(&worker->m_Socket, job.ip, job.port, job.acceptTick);
        worker->m_Socket.Close();
        lock.lock();
        ++m_nIdle;
    }
}

void RelayHandshakeQueue::Stop() {
    std::vector<std::unique_ptr<Worker>> workers;
    std::deque<Job> jobs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
        for (auto& w : m_Workers) {
            w->m_Socket.Close();
        }
        m_cond.notify_all();
        workers.swap(m_Workers);
        jobs.swap(m_Jobs);
    }
    for (auto& w : workers) {
        w->Stop();
    }
    {
        // The workers counted themselves idle again on their way out.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nIdle = 0;
    }
    for (const Job& job : jobs) {
        close(job.hSocket);
    }
}

size_t RelayHandshakeQueue::GetWorkerCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Workers.size();
}
