/*
 * Encodes and decodes the integers of the MCU link byte by byte, so the layouts shown here depend
 * on neither struct padding nor the machine's byte order. A packet is read in a fixed sequence:
 * header, length check, allocation, payload. The own name is converted to UTF-8 in a larger buffer
 * and cut there before it reaches the caller's.
 */
#include "media/channels/MeetingMcuLink.h"

#include <cstring>
#include <new>

#include "framework/runtime/ZRCodePage.h"

namespace {

// Low byte first: 0x646101BB goes out as BB 01 61 64.
void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

void EncodeMcuHello(uint8_t* out, const tag_MCU_HELLO& hello) {
    PutU32(out + 0, MCU_HELLO_MAGIC);
    PutU32(out + 4, MCU_HELLO_COMMAND);
    PutU32(out + 8, 0);
    PutU32(out + 12, 0);
    uint8_t* body = out + MCU_HELLO_HEADER_SIZE;
    PutU32(body + 0, hello.roomId);
    PutU32(body + 4, hello.streamKey);
    PutU32(body + 8, hello.memberId);
    // Four single bytes fill offsets 12 to 15, which puts the user id at 16 and ends the body at
    // 20.
    body[12] = hello.channelNumber;
    body[13] = hello.cameraNumber;
    body[14] = 1;
    body[15] = hello.ownRole;
    PutU32(body + 16, hello.userId);
}

uint8_t DecodeMcuAnswerResult(const uint8_t* answer) { return answer[4]; }

size_t Utf8BoundaryPrefix(const char* utf8, size_t n) {
    // Example: 'a' followed by E4 BD with n = 3. The loop steps back over BD, the lead byte E4 is
    // at index 1 and needs 3 bytes, 1 + 3 exceeds 3, so the result is 1.
    const auto* s = reinterpret_cast<const uint8_t*>(utf8);
    // The lead byte of the last character: the last byte that is no continuation byte.
    size_t lead = n;
    while (lead > 0 && (s[lead - 1] & 0xC0) == 0x80) --lead;
    if (lead == 0) return 0;
    --lead;
    const uint8_t b = s[lead];
    // Stays 1 for ASCII and for a byte that is no valid lead, which then counts as a whole
    // character.
    size_t need = 1;
    if ((b & 0xE0) == 0xC0) need = 2;
    else if ((b & 0xF0) == 0xE0) need = 3;
    else if ((b & 0xF8) == 0xF0) need = 4;
    return lead + need <= n ? n : lead;
}

uint32_t BuildMcuNameText(const char* ansiName, char* out) {
    memset(out, 0, MCU_NAME_MAX_BYTES);
    if (ansiName == nullptr || ansiName[0] == '\0') return 1;
    // Converted with room to spare, then cut where a whole character ends.
    char full[MCU_NAME_MAX_BYTES * 2 + 8] = {};
    const int n = AnsiToUtf8(full, sizeof(full) - 1, ansiName,
                             static_cast<int32_t>(strnlen(ansiName, MCU_NAME_MAX_BYTES * 2)));
    // A conversion result of zero or less becomes an empty name, so the function returns 1.
    size_t len = n > 0 ? static_cast<size_t>(n) : 0;
    // Keeps at most 499 bytes; the memset above has already put the terminator behind them.
    if (len > MCU_NAME_MAX_BYTES - 1) len = Utf8BoundaryPrefix(full, MCU_NAME_MAX_BYTES - 1);
    memcpy(out, full, len);
    return static_cast<uint32_t>(len + 1);
}

McuReadResult ReadMcuPacket(IRelayByteSource& source, tag_MEDIA_PACKET_HEADER* header,
                            uint8_t** packet) {
    *packet = nullptr;
    uint8_t raw[MEDIA_PACKET_HEADER_SIZE];
    if (!source.ReadHeader(raw, MEDIA_PACKET_HEADER_SIZE)) return McuReadResult::Lost;
    *header = DecodeMediaHeader(raw);
    if (header->Length > MEDIA_MAX_PAYLOAD) return McuReadResult::Lost;
    if (header->Length == 0) return McuReadResult::Empty;
    // The header's raw bytes go in front of the payload, so the block holds the packet as it was
    // received.
    uint8_t* block = new (std::nothrow) uint8_t[MEDIA_PACKET_HEADER_SIZE + header->Length];
    if (block == nullptr) return McuReadResult::Lost;
    memcpy(block, raw, MEDIA_PACKET_HEADER_SIZE);
    if (!source.ReadPayload(block + MEDIA_PACKET_HEADER_SIZE, header->Length)) {
        // Freed here because *packet is still null and the caller has nothing to release.
        delete[] block;
        return McuReadResult::Lost;
    }
    *packet = block;
    return McuReadResult::Packet;
}

bool DecodeMcuPtz(const uint8_t* payload, uint32_t length, uint32_t* command, uint32_t* param) {
    if (payload == nullptr || length != MCU_PTZ_PAYLOAD_SIZE) return false;
    *command = uint32_t(payload[0]) | uint32_t(payload[1]) << 8 | uint32_t(payload[2]) << 16 |
               uint32_t(payload[3]) << 24;
    *param = uint32_t(payload[4]) | uint32_t(payload[5]) << 8 | uint32_t(payload[6]) << 16 |
             uint32_t(payload[7]) << 24;
    return true;
}
