#pragma once
// The server's relay records written byte by byte at their wire offsets, for the channels'
// tests: a 304-byte device channel record and a 172-byte relay block.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "peers/CmsWire.h"

namespace relayrecords {

template <typename T>
T From(const std::vector<uint8_t>& bytes) {
    T value;
    EXPECT_EQ(bytes.size(), sizeof(T));
    memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// A relay of a device record: id, first address slot (raw 30 bytes when raw), port.
struct Relay {
    uint32_t id;
    std::string address;
    uint32_t port;
    bool raw = false;  // the slot is filled with address repeated, without a terminator
};

inline void PutSlot(cmswire::Buf& b, const Relay& r) {
    if (r.raw) {
        std::string bytes;
        while (bytes.size() < 30) bytes += r.address;
        b.Bytes(bytes.data(), 30);
    } else {
        b.Field(r.address, 30);
    }
}

// Answer 0x51, device 0x52, channel 3, id 0x54, stream 0x5555 (or the one given), device
// addresses 10.0.0.5 and 192.168.1.9.
inline std::vector<uint8_t> DeviceRecord(uint32_t devicePort, uint8_t directOnly, const Relay& d1,
                                  const Relay& d2, uint32_t streamId = 0x5555) {
    cmswire::Buf b;
    b.U32(0x51).U32(0x52).U32(3).U32(0x54).U32(streamId);  // 0: answer, device, no, id, stream
    b.U32(0x0A000005).U32(0xC0A80109).U32(0).U32(0);     // 20: device addresses
    b.U32(devicePort);                                   // 36
    b.U32(d1.id);                                        // 40: first relay
    PutSlot(b, d1);
    b.Field("second-" + d1.address, 30).Zeros(60).U32(d1.port);
    b.U32(d2.id);                                        // 168: second relay
    PutSlot(b, d2);
    b.Zeros(90).U32(d2.port);
    b.Zeros(5).U8(directOnly).Zeros(2);                  // 296
    EXPECT_EQ(b.Size(), 304u);
    return b.b;
}

inline std::vector<uint8_t> Block(const Relay& r) {
    cmswire::Buf b;
    b.U32(r.id);
    PutSlot(b, r);
    b.Zeros(90).Zeros(30).U16(static_cast<uint16_t>(r.port)).Zeros(16);
    EXPECT_EQ(b.Size(), 172u);
    return b.b;
}

}  // namespace relayrecords
