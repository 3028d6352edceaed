#pragma once
// The 16-byte header that frames every message on the signalling links and in the session
// framework: u32 magic, cmd, param, len, all little-endian. The payload follows directly.

#include <cstddef>
#include <cstdint>

constexpr uint32_t MSG_HEADER_MAGIC = 0x646101BB;  // BB 01 61 64 on the wire
constexpr uint32_t MSG_CMD_KEEPALIVE = 1;
constexpr size_t MSG_HEADER_SIZE = 16;
// A payload longer than this means a broken link.
constexpr uint32_t MSG_MAX_PAYLOAD = 40960000;

#pragma pack(push, 1)
struct tag_MSG_HEADER {
    uint32_t magic;
    uint32_t cmd;
    uint32_t param;  // on the management-server link: the peer id, 0 = the server
    uint32_t len;    // payload bytes after the header
};
#pragma pack(pop)
static_assert(sizeof(tag_MSG_HEADER) == MSG_HEADER_SIZE);

// The form of a message in a length-prefixed queue: u32 length (host order), then the bytes.
// In send queues the bytes are header + payload, so the prefix holds 16 + len.
#pragma pack(push, 1)
struct tag_QUEUED_BUFFER {
    uint32_t len;
    uint8_t data[1];
};
#pragma pack(pop)
constexpr size_t QUEUED_BUFFER_PREFIX = 4;

enum class MsgHeaderCheck {
    Ok,
    Short,     // fewer than 16 bytes
    BadMagic,  // the stream is out of step
    TooLong,   // len above MSG_MAX_PAYLOAD
};

// Writes the 16 header bytes at out.
void EncodeMsgHeader(uint8_t* out, uint32_t cmd, uint32_t param, uint32_t len);
// Reads and checks a header from avail bytes at in. Fills *out whenever 16 bytes are there.
[[nodiscard]] MsgHeaderCheck DecodeMsgHeader(const uint8_t* in, size_t avail,
                                             tag_MSG_HEADER* out);

// A new[] block holding header + payload (withPrefix: as a tag_QUEUED_BUFFER whose prefix is
// 16 + len). Null for a payload over the cap or a failed allocation. The caller owns it.
uint8_t* NewFramedMessage(uint32_t cmd, uint32_t param, const void* payload, uint32_t len,
                          bool withPrefix);
// Size of the block NewFramedMessage returns.
inline size_t FramedMessageSize(uint32_t len, bool withPrefix) {
    return (withPrefix ? QUEUED_BUFFER_PREFIX : 0) + MSG_HEADER_SIZE + static_cast<size_t>(len);
}
