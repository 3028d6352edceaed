#pragma once
// A first-in first-out queue in one array that doubles when full and never shrinks, so a
// queue that has reached its working depth moves elements without allocating (a std::list
// allocates a node per element, a std::deque a chunk every few dozen).
//
// Threads: not locked; the owner locks.

#include <cstddef>
#include <utility>
#include <vector>

template <typename T>
class RingQueue {
public:
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // Not empty.
    T& front() { return m_slots[m_head]; }
    T& back() { return m_slots[(m_head + m_count - 1) % m_slots.size()]; }
    void push_back(T value) {
        if (m_count == m_slots.size()) {
            Grow();
        }
        m_slots[(m_head + m_count) % m_slots.size()] = std::move(value);
        ++m_count;
    }
    // Not empty.
    void pop_front() {
        m_head = (m_head + 1) % m_slots.size();
        --m_count;
    }
    void clear() {
        m_head = 0;
        m_count = 0;
    }
    // Calls f on every element, oldest first.
    template <typename F>
    void ForEach(F f) {
        for (size_t i = 0; i < m_count; ++i) {
            f(m_slots[(m_head + i) % m_slots.size()]);
        }
    }

private:
    void Grow() {
        std::vector<T> bigger(m_slots.empty() ? 64 : m_slots.size() * 2);
        for (size_t i = 0; i < m_count; ++i) {
            bigger[i] = std::move(m_slots[(m_head + i) % m_slots.size()]);
        }
        m_slots.swap(bigger);
        m_head = 0;
    }

    std::vector<T> m_slots;
    size_t m_head = 0;
    size_t m_count = 0;
};
