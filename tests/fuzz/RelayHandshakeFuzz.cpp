// The handshake decoder of the relay's accept path over every prefix of the input, each
// copied into a block of exactly its size, checking that what it says it needs agrees with
// what it decoded.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "media/relay/RelayRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 + STREAM_REQUEST_SIZE + 16) {
        size = 4 + STREAM_REQUEST_SIZE + 16;
    }
    for (size_t len = 0; len <= size; ++len) {
        std::unique_ptr<uint8_t[]> in(new uint8_t[len ? len : 1]);
        memcpy(in.get(), data, len);
        tag_RELAY_HANDSHAKE h;
        size_t need = 0;
        const RelayHandshakeStatus s = DecodeRelayHandshake(in.get(), len, &h, &need);
        if (s == RelayHandshakeStatus::NeedMore) {
            if (need <= len) __builtin_trap();
            continue;
        }
        if (need > len || need < 4) __builtin_trap();
        const size_t want = h.kind == RelayHandshakeKind::Publish     ? 8
                            : h.kind == RelayHandshakeKind::Subscribe ? 4 + STREAM_REQUEST_SIZE
                                                                      : 4;
        if (need != want) __builtin_trap();
        if (h.kind == RelayHandshakeKind::Subscribe) {
            for (const auto& a : h.request.Address) {
                if (strnlen(a, RELAY_ADDRESS_SIZE) >= RELAY_ADDRESS_SIZE) __builtin_trap();
            }
        }
    }
    return 0;
}
