#pragma once
// The media address block of a user call (tag_MEDIA_ADDRESS_INFO) as it travels in the
// accept and connect relays, written and read field by field, little-endian:
//   0   u32 stream key of the sender's camera 0
//   4   172-byte relay block 1: u32 id, four 30-byte address texts, 30 reserved bytes,
//       u16 port, 16 reserved bytes
//   176 relay block 2 (absent in the 176-byte short form)
//
// Any thread.

#include <cstddef>

#include "media/channels/api/AVChannelRecords.h"

constexpr size_t CALL_MEDIA_BLOCK_SIZE = 348;
constexpr size_t CALL_MEDIA_SHORT_SIZE = 176;
constexpr size_t CALL_RELAY_BLOCK_SIZE = 172;
static_assert(sizeof(tag_MEDIA_ADDRESS_INFO) == CALL_MEDIA_BLOCK_SIZE);
static_assert(sizeof(tag_VTDU_INFO) == CALL_RELAY_BLOCK_SIZE);
static_assert(CALL_MEDIA_SHORT_SIZE == 4 + CALL_RELAY_BLOCK_SIZE);

// Writes the whole 348-byte block into out (at least 348 bytes).
void WriteCallMediaBlock(DWORD streamKey, const tag_VTDU_INFO& relay1, const tag_VTDU_INFO& relay2, BYTE* out);
// Reads a 348-byte block, or a 176-byte short one (its second relay block is zero) when
// takeShort; false for any other length.
bool ReadCallMediaBlock(const BYTE* data, size_t len, bool takeShort, tag_MEDIA_ADDRESS_INFO* out);
