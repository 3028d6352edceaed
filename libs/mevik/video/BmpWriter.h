#pragma once
// Snapshots as 24-bit BMP files: a 14-byte file header, a 40-byte BITMAPINFOHEADER, rows
// bottom-up, each padded to a multiple of 4 bytes.

#include <cstdint>

// Writes a width x height picture whose rows (top-down, `stride` bytes apart) hold B, G, R
// bytes. The file is written to a temporary name beside `path` and renamed over it, so a
// reader never sees half a file. False for a bad size or when the file cannot be written.
bool WriteBmp24(const char* path, const uint8_t* bgr, int width, int height, int stride);
