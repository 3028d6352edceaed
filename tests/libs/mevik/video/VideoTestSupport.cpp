/*
 * Produces pictures with known colours and measures what the video code makes of them. The
 * encoders build a red and blue picture and return coded frames; the mean functions reduce a
 * presented, captured or saved picture to one colour, so that tests can compare with a tolerance
 * instead of byte by byte. CaptureRecorder is filled by the capture's callbacks and read by the
 * test, with one mutex over all its fields and a condition variable that wakes the waiting calls.
 * ExpectBars compares a captured I420 picture with tables of colour bar values.
 */
#include "VideoTestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "libs/mevik/video/VideoEncoder.h"
#include "platform/ByteOrder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {
// Mean colour of a rectangle of B,G,R(,X) pixels, clipped to the picture.
Rgb MeanOfBgr(const uint8_t* base, size_t stride, int bytesPerPixel, int width, int height,
              int x, int y, int w, int h) {
    Rgb m;
    double n = 0;
    // Only the right and bottom edges are clipped, so x and y must not be negative.
    for (int j = y; j < y + h && j < height; ++j)
        for (int i = x; i < x + w && i < width; ++i) {
            const uint8_t* px = base + static_cast<size_t>(j) * stride + i * bytesPerPixel;
            m.b += px[0];
            m.g += px[1];
            m.r += px[2];
            n += 1;
        }
    // A rectangle wholly outside the picture gives 0, 0, 0 instead of a division by zero.
    if (n > 0) {
        m.r /= n;
        m.g /= n;
        m.b /= n;
    }
    return m;
}
}  // namespace

Rgb MeanOfPicture(const CVideoPicture& p, int x, int y, int w, int h) {
    return MeanOfBgr(p.pixels.data(), p.nStride, 4, p.nWidth, p.nHeight, x, y, w, h);
}

// Nothing is clipped here: the rectangle must lie inside the picture and must not be empty, or the
// means become 0 / 0. The planes are taken as packed, with even width and height.
Yuv MeanOfI420(const uint8_t* data, int width, int height, int x, int y, int w, int h) {
    const uint8_t* yp = data;
    const uint8_t* up = data + width * height;
    const uint8_t* vp = up + (width / 2) * (height / 2);
    Yuv m;
    double n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            m.y += yp[j * width + i];
            // One chroma sample serves a 2 x 2 block of pixels. In a picture 176 wide, pixel (5,
            // 3) reads index 1 * 88 + 2 = 90. Going by pixel weights chroma by the area it covers
            // in the rectangle.
            m.u += up[(j / 2) * (width / 2) + i / 2];
            m.v += vp[(j / 2) * (width / 2) + i / 2];
            n += 1;
        }
    m.y /= n;
    m.u /= n;
    m.v /= n;
    return m;
}

// Fills the output while it parses, so after a false return some fields may already be set.
bool ReadBmp24(const std::string& path, BmpImage* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // 54 is the 14-byte file header plus the 40-byte info header; with that many bytes present,
    // the fixed header reads below stay inside the buffer.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
    if (GetU32LE(&d[2]) != d.size()) return false;
    const uint32_t offset = GetU32LE(&d[10]);
    if (GetU32LE(&d[14]) != 40) return false;
    out->width = static_cast<int32_t>(GetU32LE(&d[18]));
    out->height = static_cast<int32_t>(GetU32LE(&d[22]));
    if (GetU16LE(&d[26]) != 1) return false;
    out->bitsPerPixel = GetU16LE(&d[28]);
    out->compression = GetU32LE(&d[30]);
    // A negative height marks a top-down file in this format; the signed cast above keeps the
    // sign, so such a file is refused here.
    if (out->bitsPerPixel != 24 || out->compression != 0 || out->width <= 0 ||
        out->height <= 0)
        return false;
    // Stored rows are padded to a multiple of 4 bytes: a width of 5 has 15 bytes of pixels and
    // takes 16, a width of 176 has 528 and needs no padding.
    const size_t row = (static_cast<size_t>(out->width) * 3 + 3) / 4 * 4;
    if (offset + row * out->height > d.size()) return false;
    out->bgr.resize(static_cast<size_t>(out->width) * 3 * out->height);
    for (int y = 0; y < out->height; ++y) {
        // The file starts with the bottom row, so output row 0 is read from the last stored one.
        // Copying only width * 3 bytes drops the padding.
        const uint8_t* src = &d[offset + row * (out->height - 1 - y)];
        std::copy(src, src + out->width * 3, out->bgr.begin() + static_cast<size_t>(y) * out->width * 3);
    }
    return true;
}

