#include "framework/runtime/ZRDataPool2.h"

#include <cstring>
#include <mutex>
#include <new>

ZRDataPool2::~ZRDataPool2() { ZRDataPool2::Clear(); }

bool ZRDataPool2::Append(uint8_t* block, uint32_t bytes) {
    std::lock_guard<ZRShortLock> lock(m_PushLock);
    try {
        m_blocks.push_back(block, bytes);
    } catch (const std::bad_alloc&) {
        delete[] block;
        return false;
    }
    m_dwInCount.store(static_cast<uint32_t>(m_blocks.size()), std::memory_order_release);
    return true;
}

namespace {
void Fill(uint8_t* block, const void* data, uint32_t len, uint32_t offset) {
    if (offset != 0) {
        memcpy(block, &len, 4);  // host order, read back by the same process
    }
    memcpy(block + offset, data, len);
}
}  // namespace

bool ZRDataPool2::PushBlock(const void* data, uint32_t len, uint32_t offset, uint32_t bytes) {
    uint8_t* unfit = nullptr;
    {
        std::lock_guard<ZRShortLock> lock(m_PushLock);
        if (!m_Spares.empty()) {
            const ZRBlockRing::Entry spare = m_Spares.back();
            m_Spares.pop_back();
            if (spare.bytes >= bytes && spare.bytes / 2 <= bytes) {
                // Filled under the lock: one hold for the whole push.
                Fill(spare.block, data, len, offset);
                try {
                    m_blocks.push_back(spare.block, spare.bytes);
                } catch (const std::bad_alloc&) {
                    delete[] spare.block;
                    return false;
                }
                m_dwInCount.store(static_cast<uint32_t>(m_blocks.size()),
                                  std::memory_order_release);
                return true;
            }
            unfit = spare.block;
        }
    }
    delete[] unfit;
    uint8_t* block = new (std::nothrow) uint8_t[bytes];
    if (block == nullptr) {
        return false;
    }
    Fill(block, data, len, offset);
    return Append(block, bytes);
}

bool ZRDataPool2::PushCopy(const void* data, int32_t len) {
    if (len <= 0 || data == nullptr) {
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(len);
    return PushBlock(data, n, 0, n);
}

bool ZRDataPool2::PushOwned(uint8_t* block) {
    if (block == nullptr) {
        return false;
    }
    return Append(block, 0);
}

bool ZRDataPool2::PushWithLength(const void* data, int32_t len) {
    if (len <= 0 || data == nullptr) {
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(len);
    return PushBlock(data, n, 4, n + 8);
}

bool ZRDataPool2::TakeBatch() {
    if (m_dwInCount.load(std::memory_order_acquire) == 0) {
        return false;
    }
    std::lock_guard<ZRShortLock> lock(m_PushLock);
    if (m_blocks.empty()) {
        return false;
    }
    // The consumers' ring is empty; it keeps its array and serves the producers next.
    m_Taken.swap(m_blocks);
    m_dwInCount.store(0, std::memory_order_release);
    m_dwOutCount.store(static_cast<uint32_t>(m_Taken.size()), std::memory_order_release);
    HandOver();
    return true;
}

void ZRDataPool2::HandOver() {
    if (m_Spares.empty()) {
        m_Spares.swap(m_Refill);
        return;
    }
    // What does not fit, or finds no room when the array cannot grow, stays for the next
    // time.
    try {
        while (!m_Refill.empty() && m_Spares.size() < kMaxSpares) {
            m_Spares.push_back(m_Refill.back().block, m_Refill.back().bytes);
            m_Refill.pop_back();
        }
    } catch (const std::bad_alloc&) {
    }
}

void ZRDataPool2::Refill(uint32_t bytes) {
    if (bytes == 0 || bytes > kSpareBytes || m_Refill.size() >= kMaxSpares) {
        return;
    }
    uint8_t* spare = new (std::nothrow) uint8_t[bytes];
    if (spare == nullptr) {
        return;
    }
    try {
        m_Refill.push_back(spare, bytes);
    } catch (const std::bad_alloc&) {
        delete[] spare;
        return;
    }
    // While a long batch is popped, its producers are already copying the next blocks: they
    // get spares every kHandOver pops rather than only with the next batch (and while their
    // side is full, the consumer does not take their lock on every pop).
    if (m_Refill.size() % kHandOver == 0) {
        std::lock_guard<ZRShortLock> lock(m_PushLock);
        HandOver();
    }
}

uint8_t* ZRDataPool2::Pop() {
    if (m_dwOutCount.load(std::memory_order_acquire) == 0 &&
        m_dwInCount.load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    std::lock_guard<ZRShortLock> lock(m_PopLock);
    if (m_Taken.empty() && !TakeBatch()) {
        return nullptr;
    }
    const ZRBlockRing::Entry taken = m_Taken.front();
    m_Taken.pop_front();
    m_dwOutCount.store(static_cast<uint32_t>(m_Taken.size()), std::memory_order_release);
    Refill(taken.bytes);
    return taken.block;
}

uint8_t* ZRDataPool2::PeekFront() {
    std::lock_guard<ZRShortLock> lock(m_PopLock);
    if (m_Taken.empty() && !TakeBatch()) {
        return nullptr;
    }
    return m_Taken.front().block;
}

uint8_t* ZRDataPool2::PeekBack() {
    std::lock_guard<ZRShortLock> pop(m_PopLock);
    std::lock_guard<ZRShortLock> lock(m_PushLock);
    if (!m_blocks.empty()) {
        return m_blocks.back().block;
    }
    return m_Taken.empty() ? nullptr : m_Taken.back().block;
}

uint32_t ZRDataPool2::GetCount() {
    // Read consumers' side first: a batch moving over meanwhile is then counted once at
    // most too few, never twice.
    const uint32_t out = m_dwOutCount.load(std::memory_order_acquire);
    return out + m_dwInCount.load(std::memory_order_acquire);
}

void ZRDataPool2::Clear() {
    ZRBlockRing dropped[4];
    {
        std::lock_guard<ZRShortLock> pop(m_PopLock);
        std::lock_guard<ZRShortLock> lock(m_PushLock);
        dropped[0].swap(m_Taken);
        dropped[1].swap(m_blocks);
        dropped[2].swap(m_Spares);
        dropped[3].swap(m_Refill);
        m_dwInCount.store(0);
        m_dwOutCount.store(0);
    }
    for (const ZRBlockRing& ring : dropped) {
        for (const ZRBlockRing::Entry& e : ring) {
            delete[] e.block;
        }
    }
}
