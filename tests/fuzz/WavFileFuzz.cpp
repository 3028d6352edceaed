// libFuzzer target over WAV files: any bytes read as a file either give 16-bit mono samples or
// a refusal, and samples written by the writer read back exactly, with their rate.
//
// Input: the file's bytes; the same bytes as samples (u16 each, little-endian) for the round
// trip, at a rate taken from the first two bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzScratch.h"
#include "fuzz/FuzzSeeds.h"
#include "libs/mevik/audio/WavFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string fmt = std::string("fmt ") + FuzzLe32(16) + FuzzLe16(1) + FuzzLe16(1) +
                            FuzzLe32(8000) + FuzzLe32(16000) + FuzzLe16(2) + FuzzLe16(16);
    const std::string body = fmt + "data" + FuzzLe32(4) + std::string("\x01\x00\xff\x7f", 4);
    WriteFuzzSeeds(argc, argv,
                   {"RIFF" + FuzzLe32(4 + body.size()) + "WAVE" + body,
                    "RIFF" + FuzzLe32(1000) + "WAVE" + fmt + "data" + FuzzLe32(0xFFFFFFF0),
                    "RIFF" + FuzzLe32(4 + body.size() + 10) + "WAVE" + "LIST" + FuzzLe32(2) + "ab" +
                        body});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (FuzzScratchDir() / "fuzz.wav").string();
    FuzzWriteFile(path, data, size);
    std::vector<int16_t> samples;
    int rate = 0;
    std::string error;
    if (ReadWavFile(path, samples, &rate, &error)) {
        if (samples.size() * 2 > size) abort();
    } else if (error.empty()) {
        abort();
    }

    std::vector<int16_t> written;
    for (size_t i = 0; i + 1 < size; i += 2)
        written.push_back(static_cast<int16_t>(data[i] | data[i + 1] << 8));
    const int writeRate = size >= 2 ? 1 + (data[0] | data[1] << 8) * 3 : 8000;
    {
        CWavWriter writer;
        // The writer refuses the rates the reader would.
        if (!writer.Open(path, writeRate)) {
            if (writeRate >= kWavMinRate && writeRate <= kWavMaxRate) abort();
            return 0;
        }
        if (!written.empty() && !writer.Write(written.data(), static_cast<int>(written.size())))
            abort();
    }
    samples.clear();
    if (!ReadWavFile(path, samples, &rate, &error) || samples != written || rate != writeRate)
        abort();
    return 0;
}
