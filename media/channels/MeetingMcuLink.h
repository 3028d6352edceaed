#pragma once
// The bytes of the MCU link of a meeting channel: the hello the terminal opens it with, the
// MCU's 8-byte answer, the control codes both sides send as media packets of type 254, and
// the own display name the terminal introduces itself with after each accepted hello.
//
// Threads: any; plain functions on caller buffers.

#include <cstddef>
#include <cstdint>

#include "media/relay/RelayStreamReader.h"

// The framed header of the hello: {magic, command, param 0, length 0}; the length word is 0
// although the 20 hello bytes follow.
constexpr uint32_t MCU_HELLO_MAGIC = 0x646101BB;
constexpr uint32_t MCU_HELLO_COMMAND = 10115;
constexpr size_t MCU_HELLO_HEADER_SIZE = 16;
constexpr size_t MCU_HELLO_BODY_SIZE = 20;
constexpr size_t MCU_ANSWER_SIZE = 8;
// The name control carries at most this many bytes, its terminator included.
constexpr size_t MCU_NAME_MAX_BYTES = 500;

// Control codes (the sequence field of a type-254 packet). Terminal to MCU: 1 keep-alive,
// 2 / 3 want / do not want the MCU's video, 101 the own name. MCU to terminal: 2 / 3 start /
// stop sending video, 4 key-frame request, 11 PTZ command {u32 command, u32 param}.
enum MCU_CONTROL_CODE : uint16_t {
    MCU_CTRL_KEEPALIVE = 1,
    MCU_CTRL_VIDEO_ON = 2,
    MCU_CTRL_VIDEO_OFF = 3,
    MCU_CTRL_KEY_FRAME = 4,
    MCU_CTRL_PTZ = 11,
    MCU_CTRL_NAME = 101,
};
constexpr uint32_t MCU_PTZ_PAYLOAD_SIZE = 8;

struct tag_MCU_HELLO {
    uint32_t roomId;
    uint32_t streamKey;
    uint32_t memberId;
    uint8_t channelNumber;
    uint8_t cameraNumber;
    uint8_t ownRole;
    uint32_t userId;
};

// Writes the 16 header bytes and the 20 hello bytes at out (36 bytes).
void EncodeMcuHello(uint8_t* out, const tag_MCU_HELLO& hello);
// The result of an answer of MCU_ANSWER_SIZE bytes: the low byte of its second word
// (0 = accepted, else the refusal code); the other bytes are not read.
uint8_t DecodeMcuAnswerResult(const uint8_t* answer);
// The own name in UTF-8 from its ANSI form, cut on a character boundary so that it and its
// terminator fit in MCU_NAME_MAX_BYTES; out has room for MCU_NAME_MAX_BYTES. The byte count
// with the terminator (1 for a null or empty name).
uint32_t BuildMcuNameText(const char* ansiName, char* out);
// The length of the longest prefix of the first n bytes of utf8 that ends on a character
// boundary (an incomplete last character is left out).
size_t Utf8BoundaryPrefix(const char* utf8, size_t n);

// One packet of the MCU's stream. Lost: a read failed, or the header announces more than
// MEDIA_MAX_PAYLOAD bytes (its payload cannot be skipped, so the stream is out of step).
// Empty: a packet of length 0 (*header holds it). Packet: *packet is a new[] block of the
// header and its Length payload bytes, which the caller owns. The length is checked before
// anything is allocated.
enum class McuReadResult : uint8_t { Lost, Empty, Packet };
McuReadResult ReadMcuPacket(IRelayByteSource& source, tag_MEDIA_PACKET_HEADER* header,
                            uint8_t** packet);
// The PTZ control's payload {u32 command, u32 param}; false for another length.
bool DecodeMcuPtz(const uint8_t* payload, uint32_t length, uint32_t* command, uint32_t* param);
