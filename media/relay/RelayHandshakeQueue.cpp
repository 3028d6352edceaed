#include "media/relay/RelayHandshakeQueue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "framework/runtime/ZRThread.h"
#include "platform/Tick.h"

namespace {
// The longest the waiter sleeps while it holds connections: it also looks at their limits at
// least this often. Holding none it sleeps until a connection or the stop wakes it.
constexpr int kMaxPollMs = 100;

DWORD Elapsed(DWORD since) { return TickElapsed(since, GetTickCount()); }
}  // namespace

class RelayHandshakeQueue::Waiter : public ZRThread {
public:
    explicit Waiter(RelayHandshakeQueue* queue) : m_pQueue(queue) {}
    ~Waiter() override { ZRThread::Stop(); }

protected:
    void Run() override { m_pQueue->Wait(); }

private:
    RelayHandshakeQueue* m_pQueue;
};

class RelayHandshakeQueue::Worker : public ZRThread {
public:
    explicit Worker(RelayHandshakeQueue* queue) : m_pQueue(queue) {}
    ~Worker() override { ZRThread::Stop(); }

    // The connection in hand; Stop closes it from the owner's thread.
    ZRTcpSocket m_Socket;

protected:
    void Run() override { m_pQueue->Serve(this); }

private:
    RelayHandshakeQueue* m_pQueue;
};

RelayHandshakeQueue::RelayHandshakeQueue(IRelayHandshakeHandler* handler,
                                         const tag_RELAY_TIMING& timing)
    : m_pHandler(handler), m_Timing(timing) {}

RelayHandshakeQueue::~RelayHandshakeQueue() { Stop(); }

bool RelayHandshakeQueue::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bStop) {
        return true;
    }
    m_hWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_hWake < 0) {
        return false;
    }
    m_bStop = false;
    m_pWaiter = std::make_unique<Waiter>(this);
    if (!m_pWaiter->Start()) {
        m_pWaiter.reset();
        m_bStop = true;
        close(m_hWake);
        m_hWake = -1;
        return false;
    }
    return true;
}

void RelayHandshakeQueue::WakeWaiter() {
    const uint64_t one = 1;
    if (m_hWake >= 0) {
        ssize_t r = write(m_hWake, &one, sizeof(one));
        (void)r;
    }
}

bool RelayHandshakeQueue::Push(int hSocket, uint32_t ip, uint16_t port, DWORD acceptTick) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bStop) {
        lock.unlock();
        close(hSocket);
        return false;
    }
    // The waiter reads only what is there.
    fcntl(hSocket, F_SETFL, fcntl(hSocket, F_GETFL) | O_NONBLOCK);
    Connection c;
    c.hSocket = hSocket;
    c.ip = ip;
    c.port = port;
    c.acceptTick = acceptTick;
    c.limit = m_Timing.dwHandshakeReadMs;
    m_Arrived.push_back(c);
    WakeWaiter();
    return true;
}