Rgb MeanOfBmp(const BmpImage& img, int x, int y, int w, int h) {
    // The stride is exactly width * 3 because ReadBmp24 removed the row padding.
    return MeanOfBgr(img.bgr.data(), static_cast<size_t>(img.width) * 3, 3, img.width, img.height,
                     x, y, w, h);
}

std::string MakeTestDir(const char* name) {
    const char* root = std::getenv("NUVRO_TEST_TMP");
    // An empty variable counts as unset.
    std::string base = root && *root ? root : "/tmp";
    // The results of mkdir are ignored, since the folder may already exist. It makes one level
    // only, so the parent of the base folder has to be there.
    mkdir(base.c_str(), 0700);
    // The process id keeps test programs that run at the same time apart; within one process, the
    // same name gives the same folder.
    std::string dir = base + "/" + name + "_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    return dir;
}

void CaptureRecorder::OnVideoCaptured(const void* picture, int length, int width, int height,
                                      int format, DWORD) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint8_t* p = static_cast<const uint8_t*>(picture);
    // The bytes are copied so that the recorder does not depend on the caller's buffer after the
    // callback returns. Each picture replaces the one before; only the count grows.
    m_raw.assign(p, p + length);
    m_nWidth = width;
    m_nHeight = height;
    m_nFormat = format;
    ++m_nPictures;
    m_cond.notify_all();
}

void CaptureRecorder::OnVideoEncoded(const void* data, int length, int key, int width,
                                     int height, int codec, DWORD) {
    std::lock_guard<std::mutex> lock(m_mutex);
    EncodedFrame f;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    f.data.assign(p, p + length);
    f.key = key != 0;
    f.width = width;
    f.height = height;
    f.codec = codec;
    // Coded frames are all kept, in order of arrival, and the size of this list is what
    // WaitEncoded counts.
    m_encoded.push_back(std::move(f));
    m_cond.notify_all();
}

bool CaptureRecorder::WaitPictures(int more, int seconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The target is fixed under the lock, so pictures that came before the call do not count: with
    // 3 seen and 2 more asked for, it waits for 5. The predicate guards against spurious wake-ups,
    // and wait_for returns its value at the time-out.
    const int target = m_nPictures + more;
    return m_cond.wait_for(lock, std::chrono::seconds(seconds),
                           [&] { return m_nPictures >= target; });
}

bool CaptureRecorder::WaitEncoded(int more, int seconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const size_t target = m_encoded.size() + static_cast<size_t>(more);
    return m_cond.wait_for(lock, std::chrono::seconds(seconds),
                           [&] { return m_encoded.size() >= target; });
}

std::vector<uint8_t> CaptureRecorder::NextPicture(int more) {
    if (!WaitPictures(more)) {
        ADD_FAILURE() << "no picture from the capture";
        return {};
    }
    // The lock is free between the wait and this call, so the picture may be newer than the one
    // waited for. LastPicture takes the mutex itself and must not be called with it held.
    return LastPicture();
}

// Size, format and bytes are read under one lock, so they belong to the same picture. Null outputs
// are skipped.
std::vector<uint8_t> CaptureRecorder::LastPicture(int* width, int* height, int* format) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (width) *width = m_nWidth;
    if (height) *height = m_nHeight;
    if (format) *format = m_nFormat;
    return m_raw;
}

std::vector<EncodedFrame> CaptureRecorder::Encoded() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_encoded;
}

void CaptureRecorder::OnVideoCaptureNotify(int code, int) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // No wake-up is sent, as neither wait looks at the codes.
    m_notify.push_back(code);
}

std::vector<int> CaptureRecorder::NotifyCodes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notify;
}

int CaptureRecorder::PictureCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPictures;
}

std::vector<std::vector<uint8_t>> EncodeRedBlueFrames(int codec, int count, int width,
                                                      int height) {
    CVideoEncoder enc;
    EXPECT_TRUE(enc.Open(codec, width, height, 25, 512));
    AVFrame* f = av_frame_alloc();
    // Format and size must be set before av_frame_get_buffer, which works out the planes from
    // them.
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 0);
    // BT.601 studio range: red Y 81 U 90 V 240, blue Y 41 U 240 V 110.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) f->data[0][y * f->linesize[0] + x] = x < width / 2 ? 81 : 41;
    // Chroma has half the width, so its colour edge is at width / 4: for 176 pixels, luma changes
    // at 88 and chroma at 44. Rows are addressed by linesize, which may be larger than the width.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = x < width / 4 ? 90 : 240;
            f->data[2][y * f->linesize[2] + x] = x < width / 4 ? 240 : 110;
        }
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> out;
    for (int n = 0; n < count; ++n) {
        bool key;
        // A call that returns false adds nothing, so the result can hold fewer than count frames.
        if (enc.Encode(f, false, &out, &key)) frames.push_back(out);
    }
    av_frame_free(&f);
    return frames;
}

