#pragma once
// Reference streams for the decoder tests, encoded here with libavcodec, and their reference
// decode through libavcodec: what Framix's output is compared with.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace framix_test {

using Bytes = std::vector<uint8_t>;

enum class StreamKind {
    H264_720p,       // libx264, 1280 x 720, 4:2:0 limited range
    H264_720p_Full,  // libx264, 1280 x 720, 4:2:0 full range (decodes as YUVJ420P)
    H264_422,        // libx264, 640 x 480, 4:2:2
    Mpeg4_4CIF,      // MPEG-4 Part 2, 704 x 576
    Mjpeg420,        // MJPEG 640 x 480, 4:2:0
    Mjpeg422,        // MJPEG 640 x 480, 4:2:2
    Mjpeg422Odd,     // MJPEG 641 x 481, 4:2:2
    Mjpeg444,        // MJPEG 640 x 480, 4:4:4
};

// A decoded picture, planes copied tightly.
struct RefPicture {
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int chromaWidth = 0;
    int chromaHeight = 0;
    Bytes y, u, v;
};

struct TestStream {
    StreamKind kind;
    const char* name;
    int framixType;  // the codec type a host opens Framix with
    int width;
    int height;
    std::vector<Bytes> accessUnits;
    std::vector<RefPicture> reference;  // one picture per access unit
};

// Encoded and reference-decoded on first use, then kept for the process. Any thread.
const TestStream& GetStream(StreamKind kind);

// Planes laid out one after another in the given order ("YUV", "YVU"); chroma rows taken with
// `chromaRowStep` (2 keeps every second row of a 4:2:2 picture).
Bytes LayOut(const RefPicture& pic, const char* order, int chromaRowStep = 1);

// Packed R, G, B bytes of the picture through libswscale (BT.601, accurate rounding), the
// range taken from the pixel format.
Bytes ReferenceRgb(const RefPicture& pic);

// Equal bytes, plane by plane, naming the first difference. `planes` gives each plane's
// name and size in order.
[[nodiscard]] testing::AssertionResult SamePlanes(
    const Bytes& expected, const uint8_t* actual,
    const std::vector<std::pair<std::string, size_t>>& planes);

// Every byte within `tolerance` of the expected one.
[[nodiscard]] testing::AssertionResult WithinTolerance(const Bytes& expected, const uint8_t* actual,
                                                       int tolerance);

}  // namespace framix_test
