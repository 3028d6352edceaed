#pragma once
// The thread of a device hub. It can be stopped from any thread, including from inside
// its own body (a consumer that stops from its callback): it is then detached and finishes
// by itself, and the next Start waits until it has. Internal; callers serialise Start and
// Stop.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class CHubWorker {
public:
    typedef std::function<void(const std::atomic<bool>& stop)> Body;

    CHubWorker() = default;
    // Stops and waits (hubs live as long as the process, so never on the worker itself).
    ~CHubWorker();
    CHubWorker(const CHubWorker&) = delete;
    CHubWorker& operator=(const CHubWorker&) = delete;

    // Runs body on a new thread. A thread that was told to stop is waited for first, or,
    // when Start is called on it, simply keeps running (the stop is withdrawn). False when
    // the system refuses a thread.
    bool Start(Body body);
    // Asks the body to return; waits for it unless called on the worker itself.
    void Stop();
    bool IsRunning() const { return m_bRunning; }

private:
    // Shared by the worker object and its thread, so the thread's last steps never touch
    // a worker that went on to a new thread.
    struct Run {
        Body body;
        std::atomic<bool> stop{false};
        std::mutex lock;
        std::condition_variable ended;
        bool bDone = false;
    };
    static void* Entry(void* arg);
    bool IsOnWorker() const;
    void WaitEnded();

    std::shared_ptr<Run> m_run;  // the latest thread's, until it has been waited for
    pthread_t m_thread{};
    bool m_bJoinable = false;
    bool m_bRunning = false;
};
