// Encoders and decoders: the test source through capture, encoder and decoder gives the
// colour bars back; key frames (periodic and forced) decode on their own and carry their
// headers; every frame carries the size prefix; nothing is held back (zero latency); the bit
// rate changes at run time.

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "VideoTestSupport.h"
#include "libs/mevik/video/IVideoCapture.h"
#include "libs/mevik/video/VideoCodec.h"
#include "libs/mevik/video/VideoDecoder.h"
#include "libs/mevik/video/VideoDevices.h"
#include "libs/mevik/video/VideoEncoder.h"
#include "libs/mevik/video/VideoFramePrefix.h"
#include "libs/mevik/video/VideoScaler.h"

namespace {

int TestSourceIndex() {
    SetVideoTestSourceEnabled(true);
    return GetVideoCaptureDeviceCount() - 1;
}

std::vector<uint8_t> DecodedI420(const AVFrame* f) {
    CVideoScaler s;
    std::vector<uint8_t> out;
    EXPECT_TRUE(s.ToI420(f, &out));
    return out;
}

// A synthetic moving picture: four coloured quadrants and a white square that moves, with
// optional noise so that the encoder has something to spend bits on.
struct SyntheticSource {
    int w, h;
    bool noise;
    uint32_t seed = 12345;
    AVFrame* frame = av_frame_alloc();
    SyntheticSource(int width, int height, bool withNoise) : w(width), h(height), noise(withNoise) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = w;
        frame->height = h;
        av_frame_get_buffer(frame, 0);
    }
    ~SyntheticSource() { av_frame_free(&frame); }
    AVFrame* Next(int n) {
        av_frame_make_writable(frame);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int v = (x < w / 2) ? (y < h / 2 ? 60 : 120) : (y < h / 2 ? 180 : 220);
                if (x >= (n * 4) % (w - 32) && x < (n * 4) % (w - 32) + 32 && y >= h / 3 &&
                    y < h / 3 + 32)
                    v = 235;
                if (noise) {
                    seed = seed * 1103515245u + 12345u;
                    v += static_cast<int>((seed >> 16) % 41) - 20;
                }
                frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(v < 16 ? 16 : v > 235 ? 235 : v);
            }
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(x < w / 4 ? 90 : 160);
                frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(y < h / 4 ? 100 : 150);
            }
        return frame;
    }
};

// NAL unit types present after the prefix of an Annex B H.264 frame.
std::vector<int> NalTypes(const std::vector<uint8_t>& f) {
    std::vector<int> types;
    for (size_t i = kVideoFramePrefixSize; i + 3 < f.size(); ++i)
        if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1) types.push_back(f[i + 3] & 0x1F);
    return types;
}

bool HasMpeg4StartCode(const std::vector<uint8_t>& f, uint8_t lo, uint8_t hi) {
    for (size_t i = kVideoFramePrefixSize; i + 3 < f.size(); ++i)
        if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1 && f[i + 3] >= lo && f[i + 3] <= hi)
            return true;
    return false;
}

}  // namespace

class TestSourceRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(TestSourceRoundTrip, CaptureEncodeDecodeGivesTheBarsBack) {
    const int codec = GetParam();
    CaptureRecorder sink;
    IVideoCapture* cap = nullptr;
    ASSERT_TRUE(CreateIVideoCapture(0, &cap));
    tag_VIDEO_CAPTURE_FORMAT fmt{352, 288, 25, 4, static_cast<uint32_t>(codec), 0, 0, 0, 512};
    ASSERT_TRUE(cap->Open(0, TestSourceIndex(), &fmt, &sink));
    ASSERT_TRUE(cap->Start(0));
    ASSERT_TRUE(sink.WaitEncoded(10));
    cap->RequestKeyFrame();
    ASSERT_TRUE(sink.WaitEncoded(10));
    cap->Release();

    std::vector<EncodedFrame> frames = sink.Encoded();
    ASSERT_GE(frames.size(), 20u);
    EXPECT_TRUE(frames[0].key) << "the stream starts with a key frame";
    size_t forced = 0;
    for (size_t i = 10; i < frames.size() && forced == 0; ++i)
        if (frames[i].key) forced = i;
    ASSERT_NE(0u, forced) << "the requested key frame never came";

    CVideoDecoder decoder;
    for (const EncodedFrame& f : frames) {
        uint16_t w = 0, h = 0;
        ASSERT_TRUE(ParseVideoFramePrefix(f.data.data(), f.data.size(), &w, &h));
        EXPECT_EQ(352, w);
        EXPECT_EQ(288, h);
        EXPECT_EQ(352, f.width);
        EXPECT_EQ(288, f.height);
        EXPECT_EQ(codec, f.codec);
        EXPECT_TRUE(decoder.Decode(f.data.data(), f.data.size(), codec));
    }
    ASSERT_NE(nullptr, decoder.GetPicture());
    std::vector<uint8_t> decoded = DecodedI420(decoder.GetPicture());
    ExpectBars(decoded.data(), 352, 288, 6.0, "decoded");

    int rw = 0, rh = 0, rf = 0;
    std::vector<uint8_t> raw = sink.LastPicture(&rw, &rh, &rf);
    ASSERT_EQ(352, rw);
    ASSERT_EQ(288, rh);
    EXPECT_EQ(4, rf) << "raw pictures are Y, U, V";
    ASSERT_EQ(352u * 288 * 3 / 2, raw.size());
    ExpectBars(raw.data(), 352, 288, 3.0, "captured");

