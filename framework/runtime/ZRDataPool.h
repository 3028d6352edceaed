#pragma once
// A locked FIFO queue of ZRDataBuffer objects, each knowing its length.

#include <cstdint>
#include <list>

#include "framework/runtime/ZRCritSec.h"

class ZRDataBuffer {
public:
    // Takes a block allocated with new[].
    ZRDataBuffer(uint8_t* data, uint32_t len) : m_pData(data), m_dwLength(len) {}
    virtual ~ZRDataBuffer() { delete[] m_pData; }
    ZRDataBuffer(const ZRDataBuffer&) = delete;
    ZRDataBuffer& operator=(const ZRDataBuffer&) = delete;

    uint8_t* GetData() const { return m_pData; }
    // Gives the block back without freeing it; the buffer is empty afterwards.
    uint8_t* Release() {
        uint8_t* data = m_pData;
        m_pData = nullptr;
        m_dwLength = 0;
        return data;
    }
    uint32_t GetLength() const { return m_dwLength; }

private:
    uint8_t* m_pData;
    uint32_t m_dwLength;
};

class ZRDataPool {
public:
    ZRDataPool() = default;
    // Deletes every buffer still queued.
    virtual ~ZRDataPool();
    ZRDataPool(const ZRDataPool&) = delete;
    ZRDataPool& operator=(const ZRDataPool&) = delete;

    // Any thread. Queues a copy of len bytes; nothing for len 0 or a failed allocation.
    virtual bool PushCopy(const void* data, uint32_t len);
    // Any thread. Queues the caller's new[] block, which the queue owns from then on. Every
    // false (len 0, a null block, memory running out) leaves the block with the caller.
    virtual bool PushOwned(uint8_t* block, uint32_t len);
    // Any thread. The oldest buffer, removed; the caller deletes it. Null when empty.
    virtual ZRDataBuffer* Pop();
    // Single consumer only. Still owned by the queue.
    virtual ZRDataBuffer* PeekFront();
    virtual ZRDataBuffer* PeekBack();
    // Any thread.
    virtual uint32_t GetCount();
    // Any thread. Sum of the lengths of the queued buffers.
    virtual uint32_t GetTotalBytes();
    // Any thread. Deletes every queued buffer.
    virtual void Clear();

protected:
    ZRCritSec m_lock;
    // Guarded by m_lock.
    std::list<ZRDataBuffer*> m_buffers;
    uint32_t m_dwCount = 0;
    uint32_t m_dwTotalBytes = 0;

private:
    // False (nothing queued, the buffer still the caller's) when memory runs out.
    bool Append(ZRDataBuffer* buffer);
};