std::vector<uint8_t> EncodeRedBlueJpeg(int width, int height) {
    const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->width = width;
    ctx->height = height;
    // The full-range variant of 4:2:0, which is why the colour values below differ from those in
    // EncodeRedBlueFrames.
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->time_base = AVRational{1, 25};
    // Selects a fixed quantiser instead of a bit rate; global_quality is in lambda units, hence
    // the factor on the 3.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 3;
    std::vector<uint8_t> out;
    if (avcodec_open2(ctx, c, nullptr) == 0) {
        AVFrame* f = av_frame_alloc();
        f->format = ctx->pix_fmt;
        f->width = width;
        f->height = height;
        av_frame_get_buffer(f, 0);
        // Full-range BT.601: red Y 76 U 85 V 255, blue Y 29 U 255 V 107.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) f->data[0][y * f->linesize[0] + x] = x < width / 2 ? 76 : 29;
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                f->data[1][y * f->linesize[1] + x] = x < width / 4 ? 85 : 255;
                f->data[2][y * f->linesize[2] + x] = x < width / 4 ? 255 : 107;
            }
        f->quality = ctx->global_quality;
        AVPacket* p = av_packet_alloc();
        // MJPEG codes each picture by itself, so one frame in gives its packet without flushing.
        // The bytes are copied before the packet is freed, and a failure leaves the result empty.
        if (avcodec_send_frame(ctx, f) == 0 && avcodec_receive_packet(ctx, p) == 0)
            out.assign(p->data, p->data + p->size);
        av_packet_free(&p);
        av_frame_free(&f);
    }
    avcodec_free_context(&ctx);
    return out;
}

#if defined(NUVRO_SANITIZE_ADDRESS)
// fontconfig 2.14 loses a block while it parses its configuration files (inside
// FcInitLoadConfigAndFonts, not reachable from our calls); the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

struct Bar {
    const char* name;
    double y, u, v;
};
const Bar kBars75[7] = {{"grey", 180, 128, 128},   {"yellow", 162, 44, 142},
                        {"cyan", 131, 156, 44},    {"green", 112, 72, 58},
                        {"magenta", 84, 184, 198}, {"red", 65, 100, 212},
                        {"blue", 35, 212, 114}};
const Bar kBars100[7] = {{"white", 235, 128, 128},   {"yellow", 210, 16, 146},
                         {"cyan", 170, 166, 16},     {"green", 145, 54, 34},
                         {"magenta", 106, 202, 222}, {"red", 81, 90, 240},
                         {"blue", 41, 240, 110}};

Bar Expected(BarLevels levels, int i) {
    if (levels == BarLevels::k75) return kBars75[i];
    Bar b = kBars100[i];
    if (levels == BarLevels::k100ReadAsFull) {
        // Squeezes the full 0 to 255 scale into studio range: white at 235 becomes 16 + 235 * 219
        // / 255, about 218. Chroma shrinks around 128, so 240 becomes about 226 and a neutral 128
        // stays.
        b.y = 16 + b.y * 219 / 255;
        b.u = 128 + (b.u - 128) * 224 / 255;
        b.v = 128 + (b.v - 128) * 224 / 255;
    }
    return b;
}

}  // namespace

void ExpectBars(const uint8_t* i420, int w, int h, double tolerance, const char* what,
                BarLevels levels) {
    for (int i = 0; i < 7; ++i) {
        const Bar bar = Expected(levels, i);
        // Samples the middle half of each bar, away from the blurred edges. For w = 352, bar 1
        // starts at 50 and the sample covers x 62 to 86. Multiplying before dividing keeps
        // rounding errors from adding up across the bars. The width must be at least 14, or the
        // sample is empty.
        const int x0 = i * w / 7 + w / 28, bw = w / 14;
        Yuv m = MeanOfI420(i420, w, h, x0, h / 8, bw, h / 3);
        EXPECT_NEAR(bar.y, m.y, tolerance) << what << " bar " << bar.name;
        EXPECT_NEAR(bar.u, m.u, tolerance) << what << " bar " << bar.name;
        EXPECT_NEAR(bar.v, m.v, tolerance) << what << " bar " << bar.name;
    }
}
