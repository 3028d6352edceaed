#pragma once
// Framix's own lock classes. The plug-in is loaded by hosts outside NUVRO and links nothing of
// NUVRO's runtime, so it carries these two: a section re-entrant for the thread that holds
// it, and a guard that holds one for a scope.

#include <mutex>

class ZRCritSec {
public:
    ZRCritSec() = default;
    virtual ~ZRCritSec() = default;
    ZRCritSec(const ZRCritSec&) = delete;
    ZRCritSec& operator=(const ZRCritSec&) = delete;

    void Lock() { m_section.lock(); }      // any thread; re-entrant
    void Unlock() { m_section.unlock(); }  // the holding thread only

private:
    std::recursive_mutex m_section;
};

class ZRAutoLock {
public:
    explicit ZRAutoLock(ZRCritSec& section) : m_pSection(&section) { m_pSection->Lock(); }
    virtual ~ZRAutoLock() { m_pSection->Unlock(); }
    ZRAutoLock(const ZRAutoLock&) = delete;
    ZRAutoLock& operator=(const ZRAutoLock&) = delete;

private:
    ZRCritSec* m_pSection;  // borrowed; outlives the guard
};
