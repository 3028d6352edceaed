#pragma once
// Little-endian field access for wire formats, and a bounds-checked reader and writer.
// Every read checks the remaining length first; a failed read yields 0 and marks the reader.

#include <cstddef>
#include <cstdint>
#include <cstring>

inline void PutU16LE(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32LE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t GetU16LE(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32LE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

class ByteReader {
public:
    ByteReader(const void* data, size_t len)
        : m_p(static_cast<const uint8_t*>(data)), m_len(len) {}

    size_t Remaining() const { return m_bFailed ? 0 : m_len - m_pos; }
    size_t Position() const { return m_pos; }
    bool Failed() const { return m_bFailed; }
    bool Has(size_t n) const { return !m_bFailed && n <= m_len - m_pos; }

    uint8_t U8() { return Has(1) ? m_p[m_pos++] : Fail<uint8_t>(); }
    uint16_t U16() {
        if (!Has(2)) return Fail<uint16_t>();
        const uint16_t v = GetU16LE(m_p + m_pos);
        m_pos += 2;
        return v;
    }
    uint32_t U32() {
        if (!Has(4)) return Fail<uint32_t>();
        const uint32_t v = GetU32LE(m_p + m_pos);
        m_pos += 4;
        return v;
    }
    // Copies n bytes; on a short buffer copies nothing, zero-fills out and fails.
    bool Bytes(void* out, size_t n) {
        if (!Has(n)) {
            memset(out, 0, n);
            Fail<int>();
            return false;
        }
        memcpy(out, m_p + m_pos, n);
        m_pos += n;
        return true;
    }
    bool Skip(size_t n) {
        if (!Has(n)) return Fail<bool>();
        m_pos += n;
        return true;
    }
    // Pointer to the next n bytes without copying, or null when fewer remain.
    const uint8_t* Peek(size_t n) const { return Has(n) ? m_p + m_pos : nullptr; }

private:
    template <typename T>
    T Fail() {
        m_bFailed = true;
        return T{};
    }
    const uint8_t* m_p;
    size_t m_len;
    size_t m_pos = 0;
    bool m_bFailed = false;
};

// Writes into a caller's buffer of known capacity; a write that does not fit writes nothing
// and marks the writer.
class ByteWriter {
public:
    ByteWriter(void* data, size_t cap) : m_p(static_cast<uint8_t*>(data)), m_cap(cap) {}

    size_t Position() const { return m_pos; }
    bool Failed() const { return m_bFailed; }

    void U8(uint8_t v) {
        if (Room(1)) m_p[m_pos++] = v;
    }
    void U16(uint16_t v) {
        if (Room(2)) {
            PutU16LE(m_p + m_pos, v);
            m_pos += 2;
        }
    }
    void U32(uint32_t v) {
        if (Room(4)) {
            PutU32LE(m_p + m_pos, v);
            m_pos += 4;
        }
    }
    void Bytes(const void* src, size_t n) {
        if (Room(n)) {
            if (n) memcpy(m_p + m_pos, src, n);
            m_pos += n;
        }
    }
    void Zeros(size_t n) {
        if (Room(n)) {
            memset(m_p + m_pos, 0, n);
            m_pos += n;
        }
    }

private:
    bool Room(size_t n) {
        if (m_bFailed || n > m_cap - m_pos) {
            m_bFailed = true;
            return false;
        }
        return true;
    }
    uint8_t* m_p;
    size_t m_cap;
    size_t m_pos = 0;
    bool m_bFailed = false;
};
