/*
 * Writes and recognises the size record in front of encoded frames, byte by byte, so the layout
 * does not depend on the machine's byte order.
 */
#include "libs/mevik/video/VideoFramePrefix.h"

void WriteVideoFramePrefix(uint8_t* out, uint16_t width, uint16_t height) {
    // A width of 640 (0x0280) is stored as 80 02.
    out[0] = static_cast<uint8_t>(width & 0xFF);
    out[1] = static_cast<uint8_t>(width >> 8);
    out[2] = static_cast<uint8_t>(height & 0xFF);
    out[3] = static_cast<uint8_t>(height >> 8);
    out[4] = out[5] = out[6] = out[7] = 0;
}

bool ParseVideoFramePrefix(const uint8_t* data, size_t length, uint16_t* width,
                           uint16_t* height) {
    if (data == nullptr || length < kVideoFramePrefixSize) return false;
    uint16_t w = static_cast<uint16_t>(data[0] | (data[1] << 8));
    uint16_t h = static_cast<uint16_t>(data[2] | (data[3] << 8));
    if (w == 0 || h == 0) return false;
    if (data[4] != 0 || data[5] != 0 || data[6] != 0 || data[7] != 0) return false;
    // Filled only after every check has passed; a failed parse leaves both outputs untouched.
    if (width) *width = w;
    if (height) *height = h;
    return true;
}
