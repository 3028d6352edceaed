#include "libs/mevik/audio/WavFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The writer makes only files the reader takes: samples and rate read back exactly, and a
// rate the reader would refuse is refused when the file is opened.
TEST(WavFile, WriterMakesOnlyFilesTheReaderReadsBack) {
    const std::string path = "/tmp/nuvro-wav-" + std::to_string(getpid()) + ".wav";
    const std::vector<int16_t> samples = {1, -1, 32767, -32768, 0};
    const struct {
        int rate;
        bool opens;
    } cases[] = {{8000, true},   {kWavMinRate, true}, {kWavMaxRate, true}, {339, false},
                 {999, false},   {192001, false},     {0, false},          {-8000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        std::remove(path.c_str());
        {
            CWavWriter writer;
            ASSERT_EQ(writer.Open(path, c.rate), c.opens);
            if (c.opens) ASSERT_TRUE(writer.Write(samples.data(), 5));
        }
        std::vector<int16_t> read;
        int rate = 0;
        std::string error;
        if (c.opens) {
            ASSERT_TRUE(ReadWavFile(path, read, &rate, &error)) << error;
            EXPECT_EQ(read, samples);
            EXPECT_EQ(rate, c.rate);
        } else {
            EXPECT_FALSE(ReadWavFile(path, read, &rate, &error));
        }
    }
    std::remove(path.c_str());
}

}  // namespace
