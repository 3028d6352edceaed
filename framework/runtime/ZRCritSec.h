#pragma once
// The program's lock: a recursive mutex (re-entrant for its owning thread, as a Win32
// critical section is), and the guard that holds one for a scope.

#include <mutex>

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
