#pragma once
// The packets of every stream-relay connection: a 12-byte header followed by Length payload
// bytes, packets back to back with no other framing. Media packets carry audio (payload
// types 0..99) or video (100 + the codec id); control packets (payload type 254) carry a
// relay command in the sequence field.
//
// All multi-byte fields are little-endian. Headers are read and written field by field
// here; the packed record exists for code that keeps a header in memory.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct tag_MEDIA_PACKET_HEADER {
    uint8_t PayloadType;  // 0..99 audio codec, 100..253 video (100 + codec), 254 control
    uint8_t Flags;        // bit 0 key frame, bits 1-2 always set by senders, bits 3-7 fps
    uint16_t Seq;         // media: sequence number; control: the RELAY_COMMAND code
    uint32_t Timestamp;   // media: capture time in ms; control: the sender's tick
    uint32_t Length;      // payload bytes after the header
};
#pragma pack(pop)
static_assert(sizeof(tag_MEDIA_PACKET_HEADER) == 12, "media packet header is 12 bytes");
static_assert(offsetof(tag_MEDIA_PACKET_HEADER, Flags) == 1);
static_assert(offsetof(tag_MEDIA_PACKET_HEADER, Seq) == 2);
static_assert(offsetof(tag_MEDIA_PACKET_HEADER, Timestamp) == 4);
static_assert(offsetof(tag_MEDIA_PACKET_HEADER, Length) == 8);

constexpr size_t MEDIA_PACKET_HEADER_SIZE = 12;
constexpr uint8_t MEDIA_PAYLOAD_VIDEO_BASE = 100;
constexpr uint8_t MEDIA_PAYLOAD_CONTROL = 254;
// Never sent; receivers reject it.
constexpr uint8_t MEDIA_PAYLOAD_INVALID = 255;
// Largest payload of a media packet.
constexpr uint32_t MEDIA_MAX_PAYLOAD = 0x100000;
// Senders always set bits 1 and 2 of the flags of a media packet.
constexpr uint8_t MEDIA_FLAGS_FIXED = 6;
constexpr uint8_t MEDIA_FLAG_KEY = 1;

// Which media the receiver of a stream wants.
enum STREAM_MODE : uint8_t {
    STREAM_MODE_NONE = 0,
    STREAM_MODE_ALL = 1,
    STREAM_MODE_VIDEO = 2,
    STREAM_MODE_AUDIO = 3,
};

// Control commands. The side that accepted the TCP connection sends the base code, the
// side that opened it the base code + RELAY_CMD_OPENER_OFFSET; receivers treat both alike.
// A heart-beat is echoed with the code it came with.
enum RELAY_COMMAND : uint16_t {
    RELAY_CMD_HEARTBEAT = 3,     // u32 tick of the sender
    RELAY_CMD_KEEPALIVE = 14,    // u32 tick of the sender
    RELAY_CMD_SET_MODE = 15,     // u8 STREAM_MODE
    RELAY_CMD_KEYFRAME = 17,     // no payload
    RELAY_CMD_TRANSPARENT = 19,  // u8 type, then up to 499 data bytes
};
constexpr uint16_t RELAY_CMD_OPENER_OFFSET = 100;
// Payload bytes a control command may carry.
constexpr uint32_t RELAY_COMMAND_MAX_DATA = 500;

// The opener's form of a command code.
constexpr uint16_t RelayOpenerCode(RELAY_COMMAND base) {
    return static_cast<uint16_t>(base + RELAY_CMD_OPENER_OFFSET);
}
// The base form of either form of a command code (codes outside both ranges unchanged).
constexpr uint16_t RelayBaseCode(uint16_t code) {
    return code >= RELAY_CMD_OPENER_OFFSET + RELAY_CMD_HEARTBEAT &&
                   code <= RELAY_CMD_OPENER_OFFSET + RELAY_CMD_TRANSPARENT
               ? static_cast<uint16_t>(code - RELAY_CMD_OPENER_OFFSET)
               : code;
}

inline bool IsAudioPayload(uint8_t type) { return type < MEDIA_PAYLOAD_VIDEO_BASE; }
inline bool IsVideoPayload(uint8_t type) {
    return type >= MEDIA_PAYLOAD_VIDEO_BASE && type < MEDIA_PAYLOAD_CONTROL;
}
// The flags of a media packet: rate × 8 | 6 | key.
inline uint8_t MediaPacketFlags(uint8_t frameRate, uint8_t key) {
    return static_cast<uint8_t>((frameRate << 3) | MEDIA_FLAGS_FIXED | (key & MEDIA_FLAG_KEY));
}

// Writes the 12 header bytes at out.
void EncodeMediaHeader(uint8_t* out, const tag_MEDIA_PACKET_HEADER& h);
// Reads 12 header bytes from in (the caller has checked that they are there).
tag_MEDIA_PACKET_HEADER DecodeMediaHeader(const uint8_t* in);

// The form of a packet in a send queue (a tag_QUEUED_BUFFER): [u32 12 + Length][header]
// [payload]; only the bytes after the first word are written to the socket.
constexpr size_t QueuedMediaPacketSize(uint32_t payloadLen) {
    return 4 + MEDIA_PACKET_HEADER_SIZE + static_cast<size_t>(payloadLen);
}
// A new[] block of that form; null when the payload is over MEDIA_MAX_PAYLOAD or memory runs
// out. payload may be null only with payloadLen 0. The caller owns the block.
uint8_t* NewQueuedMediaPacket(const tag_MEDIA_PACKET_HEADER& h, const void* payload,
                              uint32_t payloadLen);
// A queued control packet {254, 0, code, tick, len}[data]; null when len is over
// RELAY_COMMAND_MAX_DATA or memory runs out.
uint8_t* NewQueuedRelayCommand(uint16_t code, uint32_t tick, const void* data, uint32_t len);
