#include "framework/runtime/ZRDataPool2.h"

#include <cstring>
#include <new>

ZRDataPool2::~ZRDataPool2() { ZRDataPool2::Clear(); }

bool ZRDataPool2::Append(uint8_t* block) {
    ZRAutoLock lock(m_lock);
    try {
        m_blocks.push_back(block);
    } catch (const std::bad_alloc&) {
        delete[] block;
        return false;
    }
    m_dwInCount.store(static_cast<uint32_t>(m_blocks.size()), std::memory_order_release);
    return true;
}

bool ZRDataPool2::PushCopy(const void* data, int32_t len) {
    if (len <= 0 || data == nullptr) {
        return false;
    }
    uint8_t* block = new (std::nothrow) uint8_t[static_cast<size_t>(len)];
    if (block == nullptr) {
        return false;
    }
    memcpy(block, data, static_cast<size_t>(len));
    return Append(block);
}

bool ZRDataPool2::PushOwned(uint8_t* block) {
    if (block == nullptr) {
        return false;
    }
    return Append(block);
}

bool ZRDataPool2::PushWithLength(const void* data, int32_t len) {
    if (len <= 0 || data == nullptr) {
        return false;
    }
    uint8_t* block = new (std::nothrow) uint8_t[static_cast<size_t>(len) + 8];
    if (block == nullptr) {
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(len);
    memcpy(block, &n, 4);  // host order, read back by the same process
    memcpy(block + 4, data, static_cast<size_t>(len));
    return Append(block);
}

bool ZRDataPool2::TakeBatch() {
    if (m_dwInCount.load(std::memory_order_acquire) == 0) {
        return false;
    }
    ZRAutoLock lock(m_lock);
    if (m_blocks.empty()) {
        return false;
    }
    // The consumers' ring is empty; it keeps its array and serves the producers next.
    m_Taken.swap(m_blocks);
    m_dwInCount.store(0, std::memory_order_release);
    m_dwOutCount.store(static_cast<uint32_t>(m_Taken.size()), std::memory_order_release);
    return true;
}

uint8_t* ZRDataPool2::Pop() {
    if (m_dwOutCount.load(std::memory_order_acquire) == 0 &&
        m_dwInCount.load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    ZRAutoLock lock(m_PopLock);
    if (m_Taken.empty() && !TakeBatch()) {
        return nullptr;
    }
    uint8_t* block = m_Taken.front();
    m_Taken.pop_front();
    m_dwOutCount.store(static_cast<uint32_t>(m_Taken.size()), std::memory_order_release);
    return block;
}

uint8_t* ZRDataPool2::PeekFront() {
    ZRAutoLock lock(m_PopLock);
    if (m_Taken.empty() && !TakeBatch()) {
        return nullptr;
    }
    return m_Taken.front();
}

uint8_t* ZRDataPool2::PeekBack() {
    ZRAutoLock pop(m_PopLock);
    ZRAutoLock lock(m_lock);
    if (!m_blocks.empty()) {
        return m_blocks.back();
    }
    return m_Taken.empty() ? nullptr : m_Taken.back();
}

uint32_t ZRDataPool2::GetCount() {
    // Read consumers' side first: a batch moving over meanwhile is then counted once at
    // most too few, never twice.
    const uint32_t out = m_dwOutCount.load(std::memory_order_acquire);
    return out + m_dwInCount.load(std::memory_order_acquire);
}

void ZRDataPool2::Clear() {
    ZRBlockRing dropped;
    ZRBlockRing newer;
    {
        ZRAutoLock pop(m_PopLock);
        ZRAutoLock lock(m_lock);
        dropped.swap(m_Taken);
        newer.swap(m_blocks);
        m_dwInCount.store(0);
        m_dwOutCount.store(0);
    }
    for (uint8_t* block : dropped) {
        delete[] block;
    }
    for (uint8_t* block : newer) {
        delete[] block;
    }
}
