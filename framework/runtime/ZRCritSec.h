#pragma once
// The program's lock: a recursive mutex (re-entrant for its owning thread, as a Win32
// critical section is), and the guard that holds one for a scope. ZRShortLock: a lock for
// very short holds that threads on other cores take often.

#include <pthread.h>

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

// A lock for holds of a few hundred instructions that threads on two cores take often. A
// waiter spins a while before it sleeps (glibc's adaptive mutex), so that a short hold does
// not cost it a sleep and a wake-up. Not re-entrant. Holds with std::lock_guard.
class ZRShortLock {
public:
    ZRShortLock() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~ZRShortLock() { pthread_mutex_destroy(&m_mutex); }
    ZRShortLock(const ZRShortLock&) = delete;
    ZRShortLock& operator=(const ZRShortLock&) = delete;

    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};
