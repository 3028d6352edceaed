/*
 * Loads a recording and measures in how many short windows of it one frequency dominates. The
 * reader takes the whole file into memory and walks its chunks until the samples are found; its
 * samples and rate then feed the counter, which keeps no state between calls. Failures leave
 * through one helper that stores the reason and gives false.
 */
#include "app/program/ToneDetector.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "libs/mevik/audio/AudioTestSignals.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more never reaches a sign
    // bit.
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

bool Fail(std::string* error, const char* why) {
    *error = why;
    return false;
}

}  // namespace

bool ReadToneWav(const std::string& path, std::vector<int16_t>* samples, int* rate, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "cannot open the file");
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || b[0] != 'R' || b[1] != 'I' || b[2] != 'F' || b[3] != 'F' || b[8] != 'W' ||
        b[9] != 'A' || b[10] != 'V' || b[11] != 'E') {
        return Fail(error, "not a RIFF/WAVE file");
    }
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = Le32(b, at + 4);
        const size_t body = at + 8;
        // Cannot wrap below zero, since the loop condition guarantees the eight header bytes.
        const size_t present = b.size() - body;
        if (b[at] == 'f' && b[at + 1] == 'm' && b[at + 2] == 't' && b[at + 3] == ' ') {
            if (size < 16 || present < 16) return Fail(error, "format chunk too short");
            if (Le16(b, body) != 1 || Le16(b, body + 2) != 1 || Le16(b, body + 14) != 16) {
                return Fail(error, "not 16-bit mono PCM");
            }
            *rate = static_cast<int>(Le32(b, body + 4));
            if (*rate <= 0) return Fail(error, "no sample rate");
            haveFormat = true;
        } else if (b[at] == 'd' && b[at + 1] == 'a' && b[at + 2] == 't' && b[at + 3] == 'a') {
            if (!haveFormat) return Fail(error, "data before the format chunk");
            const size_t bytes = size < present ? size : present;
            // An odd last byte is dropped: 6719 bytes give 3359 samples.
            samples->resize(bytes / 2);
            for (size_t i = 0; i < samples->size(); ++i) {
                (*samples)[i] = static_cast<int16_t>(Le16(b, body + 2 * i));
            }
            return true;
        }
        if (size > present) break;
        // A 5-byte chunk advances by 6.
        at = body + size + (size & 1);  // chunks are padded to even lengths
    }
    return Fail(error, "no data chunk");
}

ToneCount CountToneWindows(const std::vector<int16_t>& samples, int rate, double hz, double minAmplitude) {
    ToneCount count;
    const size_t window = static_cast<size_t>(rate) / 50;
    // Rates below 50 give an empty window, with which the loop would never advance.
    if (window == 0) return count;
    for (size_t begin = 0; begin + window <= samples.size(); begin += window) {
        ++count.windows;
        const double amplitude = audiotest::GoertzelAmplitude(samples, begin, begin + window, hz, rate);
        double power = 0;
        for (size_t i = begin; i < begin + window; ++i) power += double(samples[i]) * samples[i];
        // Mean power, comparable with the tone's: amplitudes 6000 and 3000 together give
        // 22,500,000, and the first alone carries 18,000,000, so it passes. Silence meets the
        // power test as 0 >= 0; only a positive minAmplitude rejects it.
        power /= double(window);
        // A sine of amplitude A has the power A^2 / 2.
        if (amplitude >= minAmplitude && amplitude * amplitude / 2 >= power / 2) ++count.withTone;
    }
    return count;
}
