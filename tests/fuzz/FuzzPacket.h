#pragma once
// How the dispatcher fuzz targets read an input: the first byte picks a command of the
// command table (or, when it is 0xFF, the next four bytes give any command id), the next four
// bytes the peer, the rest is the payload. The payload is copied into a block of its own
// size, so that any read past it is caught.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class FuzzPacket {
public:
    // Command: a table record with the command id in dwId. False when the input names no
    // command (empty, or 0xFF without four bytes after it).
    template <typename Command>
    bool Parse(const uint8_t* data, size_t size, const Command* table, size_t count) {
        if (size < 1) {
            return false;
        }
        size_t pos = 1;
        if (data[0] == 0xFF) {
            if (size < 5) {
                return false;
            }
            m_cmd = Read32(data + 1);
            pos = 5;
        } else {
            m_cmd = table[data[0] % count].dwId;
        }
        m_peer = 0;
        if (size - pos >= 4) {
            m_peer = Read32(data + pos);
            pos += 4;
        }
        m_len = size - pos;
        m_payload.reset(new uint8_t[m_len ? m_len : 1]);
        memcpy(m_payload.get(), data + pos, m_len);
        return true;
    }

    uint32_t Cmd() const { return m_cmd; }
    uint32_t Peer() const { return m_peer; }
    // Null when the payload is empty.
    const uint8_t* Payload() const { return m_len ? m_payload.get() : nullptr; }
    int32_t Length() const { return static_cast<int32_t>(m_len); }

private:
    static uint32_t Read32(const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }

    uint32_t m_cmd = 0;
    uint32_t m_peer = 0;
    size_t m_len = 0;
    std::unique_ptr<uint8_t[]> m_payload;
};
