// The jitter buffer under pushes, pops, clock steps and delay changes that the input
// chooses: each operation is a byte (modulo 4) and its operands. Pushed packets carry
// headers, sizes and Length fields from the input, so that lengths that disagree with the
// block are tried too. Every popped packet is read whole.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzJitterPop.h"
#include "media/relay/ReceiveBufferManager.h"

namespace {
DWORD g_now = 1;
DWORD FuzzClock() { return g_now; }

class Input {
public:
    Input(const uint8_t* d, size_t n) : m_d(d), m_n(n) {}
    bool Empty() const { return m_pos >= m_n; }
    uint32_t Take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v |= static_cast<uint32_t>(m_pos < m_n ? m_d[m_pos] : 0) << (8 * i);
            ++m_pos;
        }
        return v;
    }

private:
    const uint8_t* m_d;
    size_t m_n;
    size_t m_pos = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_now = 1;
    ReceiveBufferManager buffer(tag_RELAY_TIMING(), FuzzClock);
    Input in(data, size);
    while (!in.Empty()) {
        switch (in.Take(1) % 4) {
            case 0: {
                const uint32_t blockSize = in.Take(2) % 300;
                uint8_t* block = new uint8_t[blockSize ? blockSize : 1]();
                for (uint32_t i = 0; i < blockSize && i < 12; ++i) {
                    block[i] = static_cast<uint8_t>(in.Take(1));
                }
                if (blockSize >= 12) {
                    // Length mostly near the block's payload size.
                    const uint32_t length = (blockSize - 12) + (in.Take(1) % 5) - 2;
                    memcpy(block + 8, &length, 4);
                }
                if (!buffer.PushPacket(block, blockSize)) {
                    delete[] block;
                }
                break;
            }
            case 1:
                FuzzPopAndReadWhole(buffer);
                break;
            case 2:
                g_now += in.Take(2);
                break;
            case 3:
                buffer.SetDelay(in.Take(2));
                break;
        }
    }
    return 0;
}
