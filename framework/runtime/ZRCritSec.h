#pragma once
// The program's lock: a recursive mutex (re-entrant for its owning thread, as a Win32
// critical section is), and the guard that holds one for a scope. ZRShortLock: a lock for
// very short holds that threads on other cores take often.

#include <atomic>
#include <mutex>
#include <thread>

class ZRCritSec {
public:
    ZRCritSec() = default;
    virtual ~ZRCritSec() = default;
    ZRCritSec(const ZRCritSec&) = delete;
    ZRCritSec& operator=(const ZRCritSec&) = delete;

    // Any thread.
    void Lock() { m_mutex.lock(); }
    // The thread that holds the lock.
    void Unlock() { m_mutex.unlock(); }

    // Lets std::lock_guard and std::unique_lock hold a ZRCritSec.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class ZRAutoLock {
public:
    explicit ZRAutoLock(ZRCritSec* cs) : m_pCritSec(cs) { m_pCritSec->Lock(); }
    explicit ZRAutoLock(ZRCritSec& cs) : ZRAutoLock(&cs) {}
    virtual ~ZRAutoLock() { m_pCritSec->Unlock(); }
    ZRAutoLock(const ZRAutoLock&) = delete;
    ZRAutoLock& operator=(const ZRAutoLock&) = delete;

private:
    ZRCritSec* m_pCritSec;  // borrowed; outlives the guard
};

// A lock for holds of a few hundred instructions that threads on two cores take often. A
// waiter spins a while before it yields its core, so that a short hold costs it neither a
// sleep nor a wake-up, and releasing is one store. Not re-entrant. Holds with
// std::lock_guard.
class ZRShortLock {
public:
    ZRShortLock() = default;
    ZRShortLock(const ZRShortLock&) = delete;
    ZRShortLock& operator=(const ZRShortLock&) = delete;

    void lock() {
        for (int spins = 0; m_held.exchange(true, std::memory_order_acquire); ++spins) {
            // Waits reading, so the line is not pulled back and forth while the holder works.
            while (m_held.load(std::memory_order_relaxed)) {
                if (spins < kSpins) {
                    ++spins;
                    Relax();
                } else {
                    std::this_thread::yield();
                }
            }
        }
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    static constexpr int kSpins = 200;
    static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    std::atomic<bool> m_held{false};
};
