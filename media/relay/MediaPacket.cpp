/*
 * Converts packet headers between the record and their 12 wire bytes, and builds blocks ready for
 * a send queue. A relay command is put into a header and passed through the media packet builder,
 * so both kinds get the same layout.
 */
#include "media/relay/MediaPacket.h"

#include <cstring>
#include <new>

#include "platform/ByteOrder.h"

void EncodeMediaHeader(uint8_t* out, const tag_MEDIA_PACKET_HEADER& h) {
    out[0] = h.PayloadType;
    out[1] = h.Flags;
    PutU16LE(out + 2, h.Seq);
    PutU32LE(out + 4, h.Timestamp);
    PutU32LE(out + 8, h.Length);
}

tag_MEDIA_PACKET_HEADER DecodeMediaHeader(const uint8_t* in) {
    tag_MEDIA_PACKET_HEADER h;
    h.PayloadType = in[0];
    h.Flags = in[1];
    h.Seq = GetU16LE(in + 2);
    h.Timestamp = GetU32LE(in + 4);
    h.Length = GetU32LE(in + 8);
    return h;
}

uint8_t* NewQueuedMediaPacket(const tag_MEDIA_PACKET_HEADER& h, const void* payload,
                              uint32_t payloadLen) {
    if (payloadLen > MEDIA_MAX_PAYLOAD || (payloadLen != 0 && payload == nullptr)) {
        return nullptr;
    }
    uint8_t* block = new (std::nothrow) uint8_t[QueuedMediaPacketSize(payloadLen)];
    if (block == nullptr) {
        return nullptr;
    }
    // The queue prefix is in host order, as every queued block's.
    const uint32_t prefix = static_cast<uint32_t>(MEDIA_PACKET_HEADER_SIZE + payloadLen);
    memcpy(block, &prefix, 4);
    tag_MEDIA_PACKET_HEADER header = h;
    // The caller's Length is replaced, so the header cannot disagree with the bytes that follow
    // it. A 5-byte payload gives a prefix of 17 and a block of 21 bytes.
    header.Length = payloadLen;
    EncodeMediaHeader(block + 4, header);
    if (payloadLen != 0) {
        memcpy(block + 4 + MEDIA_PACKET_HEADER_SIZE, payload, payloadLen);
    }
    return block;
}

uint8_t* NewQueuedRelayCommand(uint16_t code, uint32_t tick, const void* data, uint32_t len) {
    if (len > RELAY_COMMAND_MAX_DATA) {
        return nullptr;
    }
    // The command code travels in Seq and the tick in Timestamp.
    tag_MEDIA_PACKET_HEADER h{MEDIA_PAYLOAD_CONTROL, 0, code, tick, len};
    return NewQueuedMediaPacket(h, data, len);
}
