#include "libs/mevik/audio/G711Alaw.h"

uint8_t AlawFromLinear(int16_t pcm) {
    // 13-bit magnitude; the sign goes to bit 7 (set for positive values), and every even
    // bit is inverted on the line.
    int value = pcm;
    uint8_t sign = 0x80;
    if (value < 0) {
        sign = 0x00;
        value = -value - 1;
    }
    value >>= 3;  // 13 significant bits
    if (value > 0xFFF) value = 0xFFF;
    uint8_t code;
    if (value < 32) {
        code = static_cast<uint8_t>(value >> 1);
    } else {
        int segment = 1;
        for (int v = value >> 5; v > 1; v >>= 1) ++segment;
        code = static_cast<uint8_t>((segment << 4) | ((value >> segment) & 0x0F));
    }
    return static_cast<uint8_t>((code | sign) ^ 0x55);
}

int16_t AlawToLinear(uint8_t alaw) {
    int a = alaw ^ 0x55;
    int segment = (a >> 4) & 0x07;
    int mantissa = a & 0x0F;
    int value;
    if (segment == 0)
        value = (mantissa << 4) + 8;
    else
        value = ((mantissa << 4) + 0x108) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) ? value : -value);
}
