/*
 * Stores test signals as 16-bit mono WAV files and loads them back, through a byte vector holding
 * the whole file. ReadWav accepts only the layout WriteWav produces, with the data chunk right
 * after a 16-byte format chunk. Bytes are composed by shifts, so the host's byte order does not
 * matter.
 */
#include "AudioTestSignals.h"

#include <cstdio>
#include <cstring>

namespace audiotest {

static void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t(v >> 8));
}
static void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, uint16_t(v & 0xFFFF));
    Put16(b, uint16_t(v >> 16));
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
    std::vector<uint8_t> b;
    uint32_t data = uint32_t(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    Put32(b, 36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, uint32_t(rate));
    // Bytes per second, at 2 bytes per mono sample: 16000 Hz gives 32000.
    Put32(b, uint32_t(rate) * 2);
    Put16(b, 2);
    Put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, data);
    for (int16_t s : samples) Put16(b, uint16_t(s));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first so the file is closed even after a short write, and its own failure
    // counts too.
    return std::fclose(f) == 0 && ok;
}

bool ReadWav(const std::string& path, std::vector<int16_t>& samples, int* rate) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> b;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    // The writer under test puts the canonical 44-byte header first.
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 36, "data", 4) != 0)
        return false;
    auto get32 = [&](size_t o) {
        return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 |
               uint32_t(b[o + 3]) << 24;
    };
    *rate = int(get32(24));
    size_t bytes = get32(40);
    // Rejects a declared size beyond the bytes read, which would send the loop below past the end
    // of b.
    if (bytes > b.size() - 44) return false;
    samples.resize(bytes / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint16_t(b[44 + 2 * i] | (b[45 + 2 * i] << 8)));
    return true;
}

}  // namespace audiotest
