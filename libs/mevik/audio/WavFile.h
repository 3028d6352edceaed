#pragma once
// 16-bit mono PCM WAV files for the file back end. Owner thread only.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The sample rates files may carry, in Hz; the reader refuses and the writer does not make
// files of any other.
constexpr int kWavMinRate = 1000;
constexpr int kWavMaxRate = 192000;

// Reads a whole RIFF/WAVE file of 16-bit PCM. Every chunk length is checked against the
// file; false (with a reason in *error) for anything else than PCM of 1 channel at 16 bits.
bool ReadWavFile(const std::string& path, std::vector<int16_t>& samples, int* rate,
                 std::string* error);

class CWavWriter {
public:
    CWavWriter() = default;
    ~CWavWriter() { Close(); }
    CWavWriter(const CWavWriter&) = delete;
    CWavWriter& operator=(const CWavWriter&) = delete;

    // Creates or replaces the file; false (no file made) for a rate outside kWavMinRate..
    // kWavMaxRate. The header's sizes are brought up to date on every write, so the file is
    // readable while it grows.
    bool Open(const std::string& path, int rate);
    bool Write(const int16_t* samples, int count);
    void Close();

private:
    void PatchSizes();

    FILE* m_file = nullptr;
    uint32_t m_dataBytes = 0;
};
