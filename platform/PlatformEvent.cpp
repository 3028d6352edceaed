/*
 * Builds a waitable event from a flag, a mutex and a condition variable; Set raises the flag
 * before it notifies, so a later Wait returns at once.
 */
#include "platform/PlatformEvent.h"

#include <chrono>

PlatformEvent::PlatformEvent(bool manualReset, bool initiallySet)
    : m_bManualReset(manualReset), m_bSet(initiallySet) {}

void PlatformEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSet = true;
    }
    if (m_bManualReset) {
        m_cond.notify_all();
    } else {
        m_cond.notify_one();
    }
}

void PlatformEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSet = false;
}

bool PlatformEvent::Wait(DWORD ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The flag is tested again after each wake-up, so spurious ones do not end the wait.
    const auto ready = [this] { return m_bSet; };
    if (ms == INFINITE_WAIT) {
        m_cond.wait(lock, ready);
    } else if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
        return false;
    }
    if (!m_bManualReset) {
        // Cleared under the same lock that saw it set, so two waiters cannot take one Set.
        m_bSet = false;
    }
    return true;
}

bool PlatformEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bSet;
}
