#pragma once
// The one way the program starts a thread of its own. A derived class supplies Run and its
// own stop flag; the owner calls Start and Stop. Stop gives Run 3000 ms to notice the flag,
// then joins without limit.

#include <pthread.h>

#include <atomic>
#include <memory>

#include "platform/Win32Types.h"

class ZRThread {
public:
    ZRThread();
    // Neither stops nor joins: owners call Stop first. A thread still held here is detached
    // (asserted in debug builds), and a body that has not begun yet never runs.
    virtual ~ZRThread();
    ZRThread(const ZRThread&) = delete;
    ZRThread& operator=(const ZRThread&) = delete;

    // Owner thread. Starts the thread if none is held; whether one is held afterwards.
    bool Start();
    // Owner thread, or the thread itself (which then releases its handle without joining).
    // On the owner's side it returns only when no Run of this object is left running: it
    // waits up to the exit wait for Run to return, then joins; a body that stopped itself
    // earlier is waited for without limit after the exit wait. Returns at once when already
    // stopped and no such body runs. Two concurrent calls join the thread once.
    void Stop();

    // Any thread. The kernel id of the running thread (0 before the first start).
    DWORD GetThreadId() const { return m_dwThreadId.load(); }
    // Any thread. Whether Start was called and Stop not yet.
    bool IsThreadStopped() const { return m_bStopped.load() != 0; }
    // Any thread. Whether a thread of this object was started and its Run has not returned,
    // also after the body stopped itself.
    bool IsRunning() const;

    // How long Stop waits for the exit event before the unbounded join.
    static constexpr DWORD kExitWaitMs = 3000;

protected:
    virtual void Run() = 0;

private:
    struct Control;
    static void* ThreadEntry(void* arg);

    std::atomic<DWORD> m_dwThreadId{0};
    // Shared with the thread itself, so that the thread's last steps never touch a
    // destroyed object. Holds the exit event and the native handle.
    std::shared_ptr<Control> m_control;
    std::atomic<int32_t> m_bStopped{1};
};
