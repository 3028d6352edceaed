#pragma once
// Pixel layouts that Framix writes and FFmpeg has no bound function for.

#include <cstdint>

// A planar picture as the decoder holds it: three planes with their row strides.
struct tag_PLANAR_PICTURE {
    const uint8_t* pY;
    const uint8_t* pU;
    const uint8_t* pV;
    int nStrideY;
    int nStrideU;
    int nStrideV;
    int nWidth;
    int nHeight;
};

// Writes a 4:2:2 picture as tightly packed 4:2:0: W x H luma, then two planes of
// ceil(W/2) x ceil(H/2) taken from every second chroma row (rows 0, 2, 4 ...), U before V
// when `bUFirst`, V before U otherwise.
void Write422As420(const tag_PLANAR_PICTURE& pic, bool bUFirst, uint8_t* pOut);

// Writes a 4:2:0 picture as packed R, G, B bytes (W x H x 3) with the BT.601 matrix; chroma is
// shared by each 2 x 2 block. `bFullRange` for JPEG-range samples (0..255), otherwise
// limited range (Y 16..235, chroma 16..240).
void Write420AsRgb24(const tag_PLANAR_PICTURE& pic, bool bFullRange, uint8_t* pOut);
