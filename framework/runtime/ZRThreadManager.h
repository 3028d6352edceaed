#pragma once
// Runs the body of an event interface on a thread of its own, so that one class can own
// several worker loops and tell them apart by param.

#include <atomic>

#include "framework/runtime/ZRThread.h"

class ZRThreadManagerEvent {
public:
    virtual ~ZRThreadManagerEvent() = default;
    // Runs on the manager's thread; loops until the manager reports IsStopped.
    virtual void OnThreadRun(DWORD param) = 0;
};

class ZRThreadManager : public ZRThread {
public:
    ZRThreadManager() = default;
    ~ZRThreadManager() override = default;

    // Owner thread. Stops and joins a body still running from an earlier start, then runs
    // event->OnThreadRun(param) once on a new thread (a null event: a thread that ends at
    // once). The result of ZRThread::Start.
    bool Start(DWORD param, ZRThreadManagerEvent* event);
    // Any thread; the body polls it.
    bool IsStopped() const { return m_bStop.load() != 0; }
    // Owner thread. Raises the stop flag, joins, forgets the event.
    void Stop();

    // Owner thread. The param of the current or last body.
    DWORD GetParam() const { return m_dwParam.load(); }

protected:
    void Run() override;

private:
    std::atomic<uint8_t> m_bStop{1};
    std::atomic<ZRThreadManagerEvent*> m_pEvent{nullptr};  // borrowed from the owner
    std::atomic<DWORD> m_dwParam{0};
};
