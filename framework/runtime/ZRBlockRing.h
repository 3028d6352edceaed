#pragma once
// A FIFO of block pointers, each with the size its owner allocated it with (0: unknown), in
// one circular array. Pushing and popping allocate nothing once the array has grown to the
// deepest the queue has been; it doubles when full and is freed with the ring. The blocks
// themselves are not owned: whoever holds the ring frees them. Not locked: its owner guards
// it.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

class ZRBlockRing {
public:
    struct Entry {
        uint8_t* block;
        uint32_t bytes;  // the size of the allocation; 0 where the ring was not told
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        reference operator*() const { return m_ring->m_slots[m_ring->Slot(m_index)]; }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++m_index;
            return old;
        }
        bool operator==(const const_iterator& o) const { return m_index == o.m_index; }
        bool operator!=(const const_iterator& o) const { return m_index != o.m_index; }

    private:
        friend class ZRBlockRing;
        const_iterator(const ZRBlockRing* ring, size_t index) : m_ring(ring), m_index(index) {}
        const ZRBlockRing* m_ring = nullptr;
        size_t m_index = 0;  // position counted from the front
    };
    using iterator = const_iterator;
    using value_type = Entry;

    ZRBlockRing() = default;
    ~ZRBlockRing() { delete[] m_slots; }
    ZRBlockRing(const ZRBlockRing&) = delete;
    ZRBlockRing& operator=(const ZRBlockRing&) = delete;

    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    // Not empty.
    const Entry& front() const { return m_slots[m_head]; }
    const Entry& back() const { return m_slots[Slot(m_size - 1)]; }

    // Throws std::bad_alloc when the array must grow and cannot; the ring is then unchanged.
    void push_back(uint8_t* block, uint32_t bytes = 0) {
        if (m_size == m_capacity) {
            Grow();
        }
        m_slots[Slot(m_size)] = Entry{block, bytes};
        ++m_size;
    }
    // Not empty.
    void pop_front() {
        m_head = (m_head + 1) & (m_capacity - 1);
        --m_size;
    }
    // Not empty.
    void pop_back() { --m_size; }
    // Forgets every pointer; keeps the array for the next pushes.
    void clear() {
        m_head = 0;
        m_size = 0;
    }
    void swap(ZRBlockRing& o) {
        std::swap(m_slots, o.m_slots);
        std::swap(m_capacity, o.m_capacity);
        std::swap(m_head, o.m_head);
        std::swap(m_size, o.m_size);
    }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }

private:
    static constexpr size_t kFirstCapacity = 64;

    // The capacity is a power of two, so wrapping is a mask.
    size_t Slot(size_t index) const { return (m_head + index) & (m_capacity - 1); }

    void Grow() {
        const size_t capacity = m_capacity == 0 ? kFirstCapacity : m_capacity * 2;
        Entry* grown = new Entry[capacity];
        for (size_t i = 0; i < m_size; ++i) {
            grown[i] = m_slots[Slot(i)];
        }
        delete[] m_slots;
        m_slots = grown;
        m_capacity = capacity;
        m_head = 0;
    }

    Entry* m_slots = nullptr;
    size_t m_capacity = 0;
    size_t m_head = 0;
    size_t m_size = 0;
};
