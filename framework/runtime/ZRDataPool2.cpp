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
    m_dwCount.store(m_dwCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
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

uint8_t* ZRDataPool2::Pop() {
    if (m_dwCount.load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    ZRAutoLock lock(m_lock);
    if (m_blocks.empty()) {
        return nullptr;
    }
    uint8_t* block = m_blocks.front();
    m_blocks.pop_front();
    m_dwCount.store(m_dwCount.load(std::memory_order_relaxed) - 1, std::memory_order_release);
    return block;
}

uint8_t* ZRDataPool2::PeekFront() {
    ZRAutoLock lock(m_lock);
    return m_blocks.empty() ? nullptr : m_blocks.front();
}

uint8_t* ZRDataPool2::PeekBack() {
    ZRAutoLock lock(m_lock);
    return m_blocks.empty() ? nullptr : m_blocks.back();
}

uint32_t ZRDataPool2::GetCount() { return m_dwCount.load(std::memory_order_acquire); }

void ZRDataPool2::Clear() {
    ZRBlockRing dropped;
    {
        ZRAutoLock lock(m_lock);
        dropped.swap(m_blocks);
        m_dwCount = 0;
    }
    for (uint8_t* block : dropped) {
        delete[] block;
    }
}
