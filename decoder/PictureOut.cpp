/*
 * Converts decoded planar pictures to tightly packed output, either 4:2:2 to planar 4:2:0 or 4:2:0
 * to RGB24. Source rows are found by stride, while pOut advances without gaps, so the caller must
 * supply room for the whole picture.
 */
#include "decoder/PictureOut.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

uint8_t Clamp(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// BT.601 coefficients in 16.16 fixed point.
struct Matrix {
    int yOffset;
    int yScale;
    int rV;
    int gU;
    int gV;
    int bU;
};
// Limited range maps luma 16..235 to 0..255: 219 * 76309 / 65536 is about 255.
constexpr Matrix kLimited{16, 76309, 104597, 25675, 53279, 132201};
constexpr Matrix kFull{0, 65536, 91881, 22554, 46802, 116130};

}  // namespace

void Write422As420(const tag_PLANAR_PICTURE& pic, bool bUFirst, uint8_t* pOut) {
    const int w = pic.nWidth;
    const int h = pic.nHeight;
    // Rounded up, so a width of 5 still gets 3 chroma samples.
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    for (int y = 0; y < h; ++y) {
        std::memcpy(pOut, pic.pY + static_cast<std::ptrdiff_t>(y) * pic.nStrideY, w);
        pOut += w;
    }
    const uint8_t* first = bUFirst ? pic.pU : pic.pV;
    const uint8_t* second = bUFirst ? pic.pV : pic.pU;
    const int firstStride = bUFirst ? pic.nStrideU : pic.nStrideV;
    const int secondStride = bUFirst ? pic.nStrideV : pic.nStrideU;
    for (int y = 0; y < ch; ++y) {
        // 4:2:2 chroma has full height, so every second row is taken and the others dropped; a
        // height of 5 uses rows 0, 2 and 4.
        std::memcpy(pOut, first + static_cast<std::ptrdiff_t>(2 * y) * firstStride, cw);
        pOut += cw;
    }
    for (int y = 0; y < ch; ++y) {
        std::memcpy(pOut, second + static_cast<std::ptrdiff_t>(2 * y) * secondStride, cw);
        pOut += cw;
    }
}

void Write420AsRgb24(const tag_PLANAR_PICTURE& pic, bool bFullRange, uint8_t* pOut) {
    const Matrix& m = bFullRange ? kFull : kLimited;
    // Half of 65536, so the shift by 16 rounds to the nearest value.
    constexpr int kRound = 1 << 15;
    for (int y = 0; y < pic.nHeight; ++y) {
        const uint8_t* row = pic.pY + static_cast<std::ptrdiff_t>(y) * pic.nStrideY;
        const uint8_t* u = pic.pU + static_cast<std::ptrdiff_t>(y / 2) * pic.nStrideU;
        const uint8_t* v = pic.pV + static_cast<std::ptrdiff_t>(y / 2) * pic.nStrideV;
        for (int x = 0; x < pic.nWidth; ++x) {
            const int luma = m.yScale * (row[x] - m.yOffset) + kRound;
            const int d = u[x / 2] - 128;
            const int e = v[x / 2] - 128;
            // Sums can leave the byte range: limited-range luma 235 with V 255 gives 458, which
            // Clamp cuts to 255.
            pOut[0] = Clamp((luma + m.rV * e) >> 16);
            pOut[1] = Clamp((luma - m.gU * d - m.gV * e) >> 16);
            pOut[2] = Clamp((luma + m.bU * d) >> 16);
            pOut += 3;
        }
    }
}
