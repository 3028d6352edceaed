#pragma once
// The 8-byte record in front of every encoded video frame: {u16 width, u16 height, u32 0},
// little-endian, then the elementary-stream bytes. Receivers and the recorder read the
// picture size from it.

#include <cstddef>
#include <cstdint>

constexpr size_t kVideoFramePrefixSize = 8;

// Writes the prefix into out[0..8).
void WriteVideoFramePrefix(uint8_t* out, uint16_t width, uint16_t height);

// Whether data[0..length) starts with a prefix: at least 8 bytes, width and height nonzero
// and the u32 after them zero. Elementary streams never look like this (H.264 and MPEG-4
// start with zero bytes, JPEG with FF D8 followed by a nonzero segment length), so frames
// with and without the prefix can be told apart. Fills width and height when not null.
bool ParseVideoFramePrefix(const uint8_t* data, size_t length, uint16_t* width,
                           uint16_t* height);
