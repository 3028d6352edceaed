#pragma once
// The input of a fuzz target as a relay link's bytes: the packet reader takes exactly what
// it asks for, and fails once the bytes run out.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/relay/RelayStreamReader.h"

class FuzzMemorySource : public IRelayByteSource {
public:
    FuzzMemorySource(const uint8_t* d, size_t n) : m_d(d), m_n(n) {}
    bool ReadHeader(uint8_t* buf, uint32_t n) override { return Read(buf, n); }
    bool ReadPayload(uint8_t* buf, uint32_t n) override { return Read(buf, n); }

private:
    bool Read(uint8_t* buf, uint32_t n) {
        if (m_n - m_pos < n) return false;
        memcpy(buf, m_d + m_pos, n);
        m_pos += n;
        return true;
    }
    const uint8_t* m_d;
    size_t m_n;
    size_t m_pos = 0;
};
