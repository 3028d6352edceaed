#pragma once
// An event object: manual-reset (stays set until Reset) or auto-reset (one waiter takes it).

#include <condition_variable>
#include <mutex>

#include "platform/Win32Types.h"

constexpr DWORD INFINITE_WAIT = 0xFFFFFFFF;

class PlatformEvent {
public:
    PlatformEvent(bool manualReset, bool initiallySet);
    PlatformEvent(const PlatformEvent&) = delete;
    PlatformEvent& operator=(const PlatformEvent&) = delete;

    // Any thread.
    void Set();
    // Any thread.
    void Reset();
    // Any thread. Waits up to ms milliseconds (INFINITE_WAIT: no limit); true when the event
    // was set. An auto-reset event is taken (reset) by the waiter that sees it.
    bool Wait(DWORD ms);
    // Any thread. Whether the event is set, without taking it.
    bool IsSet() const;

private:
    const bool m_bManualReset;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bSet;
};
