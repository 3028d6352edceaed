/*
 * Queues heap blocks in order and keeps a running count and byte total in step with the list, all
 * under one lock. Both pushes wrap their block in a ZRDataBuffer and link it through Append; Pop
 * undoes that bookkeeping and hands the wrapper over.
 */
#include "framework/runtime/ZRDataPool.h"

#include <cstring>
#include <new>

// The qualified call fixes this class's Clear, as deriving parts are already gone here.
ZRDataPool::~ZRDataPool() { ZRDataPool::Clear(); }

bool ZRDataPool::Append(ZRDataBuffer* buffer) {
    ZRAutoLock lock(m_lock);
    try {
        // The only step that can throw comes first, so a failure leaves both totals unchanged.
        m_buffers.push_back(buffer);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++m_dwCount;
    m_dwTotalBytes += buffer->GetLength();
    return true;
}

bool ZRDataPool::PushCopy(const void* data, uint32_t len) {
    if (len == 0 || data == nullptr) {
        return false;
    }
    // Allocating and copying happen before Append takes the lock, so a large copy does not hold up
    // other threads.
    uint8_t* block = new (std::nothrow) uint8_t[len];
    if (block == nullptr) {
        return false;
    }
    memcpy(block, data, len);
    ZRDataBuffer* buffer = new (std::nothrow) ZRDataBuffer(block, len);
    if (buffer == nullptr) {
        delete[] block;
        return false;
    }
    if (!Append(buffer)) {
        delete buffer;  // the copy is ours: it goes with its wrapper
        return false;
    }
    return true;
}

bool ZRDataPool::PushOwned(uint8_t* block, uint32_t len) {
    if (len == 0 || block == nullptr) {
        return false;
    }
    ZRDataBuffer* buffer = new (std::nothrow) ZRDataBuffer(block, len);
    if (buffer == nullptr) {
        return false;
    }
    if (!Append(buffer)) {
        buffer->Release();  // the block stays the caller's; only the wrapper goes
        delete buffer;
        return false;
    }
    return true;
}

ZRDataBuffer* ZRDataPool::Pop() {
    ZRAutoLock lock(m_lock);
    if (m_buffers.empty()) {
        return nullptr;
    }
    ZRDataBuffer* buffer = m_buffers.front();
    m_buffers.pop_front();
    --m_dwCount;
    // Must equal what Append added: calling Release on a buffer still queued makes its length 0
    // and leaves the total too high.
    m_dwTotalBytes -= buffer->GetLength();
    return buffer;
}

ZRDataBuffer* ZRDataPool::PeekFront() {
    ZRAutoLock lock(m_lock);
    // The lock ends on return, so the pointer holds only until a Pop or Clear.
    return m_buffers.empty() ? nullptr : m_buffers.front();
}

ZRDataBuffer* ZRDataPool::PeekBack() {
    ZRAutoLock lock(m_lock);
    return m_buffers.empty() ? nullptr : m_buffers.back();
}

uint32_t ZRDataPool::GetCount() {
    ZRAutoLock lock(m_lock);
    return m_dwCount;
}

uint32_t ZRDataPool::GetTotalBytes() {
    ZRAutoLock lock(m_lock);
    return m_dwTotalBytes;
}

void ZRDataPool::Clear() {
    std::list<ZRDataBuffer*> dropped;
    {
        ZRAutoLock lock(m_lock);
        // Swapping empties the queue in one short hold; the deletes then run unlocked.
        dropped.swap(m_buffers);
        m_dwCount = 0;
        m_dwTotalBytes = 0;
    }
    for (ZRDataBuffer* buffer : dropped) {
        delete buffer;
    }
}
