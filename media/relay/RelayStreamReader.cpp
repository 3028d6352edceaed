/*
 * Reads one packet per call, header first and then the payload it announces, and sorts packets by
 * their header alone.
 */
#include "media/relay/RelayStreamReader.h"

RelayReadResult ReadRelayPacket(IRelayByteSource& source, uint8_t* buf,
                                tag_MEDIA_PACKET_HEADER* header) {
    if (!source.ReadHeader(buf, static_cast<uint32_t>(MEDIA_PACKET_HEADER_SIZE))) {
        return RelayReadResult::Lost;
    }
    *header = DecodeMediaHeader(buf);
    // Checked before any payload byte is read, because buf has no room for more; a Length of
    // exactly 0x100000 still passes.
    if (header->Length > MEDIA_MAX_PAYLOAD) {
        return RelayReadResult::Oversized;
    }
    if (header->Length > 0 &&
        !source.ReadPayload(buf + MEDIA_PACKET_HEADER_SIZE, header->Length)) {
        return RelayReadResult::Lost;
    }
    return RelayReadResult::Packet;
}

RelayPacketKind ClassifyRelayPacket(const tag_MEDIA_PACKET_HEADER& header) {
    if (header.PayloadType != MEDIA_PAYLOAD_CONTROL) {
        return RelayPacketKind::Media;
    }
    // A heart-beat code with a Length other than 4 ends up Ignored.
    if (RelayBaseCode(header.Seq) == RELAY_CMD_HEARTBEAT && header.Length == 4) {
        return RelayPacketKind::Heartbeat;
    }
    return RelayPacketKind::Ignored;
}
