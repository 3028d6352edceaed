/*
 * Turns relay handshake records into wire bytes and back. The handshake decoder keeps no state
 * between calls: the caller passes everything received from the first byte on, and calls again
 * with more after NeedMore. Encoder and decoder walk the request in the same field order, so a
 * change to one needs the other.
 */
#include "media/relay/RelayRecords.h"

#include <cstring>

#include "platform/ByteOrder.h"

void EncodeStreamRequest(uint8_t* out, const tag_STREAM_REQUEST& r) {
    ByteWriter w(out, STREAM_REQUEST_SIZE);
    for (const auto& address : r.Address) {
        // Stopping at 29 leaves at least one zero: a 9-character address gets 21, and the slot
        // stays 30 bytes.
        const size_t n = strnlen(address, RELAY_ADDRESS_SIZE - 1);
        w.Bytes(address, n);
        w.Zeros(RELAY_ADDRESS_SIZE - n);
    }
    w.U16(r.Port);
    // Zeros go out whatever r.Reserved holds; decoding keeps the peer's bytes.
    w.Zeros(2);
    w.U32(r.StreamID);
    w.U32(r.ReceiverID);
    w.U32(r.Flag);
}

tag_STREAM_REQUEST DecodeStreamRequest(const uint8_t* in) {
    tag_STREAM_REQUEST r{};
    ByteReader rd(in, STREAM_REQUEST_SIZE);
    for (auto& address : r.Address) {
        rd.Bytes(address, RELAY_ADDRESS_SIZE);
        address[RELAY_ADDRESS_SIZE - 1] = '\0';
    }
    r.Port = rd.U16();
    rd.Bytes(r.Reserved, sizeof(r.Reserved));
    r.StreamID = rd.U32();
    r.ReceiverID = rd.U32();
    r.Flag = rd.U32();
    return r;
}

RelayHandshakeStatus DecodeRelayHandshake(const uint8_t* data, size_t len,
                                          tag_RELAY_HANDSHAKE* out, size_t* need) {
    if (len < 4) {
        *need = 4;
        return RelayHandshakeStatus::NeedMore;
    }
    tag_RELAY_HANDSHAKE h;
    h.dwWord = GetU32LE(data);
    size_t body = 0;
    switch (h.dwWord) {
        case RELAY_CONNECT_PUBLISH:
            h.kind = RelayHandshakeKind::Publish;
            body = 4;
            break;
        case RELAY_CONNECT_SUBSCRIBE:
            h.kind = RelayHandshakeKind::Subscribe;
            body = STREAM_REQUEST_SIZE;
            break;
        case RELAY_CONNECT_CONTROL:
            h.kind = RelayHandshakeKind::Control;
            break;
        default:
            // An unknown word completes at 4 bytes, leaving the decision to the caller.
            h.kind = RelayHandshakeKind::Other;
            break;
    }
    *need = 4 + body;
    // A subscribe with 100 bytes stops here with *need = 140 and *out untouched.
    if (len < *need) {
        return RelayHandshakeStatus::NeedMore;
    }
    if (h.kind == RelayHandshakeKind::Publish) {
        h.dwStreamId = GetU32LE(data + 4);
    } else if (h.kind == RelayHandshakeKind::Subscribe) {
        h.request = DecodeStreamRequest(data + 4);
    }
    *out = h;
    return RelayHandshakeStatus::Complete;
}
