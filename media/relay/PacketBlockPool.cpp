/*
 * Keeps returned blocks in one list per power-of-two size and hands them out again before
 * allocating new ones. Taking and giving must use the same capacity, since it selects the list and
 * keeps the byte total right.
 */
#include "media/relay/PacketBlockPool.h"

#include <new>

PacketBlockPool::~PacketBlockPool() {
    for (std::vector<uint8_t*>& blocks : m_free) {
        for (uint8_t* b : blocks) {
            delete[] b;
        }
    }
}

size_t PacketBlockPool::ClassOf(uint32_t capacity) {
    size_t c = 0;
    for (uint32_t s = kMinBlock; s < capacity; s <<= 1) {
        ++c;
    }
    return c;
}

uint8_t* PacketBlockPool::Take(uint32_t size, uint32_t* capacity) {
    uint32_t cap = kMinBlock;
    while (cap < size) {
        cap <<= 1;
    }
    const size_t c = ClassOf(cap);
    // The class lists grow only when a block is given back, so a class may not exist yet.
    if (c < m_free.size() && !m_free[c].empty()) {
        uint8_t* b = m_free[c].back();
        m_free[c].pop_back();
        m_kept -= cap;
        *capacity = cap;
        return b;
    }
    uint8_t* b = new (std::nothrow) uint8_t[cap];
    *capacity = b != nullptr ? cap : 0;
    return b;
}

void PacketBlockPool::Give(uint8_t* block, uint32_t capacity) {
    if (block == nullptr) {
        return;
    }
    const size_t c = ClassOf(capacity);
    // Only blocks this pool sized; anything else is freed.
    const bool ours = capacity >= kMinBlock && (capacity & (capacity - 1)) == 0;
    // An odd size must not be filed: 300 would land in class 1, whose blocks are handed out as 512
    // bytes.
    if (!ours || m_kept + capacity > kMaxBytes) {
        delete[] block;
        return;
    }
    if (c >= m_free.size()) {
        m_free.resize(c + 1);
    }
    if (m_free[c].size() >= kPerClass) {
        delete[] block;
        return;
    }
    if (m_free[c].capacity() < kPerClass) {
        m_free[c].reserve(kPerClass);
    }
    m_free[c].push_back(block);
    m_kept += capacity;
}
