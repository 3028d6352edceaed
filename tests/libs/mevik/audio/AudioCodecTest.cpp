/*
 * Runs sines through pairs of encoders and decoders and compares sizes, level and noise with a
 * table of codec figures, then probes the edges: full buffers, bad arguments, refused frames,
 * label lengths. A codec object is created by id, opened, used and released. Length arguments
 * carry the capacity in and the bytes written out, so they are set again before each call that
 * relies on them. An encoder keeps unfinished input between calls, which makes the order of calls
 * on it matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AudioTestSignals.h"
#include "libs/mevik/audio/IAudioCodec.h"

namespace {

// A frame is 20 ms except for G7231, where 240 samples at 8 kHz make 30 ms. The Speex sizes stay
// under their limit: 38 bytes in 20 ms is 15.2 kbit/s.
struct CodecCase {
    int codec;
    int rate;          // PCM rate on both sides
    int frameSamples;  // PCM samples per codec frame
    int encodedBytes;  // bytes of one encoded frame (16 kbit/s at most for Speex)
    double snrFloorDb; // tone-to-rest ratio of a decoded 1 kHz sine
};

// Floors sit a few dB under what each codec measures on a -12 dBFS 1 kHz tone.
const CodecCase kCases[] = {
    {AUDIO_CODEC_GSM610, 8000, 160, 33, 30.0},
    {AUDIO_CODEC_G7231, 8000, 240, 24, 25.0},
    {AUDIO_CODEC_ZJT, 8000, 160, 160, 38.0},
    {AUDIO_CODEC_G722, 8000, 160, 160, 40.0},
    {AUDIO_CODEC_SPEEX_NB, 8000, 160, 38, 18.0},
    {AUDIO_CODEC_SPEEX_WB, 16000, 320, 32, 11.0},
    {AUDIO_CODEC_SPEEX_UWB, 32000, 640, 37, 11.0},
};

class AudioCodecRoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(AudioCodecRoundTrip, FramesAndSineSurvive) {
    const CodecCase& c = GetParam();
    IAudioEncoder* enc = nullptr;
    IAudioDecoder* dec = nullptr;
    ASSERT_TRUE(CreateIAudioEncoder(c.codec, &enc));
    ASSERT_TRUE(CreateIAudioDecoder(c.codec, &dec));
    ASSERT_TRUE(enc->Open(0));
    ASSERT_TRUE(dec->Open());
    EXPECT_EQ(enc->GetFrameBytes(), c.frameSamples * 2);
    EXPECT_EQ(enc->GetEncodedFrameBytes(), c.encodedBytes);
    EXPECT_EQ(GetAudioCodecSampleRate(c.codec), c.rate);
    const int encoded = enc->GetEncodedFrameBytes();
    ASSERT_GT(encoded, 0);

    std::vector<int16_t> in = audiotest::Sine(1000, c.rate, 8000, 2.0);
    std::vector<int16_t> out;
    // Chunks of 7 ms never line up with a codec frame, so the encoder must carry the rest.
    const size_t chunk = size_t(c.rate) * 7 / 1000;
    size_t framesOut = 0;
    // At 8 kHz a chunk is 56 samples. A 160-sample frame completes on the third chunk, at 168, and
    // 8 samples carry over to the next frame.
    for (size_t pos = 0; pos < in.size(); pos += chunk) {
        size_t n = std::min(chunk, in.size() - pos);
        uint8_t packet[1024];
        int len = sizeof packet;
        ASSERT_TRUE(enc->Encode(in.data() + pos, int(n * 2), packet, &len));
        ASSERT_EQ(len % encoded, 0) << "partial frame emitted";
        framesOut += size_t(len / encoded);
        // A chunk that completes no frame is a success with zero bytes, and the decoder is given
        // whole frames only.
        if (len == 0) continue;
        uint8_t pcm[8192];
        int pcmLen = sizeof pcm;
        ASSERT_TRUE(dec->Decode(packet, len, pcm, &pcmLen));
        ASSERT_EQ(pcmLen, len / encoded * c.frameSamples * 2);
        const int16_t* s = reinterpret_cast<const int16_t*>(pcm);
        out.insert(out.end(), s, s + pcmLen / 2);
    }
    // The division rounds down because a last partial frame stays in the encoder. For G7231, 16000
    // samples give 66 frames and leave 160 samples behind.
    EXPECT_EQ(framesOut, in.size() / size_t(c.frameSamples));
    audiotest::ToneFit fit = audiotest::FitTone(out, out.size() / 4, out.size(), 1000, c.rate);
    EXPECT_GE(fit.snrDb, c.snrFloorDb) << "amplitude " << fit.amplitude;
    // The level may be off by half, from 4000 to 12000; the noise floor above is the sharper
    // check.
    EXPECT_NEAR(fit.amplitude, 8000, 8000 * 0.5);
    enc->Release();
    dec->Release();
}

INSTANTIATE_TEST_SUITE_P(EveryCodec, AudioCodecRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Codec" + std::to_string(info.param.codec); });

// One packet of the largest size a channel accepts (1280 bytes) decodes to far more PCM
// than its 2048-byte buffer: the output is cut at the capacity.
TEST(AudioDecoder, CutsOutputAtCapacity) {
    for (const CodecCase& c : kCases) {
        SCOPED_TRACE(c.codec);
        IAudioEncoder* enc = nullptr;
        IAudioDecoder* dec = nullptr;
        ASSERT_TRUE(CreateIAudioEncoder(c.codec, &enc));
        ASSERT_TRUE(CreateIAudioDecoder(c.codec, &dec));
        ASSERT_TRUE(enc->Open(0));
        ASSERT_TRUE(dec->Open());
        // Three seconds encode to more than the packet holds, so the encoder stops at the last
        // whole frame that fits. For GSM that is 38 frames of 33 bytes, 1254 of the 1280.
        std::vector<int16_t> in = audiotest::Sine(440, c.rate, 6000, 3.0);
        std::vector<uint8_t> packet(1280);
        int len = 1280;
        ASSERT_TRUE(enc->Encode(in.data(), int(in.size() * 2), packet.data(), &len));
        ASSERT_GT(len, 0);
        // A guard zone after the capacity shows any write past it.
        std::vector<uint8_t> pcm(2048 + 64, 0xA5);
        int pcmLen = 2048;
        ASSERT_TRUE(dec->Decode(packet.data(), len, pcm.data(), &pcmLen));
        // The cut may fall inside a frame: with 320 bytes of PCM per frame, 2048 bytes hold 6.4
        // frames.
        EXPECT_EQ(pcmLen, 2048);
        for (size_t i = 2048; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], 0xA5) << "overflow at " << i;
        // An odd capacity is cut to whole samples.
        pcmLen = 101;
        // This capacity is below one frame for each codec, yet the decoder delivers the part that
        // fits. An encoder short of room holds the whole frame back instead.
        ASSERT_TRUE(dec->Decode(packet.data(), len, pcm.data(), &pcmLen));
        EXPECT_EQ(pcmLen, 100);
        enc->Release();
        dec->Release();
    }
}

TEST(AudioCodecFactory, RefusesUnknownIds) {
    // The ids include gaps between known codecs as well as values outside their range. Both
    // pointers start as junk to show that failure sets them to null.
    for (int codec : {-1, 1, 3, 17, 23, 100, 106}) {
        IAudioEncoder* enc = reinterpret_cast<IAudioEncoder*>(1);
        IAudioDecoder* dec = reinterpret_cast<IAudioDecoder*>(1);
        EXPECT_FALSE(CreateIAudioEncoder(codec, &enc)) << codec;
        EXPECT_FALSE(CreateIAudioDecoder(codec, &dec)) << codec;
        EXPECT_EQ(enc, nullptr);
        EXPECT_EQ(dec, nullptr);
    }
    // Id 0 is a valid codec, so the refusal comes from the null pointer alone.
    EXPECT_FALSE(CreateIAudioEncoder(0, nullptr));
}

TEST(AudioEncoder, RefusesBadArgumentsAndUnopened) {
    IAudioEncoder* enc = nullptr;
    ASSERT_TRUE(CreateIAudioEncoder(AUDIO_CODEC_GSM610, &enc));
    int16_t pcm[160] = {};
    uint8_t out[64];
    int len = sizeof out;
    EXPECT_FALSE(enc->Encode(pcm, sizeof pcm, out, &len)) << "not open";
    ASSERT_TRUE(enc->Open(0));
    // The length is set again because the call before may have changed it, and the next refusal
    // must come from the argument under test.
    len = sizeof out;
    EXPECT_FALSE(enc->Encode(nullptr, 320, out, &len));
    len = sizeof out;
    EXPECT_FALSE(enc->Encode(pcm, -2, out, &len));
    EXPECT_FALSE(enc->Encode(pcm, 320, out, nullptr));
    // Room for less than one frame keeps the frame buffered until room is given.
    len = 32;
    // The input is one full GSM frame, which needs 33 bytes. With 32 the call still succeeds,
    // since the samples were taken in.
    ASSERT_TRUE(enc->Encode(pcm, sizeof pcm, out, &len));
    EXPECT_EQ(len, 0);
    len = sizeof out;
    // A null input is accepted when its length is zero, which makes this the way to collect a
    // frame held back earlier.
    ASSERT_TRUE(enc->Encode(nullptr, 0, out, &len));
    EXPECT_EQ(len, 33);
    enc->Release();
}

// The relay station expects G.711 A-law: both directions against the G.711 segment values.
TEST(AlawCodec, MatchesG711Values) {
    // Decoding gives the middle of the step a sample fell in, not the sample: 0 and 8 share a code
    // and return 8, while 16 starts the next step and returns 24. Steps widen with level, so 4096
    // returns 4224.
    struct { int16_t pcm; uint8_t alaw; int16_t decoded; } table[] = {
        {0, 0xD5, 8},      {-1, 0x55, -8},       {8, 0xD5, 8},        {16, 0xD4, 24},
        {1000, 0xFA, 1008}, {-1000, 0x7A, -1008}, {4096, 0x85, 4224},
        {32767, 0xAA, 32256}, {-32768, 0x2A, -32256}};
    IAudioEncoder* enc = nullptr;
    IAudioDecoder* dec = nullptr;
    ASSERT_TRUE(CreateIAudioEncoder(AUDIO_CODEC_ZJT, &enc));
    ASSERT_TRUE(CreateIAudioDecoder(AUDIO_CODEC_ZJT, &dec));
    ASSERT_TRUE(enc->Open(0));
    ASSERT_TRUE(dec->Open());
    for (const auto& row : table) {
        SCOPED_TRACE(row.pcm);
        // A whole frame of one value is needed because the encoder emits nothing for less. The
        // decoder below takes a single byte, as each A-law byte is one sample.
        std::vector<int16_t> frame(160, row.pcm);
        uint8_t out[160];
        int len = sizeof out;
        ASSERT_TRUE(enc->Encode(frame.data(), 320, out, &len));
        ASSERT_EQ(len, 160);
        EXPECT_EQ(out[0], row.alaw);
        int16_t pcm[160];
        int pcmLen = sizeof pcm;
        ASSERT_TRUE(dec->Decode(&row.alaw, 1, pcm, &pcmLen));
        ASSERT_EQ(pcmLen, 2);
        EXPECT_EQ(pcm[0], row.decoded);
    }
    enc->Release();
    dec->Release();
}

TEST(AudioDecoder, SkipsFramesTheCodecRefuses) {
    IAudioDecoder* dec = nullptr;
    ASSERT_TRUE(CreateIAudioDecoder(AUDIO_CODEC_GSM610, &dec));
    ASSERT_TRUE(dec->Open());
    // GSM frames start with the signature nibble 0xD; zeros are no frame at all.
    uint8_t garbage[66] = {};
    uint8_t pcm[1024];
    int len = sizeof pcm;
    EXPECT_FALSE(dec->Decode(garbage, sizeof garbage, pcm, &len));
    EXPECT_EQ(len, 0);
    // This byte opens the second frame. The first is still skipped, so 320 bytes come out, the PCM
    // of one frame, and one good frame is enough for success.
    garbage[33] = 0xD0;
    len = sizeof pcm;
    EXPECT_TRUE(dec->Decode(garbage, sizeof garbage, pcm, &len));
    EXPECT_EQ(len, 320);
    len = sizeof pcm;
    EXPECT_FALSE(dec->Decode(garbage, 32, pcm, &len)) << "less than one frame";
    dec->Release();
}

TEST(AudioCodecNames, LabelsAndCapacity) {
    struct { int codec; const char* label; } table[] = {
        {0, "GSM6.10"}, {2, "G723.1 (6.4kbps)"}, {19, "G722"},
        {20, "NB (16kbps)(8000HZ)"}, {21, "WB (16kbps)(16000HZ)"},
        {22, "UWB (16kbps)(32000HZ)"}, {17, ""}, {18, ""}, {5, ""}};
    for (const auto& row : table) {
        // Starting from a non-empty string shows that an id without a label clears the buffer as
        // well as returning false.
        char out[64] = "x";
        EXPECT_EQ(GetStringFromAudioCodec(row.codec, out, sizeof out), row.label[0] != '\0');
        EXPECT_STREQ(out, row.label);
    }
    char small[5];
    std::memset(small, 'z', sizeof small);
    // A capacity of 4 leaves three characters and the terminator. A shortened label still counts
    // as success, and the fifth byte guards against writing too far.
    EXPECT_TRUE(GetStringFromAudioCodec(21, small, 4));
    EXPECT_STREQ(small, "WB ");
    EXPECT_EQ(small[4], 'z');
    // With no room even for the terminator, the call is refused.
    EXPECT_FALSE(GetStringFromAudioCodec(21, small, 0));
}

}  // namespace