bool RelayHandshakeQueue::ReadSome(Connection& c) {
    if (c.lingering) {
        // Whatever the peer does now (its close, or more bytes) ends the linger.
        return false;
    }
    for (;;) {
        size_t need = 0;
        if (DecodeRelayHandshake(c.bytes, c.have, &c.handshake, &need) ==
            RelayHandshakeStatus::Complete) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop) {
                return false;  // closed by the caller
            }
            m_Ready.push_back(c);
            if (m_nIdle < m_Ready.size() && m_Workers.size() < kMaxWorkers) {
                auto worker = std::make_unique<Worker>(this);
                // Counted idle until it takes a job, so that the next handshake does not
                // start another worker for this one.
                ++m_nIdle;
                if (worker->Start()) {
                    m_Workers.push_back(std::move(worker));
                } else {
                    --m_nIdle;
                }
            }
            m_cond.notify_one();
            c.hSocket = -1;  // handed over
            return false;
        }
        if (c.have >= 4) {
            // The rest of the handshake has a limit of its own after the first word's.
            c.limit = 2 * m_Timing.dwHandshakeReadMs;
        }
        const ssize_t n = recv(c.hSocket, c.bytes + c.have, need - c.have, MSG_DONTWAIT);
        if (n > 0) {
            c.have += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Nothing more for now, or the peer closed (or failed) before the handshake ended.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void RelayHandshakeQueue::Wait() {
    std::vector<Connection> held;
    std::vector<pollfd> fds;
    for (;;) {
        std::vector<Connection> arrived;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop) {
                break;
            }
            arrived.swap(m_Arrived);
            m_nWaiting = held.size() + arrived.size();
        }
        const auto publishCount = [&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nWaiting = held.size();
        };
        // A peer's first bytes are often there already: read them at once rather than
        // after another poll.
        for (Connection& c : arrived) {
            if (Elapsed(c.acceptTick) >= c.limit) {
                close(c.hSocket);  // overdue already: no byte of it is read
            } else if (c.lingering || ReadSome(c)) {
                held.push_back(c);
            } else if (c.hSocket >= 0) {
                close(c.hSocket);
            }
        }
        // Limits first: a connection whose wait has ended is closed without a byte.
        int timeout = held.empty() ? -1 : kMaxPollMs;
        for (size_t i = 0; i < held.size();) {
            const DWORD elapsed = Elapsed(held[i].acceptTick);
            if (elapsed >= held[i].limit) {
                close(held[i].hSocket);
                held[i] = held.back();
                held.pop_back();
                continue;
            }
            const DWORD left = held[i].limit - elapsed;
            if (left < static_cast<DWORD>(timeout)) {
                timeout = static_cast<int>(left);
            }
            ++i;
        }
        publishCount();
        fds.assign(1, pollfd{m_hWake, POLLIN, 0});
        for (const Connection& c : held) {
            fds.push_back(pollfd{c.hSocket, POLLIN, 0});
        }
        const int r = poll(fds.data(), fds.size(), timeout);
        if (r <= 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            uint64_t count;
            ssize_t n = read(m_hWake, &count, sizeof(count));
            (void)n;
        }
        // fds[i + 1] belongs to held[i]; walk from the back so that removals keep the pairs.
        for (size_t i = held.size(); i-- > 0;) {
            if (fds[i + 1].revents == 0) {
                continue;
            }
            if (!ReadSome(held[i])) {
                if (held[i].hSocket >= 0) {
                    close(held[i].hSocket);
                }
                held[i] = held.back();
                held.pop_back();
            }
        }
        publishCount();
    }
    for (const Connection& c : held) {
        close(c.hSocket);
    }
}

void RelayHandshakeQueue::Serve(Worker* worker) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cond.wait(lock, [&] { return m_bStop || !m_Ready.empty(); });
        if (m_bStop) {
            return;
        }
        Connection c = m_Ready.front();
        m_Ready.pop_front();
        --m_nIdle;
        // Adopted under the lock: Stop either finds the socket here and closes it, or has
        // already set the flag that ends this loop.
        worker->m_Socket.Attach(c.hSocket);
        lock.unlock();
        const int answer = m_pHandler->OnRelayConnection(&worker->m_Socket, c.ip, c.port,
                                                         c.handshake);
        bool linger = false;
        if (!IsRelayAnswerSuccess(answer) && answer >= 0 && answer <= 0xFF) {
            const uint8_t byte = static_cast<uint8_t>(answer);
            linger = worker->m_Socket.SendAllPoll(&byte, 1) == 1;
        }
        lock.lock();
        if (linger && !m_bStop) {
            // The linger ends its limit after the accept, as the reads' limits do.
            c.hSocket = worker->m_Socket.Detach();
            c.lingering = true;
            c.limit = m_Timing.dwRefusalLingerMs;
            if (c.hSocket >= 0) {
                m_Arrived.push_back(c);
                WakeWaiter();
            }
        }
        lock.unlock();
        // Nothing left when the handler kept the connection or it went to the linger.
        worker->m_Socket.Close();
        lock.lock();
        ++m_nIdle;
    }
}

void RelayHandshakeQueue::Stop() {
    std::vector<std::unique_ptr<Worker>> workers;
    std::unique_ptr<Waiter> waiter;
    std::deque<Connection> ready;
    std::vector<Connection> arrived;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bStop && m_pWaiter == nullptr && m_Workers.empty()) {
            return;
        }
        m_bStop = true;
        for (auto& w : m_Workers) {
            w->m_Socket.Close();
        }
        m_cond.notify_all();
        WakeWaiter();
        workers.swap(m_Workers);
        waiter.swap(m_pWaiter);
    }
    for (auto& w : workers) {
        w->Stop();
    }
    if (waiter) {
        waiter->Stop();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ready.swap(m_Ready);
        arrived.swap(m_Arrived);
        // The workers counted themselves idle again on their way out.
        m_nIdle = 0;
        m_nWaiting = 0;
        if (m_hWake >= 0) {
            close(m_hWake);
            m_hWake = -1;
        }
    }
    for (const Connection& c : ready) {
        close(c.hSocket);
    }
    for (const Connection& c : arrived) {
        close(c.hSocket);
    }
}

size_t RelayHandshakeQueue::GetWorkerCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Workers.size();
}

size_t RelayHandshakeQueue::GetWaitingCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nWaiting + m_Arrived.size();
}
