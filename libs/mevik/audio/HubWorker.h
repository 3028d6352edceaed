#pragma once
// The thread of a device hub. It can be stopped from any thread, including from inside
// its own body (a consumer that stops from its callback): it then finishes by itself and
// is joined by the next Start. Internal; callers serialise Start and Stop.

#include <pthread.h>

#include <atomic>
#include <functional>

class CHubWorker {
public:
    typedef std::function<void(const std::atomic<bool>& stop)> Body;

    CHubWorker() = default;
    // Stops and joins (never called on the worker itself: hubs live as long as the process).
    ~CHubWorker();
    CHubWorker(const CHubWorker&) = delete;
    CHubWorker& operator=(const CHubWorker&) = delete;

    // Runs body on a new thread. A thread that was told to stop is joined first, or, when
    // Start is called on it, simply keeps running (the stop is withdrawn). False when the
    // system refuses a thread.
    bool Start(Body body);
    // Asks the body to return; joins unless called on the worker itself.
    void Stop();
    bool IsRunning() const { return m_bRunning; }
    bool IsWorkerThread() const;

private:
    static void* Entry(void* arg);

    Body m_body;
    pthread_t m_thread{};
    bool m_bHaveThread = false;
    bool m_bRunning = false;
    std::atomic<bool> m_stop{false};
};
