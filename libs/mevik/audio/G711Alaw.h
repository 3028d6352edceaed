#pragma once
// G.711 A-law companding of single samples (ITU-T G.711, segment form).

#include <cstdint>

uint8_t AlawFromLinear(int16_t pcm);
int16_t AlawToLinear(uint8_t alaw);
