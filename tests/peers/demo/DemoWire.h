#pragma once
// The records of the demo's management server that carry the demo relay, written at their
// offsets on loopback.

#include <cstdint>

#include "peers/CmsWire.h"

namespace demowire {

// The relay that carries the demo streams.
constexpr uint32_t kRelayId = 1;

// A 128-byte server entry: u32 id, four 30-byte addresses, u32 port.
inline void VtduAddress(cmswire::Buf* b, uint32_t id, uint16_t port) {
    b->U32(id).Field("127.0.0.1", 30).Zeros(90).U32(port);
}

// A 172-byte relay block: u32 id, four 30-byte addresses, 30 reserved, u16 port, 16 reserved.
inline void VtduInfo(cmswire::Buf* b, uint32_t id, uint16_t port) {
    b->U32(id).Field("127.0.0.1", 30).Zeros(90).Zeros(30).U16(port).Zeros(16);
}

// The stream key under which the demo publisher publishes an online user's camera.
inline uint32_t UserStreamKey(uint32_t terminalId) { return 600000 + terminalId; }
// The stream key a demo operator's terminal publishes its own camera under (apart from the
// publisher's keys).
inline uint32_t OperatorStreamKey(uint32_t terminalId) { return 700000 + terminalId; }

}  // namespace demowire
