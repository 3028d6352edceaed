#pragma once
// How a receiving side reads the packets of a relay link: exactly 12 header bytes, then the
// payload the header announces (at most 0x100000), from any byte source. The receive loop
// reads a socket through it; the fuzz target reads memory.

#include <cstdint>

#include "media/relay/MediaPacket.h"

class IRelayByteSource {
public:
    // Exactly n bytes into buf; false when the source ends or fails first.
    virtual bool ReadHeader(uint8_t* buf, uint32_t n) = 0;
    // The same for a payload (the receive loop gives it a time limit of its own).
    virtual bool ReadPayload(uint8_t* buf, uint32_t n) = 0;

protected:
    ~IRelayByteSource() = default;
};

enum class RelayReadResult : uint8_t {
    Packet,     // buf holds the header and its Length payload bytes
    Lost,       // the source ended or failed
    Oversized,  // a header announced more than 0x100000 bytes: the stream cannot be framed
};

// What a received packet asks of the receiving side.
enum class RelayPacketKind : uint8_t {
    Media,      // goes to the jitter buffer
    Heartbeat,  // sent back unchanged, with the code it came with
    Ignored,    // any other control packet
};

// buf: room for 12 + 0x100000 bytes. *header is filled whenever 12 bytes came.
RelayReadResult ReadRelayPacket(IRelayByteSource& source, uint8_t* buf,
                                tag_MEDIA_PACKET_HEADER* header);
RelayPacketKind ClassifyRelayPacket(const tag_MEDIA_PACKET_HEADER& header);
