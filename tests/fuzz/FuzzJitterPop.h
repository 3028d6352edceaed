#pragma once
// One pop from a jitter buffer, as the fuzz targets make it: a popped packet is read whole
// (header and Length payload bytes), so that a length that runs past its block is caught,
// then freed.

#include <cstdint>

#include "media/relay/ReceiveBufferManager.h"

inline void FuzzPopAndReadWhole(ReceiveBufferManager& buffer) {
    uint8_t type, key, rate;
    uint8_t* packet = nullptr;
    uint32_t length, ts, span;
    if (buffer.PopPacket(&type, &packet, &length, &key, &rate, &ts, &span)) {
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < 12 + length; ++i) sum = static_cast<uint8_t>(sum + packet[i]);
        (void)sum;
        delete[] packet;
    }
}
