// libFuzzer target over the relay-list builder: the input fills a device record (304 bytes)
// and a peer's media address record (348 bytes) followed by the terminal's two relay blocks;
// missing bytes are zero. Every built slot must stay terminated within its 30 bytes, also
// when the record's slots carry no terminator.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "media/channels/RelayList.h"

namespace {

template <typename T>
T Take(const uint8_t*& p, size_t& n) {
    T value;
    memset(&value, 0, sizeof(T));
    const size_t k = n < sizeof(T) ? n : sizeof(T);
    memcpy(&value, p, k);
    p += k;
    n -= k;
    return value;
}

void Check(const tag_RELAY_SERVER& e) {
    for (int i = 0; i < 4; ++i) {
        if (strnlen(e.AddressA[i], 30) >= 30 || strnlen(e.AddressB[i], 30) >= 30) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* p = data;
    size_t n = size;
    const auto device = Take<tag_DEVICE_CHANNEL_INFO>(p, n);
    const auto peer = Take<tag_MEDIA_ADDRESS_INFO>(p, n);
    const auto own1 = Take<tag_VTDU_INFO>(p, n);
    const auto own2 = Take<tag_VTDU_INFO>(p, n);

    tag_RELAY_SERVER list[2];
    const int count = BuildDeviceRelayList(device, own1, own2, list);
    if (count < 1 || count > 2) abort();
    for (int i = 0; i < count; ++i) Check(list[i]);

    Check(BuildUserRelayEntry(peer.VTDU[0], peer.VTDU[1], own1, own2));
    return 0;
}
