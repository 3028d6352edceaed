#pragma once
// Small helpers of the recorder tests: frames with and without the size prefix, and the
// record a test expects, written from the format table.

#include <cstdint>
#include <vector>

#include "media/record/ConTestReader.h"

// A video key frame as the media library encodes it: {u16 w, u16 h, u32 0} then `fill`.
inline std::vector<uint8_t> PrefixedFrame(uint16_t w, uint16_t h, size_t bodyBytes,
                                          uint8_t fill = 0x5A) {
    std::vector<uint8_t> f(8 + bodyBytes, fill);
    f[0] = static_cast<uint8_t>(w);
    f[1] = static_cast<uint8_t>(w >> 8);
    f[2] = static_cast<uint8_t>(h);
    f[3] = static_cast<uint8_t>(h >> 8);
    f[4] = f[5] = f[6] = f[7] = 0;
    return f;
}

struct ExpectedRecord {
    uint8_t type, key, payloadType;
    uint16_t width, height;
    uint32_t owner, channel, timestamp;
    std::vector<uint8_t> payload;
};

inline ExpectedRecord StartMarker(uint8_t streamType, uint32_t owner, uint32_t channel,
                                  uint32_t ts) {
    return {0xFF, streamType, 0, 0, 0, owner, channel, ts, {}};
}
inline ExpectedRecord StopMarker(uint8_t streamType, uint32_t owner, uint32_t channel,
                                 uint32_t ts) {
    return {0xFE, streamType, 0, 0, 0, owner, channel, ts, {}};
}

[[nodiscard]] inline bool SameRecord(const ConTestRecord& r, const ExpectedRecord& e) {
    return r.type == e.type && r.key == e.key && r.payloadType == e.payloadType &&
           r.reserved == 0 && r.width == e.width && r.height == e.height &&
           r.owner == e.owner && r.channel == e.channel && r.timestamp == e.timestamp &&
           r.payload == e.payload;
}
