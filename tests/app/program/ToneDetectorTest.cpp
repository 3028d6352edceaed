// The tone reader on files written here: a terminal's tone is found in every whole 20 ms
// window, silence, another terminal's tone and a faint tone are not, a file cut inside a
// window gives its whole windows only, and files the program never writes are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app/program/ToneDetector.h"
#include "libs/mevik/audio/AudioTestSignals.h"

namespace {

constexpr double kTerminalHz = 700;
constexpr double kMinAmplitude = 1000;

class ToneFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nuvro-tone-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    // The file's bytes with the last `drop` cut off, as a copy killed while writing leaves it.
    void Cut(const std::string& path, size_t drop) {
        const auto size = std::filesystem::file_size(path);
        std::filesystem::resize_file(path, size - drop);
    }
    std::string m_dir;
};

std::vector<int16_t> Mix(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] = static_cast<int16_t>(a[i] + b[i]);
    return a;
}

TEST_F(ToneFiles, FindsTheTerminalsToneInWholeWindowsOnly) {
    const int rate = 16000;
    struct Row {
        const char* what;
        std::vector<int16_t> samples;
        size_t cutBytes;
        size_t windows, withTone;
        int rate = 16000;
    } rows[] = {
        {"the terminal's tone", audiotest::Sine(kTerminalHz, rate, 8000, 0.2), 0, 10, 10},
        {"silence", std::vector<int16_t>(3200, 0), 0, 10, 0},
        {"another terminal's tone", audiotest::Sine(1000, rate, 8000, 0.2), 0, 10, 0},
        {"the tone below the threshold", audiotest::Sine(kTerminalHz, rate, 500, 0.2), 0, 10, 0},
        {"the tone under a louder other tone", Mix(audiotest::Sine(kTerminalHz, rate, 2000, 0.2),
                                                    audiotest::Sine(1000, rate, 8000, 0.2)), 0, 10, 0},
        {"the tone with another of its size", Mix(audiotest::Sine(kTerminalHz, rate, 6000, 0.2),
                                                   audiotest::Sine(1000, rate, 3000, 0.2)), 0, 10, 10},
        // 10.5 windows written and claimed by the header, the file's last byte cut off: the
        // reader keeps the whole samples, the detector the ten whole windows.
        {"a file cut inside a window", audiotest::Sine(kTerminalHz, rate, 8000, 0.21), 1, 10, 10},
        {"the tone at 8 kHz", audiotest::Sine(kTerminalHz, 8000, 8000, 0.2), 0, 10, 10, 8000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int fileRate = row.rate;
        const std::string path = Path("out.wav");
        ASSERT_TRUE(audiotest::WriteWav(path, row.samples, fileRate));
        if (row.cutBytes) Cut(path, row.cutBytes);
        std::vector<int16_t> samples;
        int readRate = 0;
        std::string error;
        ASSERT_TRUE(ReadToneWav(path, &samples, &readRate, &error)) << error;
        EXPECT_EQ(readRate, fileRate);
        const ToneCount count = CountToneWindows(samples, readRate, kTerminalHz, kMinAmplitude);
        EXPECT_EQ(count.windows, row.windows);
        EXPECT_EQ(count.withTone, row.withTone);
    }
}

// Header fields at explicit offsets: 22 channels, 34 bits per sample, 20 format, 40 data size.
TEST_F(ToneFiles, RefusesWhatIsNotSixteenBitMonoPcm) {
    struct Row {
        const char* what;
        size_t offset;
        uint8_t value;
        size_t keepBytes;  // 0: whole file
    } rows[] = {
        {"two channels", 22, 2, 0},
        {"eight bits", 34, 8, 0},
        {"not PCM", 20, 3, 0},
        {"not RIFF", 0, 'X', 0},
        {"cut inside the header", 0, 'R', 30},
        {"no data chunk", 36, 'x', 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = Path("bad.wav");
        ASSERT_TRUE(audiotest::WriteWav(path, audiotest::Sine(kTerminalHz, 16000, 8000, 0.02), 16000));
        FILE* f = fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        fseek(f, static_cast<long>(row.offset), SEEK_SET);
        fputc(row.value, f);
        fclose(f);
        if (row.keepBytes) std::filesystem::resize_file(path, row.keepBytes);
        std::vector<int16_t> samples;
        int rate = 0;
        std::string error;
        EXPECT_FALSE(ReadToneWav(path, &samples, &rate, &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
