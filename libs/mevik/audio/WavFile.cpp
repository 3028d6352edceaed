/*
 * Reads a WAV file into memory whole and walks its chunks until the samples are found, and writes
 * such files with a fixed 44-byte header followed by samples. The reader sets the caller's samples
 * and rate only once it reaches a data chunk after a valid format chunk, so a failure leaves both
 * untouched. The writer goes from Open through any number of Write calls to Close, and m_dataBytes
 * carries the running size that PatchSizes puts into the header after each write.
 */
#include "libs/mevik/audio/WavFile.h"

#include <cstring>

#include "platform/ByteOrder.h"

bool ReadWavFile(const std::string& path, std::vector<int16_t>& samples, int* rate,
                 std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail("cannot open the file");
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");
    size_t pos = 12;
    bool haveFormat = false;
    int sampleRate = 0;
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        size_t size = GetU32LE(chunk + 4);
        size_t body = pos + 8;
        // The loop condition guarantees body <= bytes.size(), so this subtraction cannot wrap,
        // whereas adding a huge size to body could where size_t has 32 bits.
        if (size > bytes.size() - body) return fail("a chunk runs past the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail("format chunk too short");
            const uint8_t* fmt = bytes.data() + body;
            if (GetU16LE(fmt) != 1) return fail("not PCM");
            if (GetU16LE(fmt + 2) != 1) return fail("not mono");
            if (GetU16LE(fmt + 14) != 16) return fail("not 16 bits per sample");
            // A stored rate above the int range turns negative here and is refused by the minimum
            // check below.
            sampleRate = static_cast<int>(GetU32LE(fmt + 4));
            if (sampleRate < kWavMinRate || sampleRate > kWavMaxRate) return fail("unsupported rate");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail("data before format");
            // An odd last byte is dropped: 5 data bytes give 2 samples.
            samples.resize(size / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>(GetU16LE(bytes.data() + body + 2 * i));
            *rate = sampleRate;
            return true;
        }
        // A 5-byte chunk advances pos by 8 + 5 + 1 = 14. A missing final pad byte is harmless, as
        // the loop condition then ends the walk.
        pos = body + size + (size & 1);  // chunks are padded to even sizes
    }
    return fail("no data chunk");
}

bool CWavWriter::Open(const std::string& path, int rate) {
    Close();
    // A rate the reader refuses would make a file that cannot be read back.
    if (rate < kWavMinRate || rate > kWavMaxRate) return false;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) return false;
    uint8_t h[44] = {};
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so a file with no samples yet holds 44 - 8 =
    // 36.
    PutU32LE(h + 4, 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32LE(h + 16, 16);
    PutU16LE(h + 20, 1);  // PCM
    PutU16LE(h + 22, 1);  // mono
    PutU32LE(h + 24, static_cast<uint32_t>(rate));
    PutU32LE(h + 28, static_cast<uint32_t>(rate) * 2);
    PutU16LE(h + 32, 2);
    PutU16LE(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32LE(h + 40, 0);
    m_dataBytes = 0;
    if (std::fwrite(h, 1, sizeof h, m_file) != sizeof h) {
        Close();
        return false;
    }
    std::fflush(m_file);
    return true;
}

bool CWavWriter::Write(const int16_t* samples, int count) {
    // An empty write succeeds on an open file and leaves it unchanged.
    if (!m_file || count <= 0) return m_file != nullptr;
    std::vector<uint8_t> out(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i)
        PutU16LE(out.data() + 2 * i, static_cast<uint16_t>(samples[i]));
    if (std::fwrite(out.data(), 1, out.size(), m_file) != out.size()) return false;
    m_dataBytes += static_cast<uint32_t>(out.size());
    PatchSizes();
    return true;
}

// Rewrites both size fields in place. After 320 samples m_dataBytes is 640, so offset 4 receives
// 676 and offset 40 receives 640.
void CWavWriter::PatchSizes() {
    uint8_t v[4];
    long end = std::ftell(m_file);
    PutU32LE(v, 36 + m_dataBytes);
    std::fseek(m_file, 4, SEEK_SET);
    std::fwrite(v, 1, 4, m_file);
    PutU32LE(v, m_dataBytes);
    std::fseek(m_file, 40, SEEK_SET);
    std::fwrite(v, 1, 4, m_file);
    // Without this return to the end, the next Write would start at offset 44 and overwrite the
    // first samples.
    std::fseek(m_file, end, SEEK_SET);
    std::fflush(m_file);
}

void CWavWriter::Close() {
    if (!m_file) return;
    std::fclose(m_file);
    // Cleared so that a repeated Close, such as the destructor's, does nothing.
    m_file = nullptr;
}
