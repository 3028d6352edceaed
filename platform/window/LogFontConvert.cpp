/*
 * Copies font properties between a QFont and a LOGFONT record, reading and writing the record byte
 * by byte at fixed offsets. Both directions need a buffer of the full record size.
 */
#include "platform/window/LogFontConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/window/QtConvert.h"

namespace {

constexpr int kHeight = 0;
constexpr int kWeight = 16;
constexpr int kItalic = 20;
constexpr int kUnderline = 21;
constexpr int kStrikeOut = 22;
constexpr int kFace = 28;
constexpr int kFaceBytes = 32;

// Built from single bytes, so neither alignment nor host byte order matters: F4 FF FF FF gives
// -12.
int32_t Get32(const BYTE* p, int at) {
    return static_cast<int32_t>(
        static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
        static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24);
}

void Put32(BYTE* p, int at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        p[at + i] = static_cast<BYTE>(u >> (8 * i));
    }
}

}  // namespace

QFont LogFontToQFont(const BYTE* lf) {
    QFont font;
    // One byte more than the field, so a face that fills all 32 bytes still ends in a NUL.
    char face[kFaceBytes + 1] = {};
    memcpy(face, lf + kFace, kFaceBytes);
    font.setFamily(AnsiToQString(face));
    const int32_t height = Get32(lf, kHeight);
    // INT32_MIN has no positive counterpart, so std::abs would overflow on it.
    if (height != 0 && height != INT32_MIN) {
        font.setPixelSize(std::min(std::abs(height), 4096));
    }
    const int32_t weight = Get32(lf, kWeight);
    font.setWeight(weight <= 0 ? QFont::Normal
                               : static_cast<QFont::Weight>(std::min(weight, 1000)));
    font.setItalic(lf[kItalic] != 0);
    font.setUnderline(lf[kUnderline] != 0);
    font.setStrikeOut(lf[kStrikeOut] != 0);
    return font;
}

void QFontToLogFont(const QFont& font, BYTE* lf) {
    int pixels = font.pixelSize();
    // pixelSize() is -1 for a font sized in points; at 96 dpi 9 points become 12 pixels, stored as
    // -12.
    if (pixels <= 0) {
        pixels = static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    }
    Put32(lf, kHeight, -std::max(pixels, 1));
    Put32(lf, kWeight, static_cast<int32_t>(font.weight()));
    lf[kItalic] = font.italic() ? 1 : 0;
    lf[kUnderline] = font.underline() ? 1 : 0;
    lf[kStrikeOut] = font.strikeOut() ? 1 : 0;
    memset(lf + kFace, 0, kFaceBytes);
    const std::u16string family = font.family().toStdU16String();
    Utf16ToAnsi(family.data(), family.size(), reinterpret_cast<char*>(lf + kFace), kFaceBytes - 1);
}