    // The forced key frame alone, in a decoder that has seen nothing else.
    CVideoDecoder fresh;
    ASSERT_TRUE(fresh.Decode(frames[forced].data.data(), frames[forced].data.size(), codec));
    std::vector<uint8_t> alone = DecodedI420(fresh.GetPicture());
    ExpectBars(alone.data(), 352, 288, 6.0, "forced key frame");
}

INSTANTIATE_TEST_SUITE_P(Codecs, TestSourceRoundTrip, ::testing::Values(6, 0, 1));

struct KeyFrameCase {
    int codec;
};

class EncoderKeyFrames : public ::testing::TestWithParam<int> {};

TEST_P(EncoderKeyFrames, ForcedKeyFrameCarriesHeadersAndNothingIsHeldBack) {
    const int codec = GetParam();
    CVideoEncoder enc;
    ASSERT_TRUE(enc.Open(codec, 176, 144, 25, 256));
    SyntheticSource src(176, 144, false);
    CVideoDecoder dec;
    std::vector<uint8_t> out;
    for (int n = 0; n < 30; ++n) {
        bool key = false;
        const bool force = (n == 17);
        ASSERT_TRUE(enc.Encode(src.Next(n), force, &out, &key)) << "frame " << n << " held back";
        EXPECT_EQ(n == 0 || n == 17, key) << "frame " << n;
        // Each frame gives its picture at once: no B-frames, no delay.
        EXPECT_TRUE(dec.Decode(out.data(), out.size(), codec)) << "frame " << n;
        if (!key) continue;
        if (codec == VIDEO_CODEC_H264) {
            std::vector<int> nals = NalTypes(out);
            EXPECT_NE(nals.end(), std::find(nals.begin(), nals.end(), 7)) << "SPS, frame " << n;
            EXPECT_NE(nals.end(), std::find(nals.begin(), nals.end(), 8)) << "PPS, frame " << n;
            EXPECT_NE(nals.end(), std::find(nals.begin(), nals.end(), 5)) << "IDR, frame " << n;
        } else {
            EXPECT_TRUE(HasMpeg4StartCode(out, 0x20, 0x2F)) << "VOL header, frame " << n;
        }
        CVideoDecoder alone;
        EXPECT_TRUE(alone.Decode(out.data(), out.size(), codec)) << "key frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, EncoderKeyFrames, ::testing::Values(6, 0));

TEST(VideoEncoder, BitrateChangesAtRunTime) {
    for (int codec : {6, 0}) {
        CVideoEncoder enc;
        ASSERT_TRUE(enc.Open(codec, 352, 288, 25, 64));
        SyntheticSource src(352, 288, true);
        std::vector<uint8_t> out;
        auto bytesOver = [&](int from, int count) {
            size_t total = 0;
            for (int n = from; n < from + count; ++n) {
                bool key = false;
                if (enc.Encode(src.Next(n), false, &out, &key)) total += out.size();
            }
            return total;
        };
        bytesOver(0, 25);
        const size_t low = bytesOver(25, 25);
        ASSERT_TRUE(enc.SetBitrate(2000));
        bytesOver(50, 25);
        const size_t high = bytesOver(75, 25);
        EXPECT_GT(high, low * 4) << "codec " << codec << ": " << low << " -> " << high;
    }
}

TEST(VideoEncoder, RefusesValuesOutOfRange) {
    struct Case {
        int codec, w, h, fps, kbps;
    } cases[] = {{8, 352, 288, 25, 384}, {9, 352, 288, 25, 384}, {6, 8, 8, 25, 384},
                 {6, 352, 288, 0, 384},  {6, 352, 288, 61, 384}, {6, 352, 288, 25, 15},
                 {6, 352, 288, 25, 20001}, {6, 5000, 288, 25, 384}};
    for (const Case& c : cases) {
        CVideoEncoder enc;
        EXPECT_FALSE(enc.Open(c.codec, c.w, c.h, c.fps, c.kbps))
            << c.codec << " " << c.w << "x" << c.h << " " << c.fps << " " << c.kbps;
    }
    CVideoEncoder enc;
    ASSERT_TRUE(enc.Open(6, 352, 288, 25, 384));
    EXPECT_FALSE(enc.SetBitrate(0));
    EXPECT_FALSE(enc.SetFrameRate(100));
    EXPECT_EQ(384, enc.GetBitrate());
    EXPECT_EQ(25, enc.GetFrameRate());
}

TEST(VideoDecoder, RefusesGarbageUnknownCodecsAndFramesWithoutTheirKeyFrame) {
    CVideoEncoder enc;
    ASSERT_TRUE(enc.Open(6, 176, 144, 25, 256));
    SyntheticSource src(176, 144, false);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> out;
    for (int n = 0; n < 3; ++n) {
        bool key;
        ASSERT_TRUE(enc.Encode(src.Next(n), false, &out, &key));
        frames.push_back(out);
    }
    CVideoDecoder dec;
    const uint8_t junk[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_FALSE(dec.Decode(junk, sizeof(junk), 6));
    EXPECT_FALSE(dec.Decode(frames[0].data(), frames[0].size(), 8));
    EXPECT_FALSE(dec.Decode(frames[2].data(), frames[2].size(), 6)) << "P frame without SPS";
    EXPECT_EQ(nullptr, dec.GetPicture());
    // The same frames without their prefix decode as well.
    for (const auto& f : frames)
        EXPECT_TRUE(dec.Decode(f.data() + kVideoFramePrefixSize, f.size() - kVideoFramePrefixSize, 6));
    EXPECT_EQ(176, dec.GetPicture()->width);
}
