/*
 * Produces the test streams and the means to compare a decoder's output with them. GetStream picks
 * a recipe, Encode paints and compresses synthetic frames, and ReferenceDecode turns the resulting
 * units back into tightly packed planes. LayOut and ReferenceRgb then convert such a picture into
 * the byte layout a test expects, and SamePlanes or WithinTolerance reports the difference. The
 * reference is the decoded picture, not the painted one, so the encoders' loss does not count as a
 * decoder error.
 */
#include "tests/decoder/TestStreams.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace framix_test {
namespace {

// Fewer than the gop_size of 25 set in Encode, so pictures after the first can be predicted from
// earlier ones and units must be decoded in order.
constexpr int kFrames = 6;

struct Recipe {
    StreamKind kind;
    const char* name;
    const char* encoder;
    AVCodecID decoder;
    int framixType;
    int width;
    int height;
    AVPixelFormat format;
};

constexpr Recipe kRecipes[] = {
    {StreamKind::H264_720p, "h264_720p", "libx264", AV_CODEC_ID_H264, 6, 1280, 720,
     AV_PIX_FMT_YUV420P},
    {StreamKind::H264_720p_Full, "h264_720p_full", "libx264", AV_CODEC_ID_H264, 6, 1280, 720,
     AV_PIX_FMT_YUVJ420P},
    {StreamKind::H264_422, "h264_422", "libx264", AV_CODEC_ID_H264, 6, 640, 480,
     AV_PIX_FMT_YUV422P},
    {StreamKind::Mpeg4_4CIF, "mpeg4_4cif", "mpeg4", AV_CODEC_ID_MPEG4, 0, 704, 576,
     AV_PIX_FMT_YUV420P},
    {StreamKind::Mjpeg420, "mjpeg_420", "mjpeg", AV_CODEC_ID_MJPEG, 9, 640, 480,
     AV_PIX_FMT_YUVJ420P},
    {StreamKind::Mjpeg422, "mjpeg_422", "mjpeg", AV_CODEC_ID_MJPEG, 9, 640, 480,
     AV_PIX_FMT_YUVJ422P},
    {StreamKind::Mjpeg422Odd, "mjpeg_422_odd", "mjpeg", AV_CODEC_ID_MJPEG, 9, 641, 481,
     AV_PIX_FMT_YUVJ422P},
    {StreamKind::Mjpeg444, "mjpeg_444", "mjpeg", AV_CODEC_ID_MJPEG, 9, 640, 480,
     AV_PIX_FMT_YUVJ444P},
};

// Decides the painted value range, the encoder's colour range and the RGB conversion, so the three
// agree for a given format.
bool IsFullRange(AVPixelFormat f) {
    return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P;
}

// A picture with gradients, a moving block and fine texture, so that every plane carries
// detail and the encoders spend real bits on it; it spans the format's whole range.
void Paint(AVFrame* f, int n, bool full) {
    const int lo = full ? 0 : 16;
    const int hiY = full ? 255 : 235;
    const int hiC = full ? 255 : 240;
    for (int y = 0; y < f->height; ++y) {
        for (int x = 0; x < f->width; ++x) {
            // The ramp runs along the diagonal and shifts with n. For limited range at 1280 x 720,
            // x = 640, y = 360, n = 0 gives 16 + 1000 * 219 / 2000 = 125.
            int v = lo + (x + y + 7 * n) * (hiY - lo) / (f->width + f->height);
            // Adds a texture of -11 to 11. At x = y = n = 0 the sum is 16 - 11 = 5, which the
            // clamp below lifts back to 16.
            v += ((x * 7 + y * 13 + n * 3) % 23) - 11;
            // The block moves one 64-pixel column per frame and wraps: at width 1280, frame 0 has
            // it at x 64 to 127, y 128 to 191.
            const bool block = x / 64 == (n + 1) % (f->width / 64) && y / 64 == 2;
            f->data[0][y * f->linesize[0] + x] =
                static_cast<uint8_t>(std::clamp(block ? hiY : v, lo, hiY));
        }
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    // Rounds up, so an odd width keeps its last chroma column: 641 halves to 321.
    const int cw = AV_CEIL_RSHIFT(f->width, d->log2_chroma_w);
    const int ch = AV_CEIL_RSHIFT(f->height, d->log2_chroma_h);
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            // The modulus wraps values inside the range instead of clamping them. With limited
            // range, cw = 640, x = 639 and n = 5, 223 + 25 = 248 wraps to 23 and gives 39.
            f->data[1][y * f->linesize[1] + x] =
                static_cast<uint8_t>(lo + (x * (hiC - lo) / cw + 5 * n) % (hiC - lo + 1));
            f->data[2][y * f->linesize[2] + x] =
                static_cast<uint8_t>(hiC - (y * (hiC - lo) / ch + 3 * n) % (hiC - lo + 1));
        }
    }
}

struct CtxFree {
    // The FFmpeg free functions take the address of the pointer and null it; the by-value
    // parameter supplies one.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CtxPtr = std::unique_ptr<AVCodecContext, CtxFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

void Drain(AVCodecContext* enc, AVPacket* pkt, std::vector<Bytes>& out) {
    // Stops on any non-zero result, be it a need for more input, the end of the stream or an
    // error. Bytes are copied out before the unref because the packet is reused.
    while (avcodec_receive_packet(enc, pkt) == 0) {
        out.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
}

std::vector<Bytes> Encode(const Recipe& r) {
    const AVCodec* codec = avcodec_find_encoder_by_name(r.encoder);
    if (!codec) {
        ADD_FAILURE() << "no encoder " << r.encoder;
        return {};
    }
    CtxPtr enc(avcodec_alloc_context3(codec));
    enc->width = r.width;
    enc->height = r.height;
    enc->pix_fmt = r.format;
    enc->time_base = {1, 25};
    enc->framerate = {25, 1};
    enc->gop_size = 25;
    // Without B-frames, units come out in display order, so unit i and reference picture i belong
    // together.
    enc->max_b_frames = 0;
    enc->thread_count = 1;
    if (IsFullRange(r.format)) {
        enc->color_range = AVCOL_RANGE_JPEG;
    }
    if (r.decoder == AV_CODEC_ID_H264) {
        // Private options have to be set before avcodec_open2, which reads them. The zerolatency
        // tune keeps x264 from holding frames back.
        av_opt_set(enc->priv_data, "preset", "veryfast", 0);
        av_opt_set(enc->priv_data, "tune", "zerolatency", 0);
        av_opt_set_int(enc->priv_data, "crf", 20, 0);
    } else {
        // Asks for a constant quantiser of 3, expressed in FFmpeg's lambda units, instead of a
        // target bit rate.
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * 3;
    }
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) {
        ADD_FAILURE() << "cannot open encoder " << r.encoder;
        return {};
    }
    FramePtr frame(av_frame_alloc());
    frame->format = r.format;
    frame->width = r.width;
    frame->height = r.height;
    av_frame_get_buffer(frame.get(), 0);
    PacketPtr pkt(av_packet_alloc());
    std::vector<Bytes> units;
    for (int n = 0; n < kFrames; ++n) {
        // The encoder may still hold a reference to the last frame's buffer; this gives the frame
        // its own buffer in that case, so painting cannot alter a picture in use.
        av_frame_make_writable(frame.get());
        Paint(frame.get(), n, IsFullRange(r.format));
        frame->pts = n;
        frame->quality = enc->global_quality;
        avcodec_send_frame(enc.get(), frame.get());
        Drain(enc.get(), pkt.get(), units);
    }
    // A null frame starts the flush, and the second Drain collects whatever the encoder still
    // held.
    avcodec_send_frame(enc.get(), nullptr);
    Drain(enc.get(), pkt.get(), units);
    return units;
}

RefPicture Copy(const AVFrame* f) {
    RefPicture p;
    p.width = f->width;
    p.height = f->height;
    p.format = static_cast<AVPixelFormat>(f->format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(p.format);
    p.chromaWidth = AV_CEIL_RSHIFT(f->width, d->log2_chroma_w);
    p.chromaHeight = AV_CEIL_RSHIFT(f->height, d->log2_chroma_h);
    // Copies row by row because a frame's stride may exceed its visible width; the result has no
    // padding.
    auto plane = [](const uint8_t* src, int stride, int w, int h) {
        Bytes b(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            std::copy(src + y * stride, src + y * stride + w, b.begin() + y * w);
        }
        return b;
    };
    p.y = plane(f->data[0], f->linesize[0], p.width, p.height);
    p.u = plane(f->data[1], f->linesize[1], p.chromaWidth, p.chromaHeight);
    p.v = plane(f->data[2], f->linesize[2], p.chromaWidth, p.chromaHeight);
    return p;
}

std::vector<RefPicture> ReferenceDecode(AVCodecID id, const std::vector<Bytes>& units) {
    CtxPtr dec(avcodec_alloc_context3(avcodec_find_decoder(id)));
    // Frame threading would delay output by some pictures. The loop below collects pictures only
    // after each unit is sent, so it relies on prompt output.
    dec->thread_count = 1;
    avcodec_open2(dec.get(), avcodec_find_decoder(id), nullptr);
    FramePtr frame(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    std::vector<RefPicture> pictures;
    for (const Bytes& au : units) {
        // av_new_packet adds the zeroed padding that libavcodec's bitstream readers need past the
        // end; the vector's own buffer does not have it.
        av_new_packet(pkt.get(), static_cast<int>(au.size()));
        std::copy(au.begin(), au.end(), pkt->data);
        avcodec_send_packet(dec.get(), pkt.get());
        av_packet_unref(pkt.get());
        while (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            pictures.push_back(Copy(frame.get()));
        }
    }
    return pictures;
}

std::unique_ptr<TestStream> Make(const Recipe& r) {
    auto s = std::make_unique<TestStream>();
    s->kind = r.kind;
    s->name = r.name;
    s->framixType = r.framixType;
    s->width = r.width;
    s->height = r.height;
    s->accessUnits = Encode(r);
    s->reference = ReferenceDecode(r.decoder, s->accessUnits);
    // Both checks are non-fatal: a stream with a wrong count is still returned and kept.
    EXPECT_EQ(s->accessUnits.size(), static_cast<size_t>(kFrames)) << r.name;
    EXPECT_EQ(s->reference.size(), s->accessUnits.size())
        << r.name << ": the reference decode must give one picture per access unit";
    return s;
}

}  // namespace

const TestStream& GetStream(StreamKind kind) {
    static std::mutex mutex;
    static std::map<StreamKind, std::unique_ptr<TestStream>> streams;
    // Held during Make as well, so a second caller waits for the finished stream instead of
    // encoding it again. The returned reference stays valid as the map grows, since each stream
    // has its own allocation.
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = streams[kind];
    if (!slot) {
        // Every StreamKind needs an entry in kRecipes, because the slot is dereferenced after this
        // loop.
        for (const Recipe& r : kRecipes) {
            if (r.kind == kind) {
                slot = Make(r);
            }
        }
    }
    return *slot;
}

Bytes LayOut(const RefPicture& pic, const char* order, int chromaRowStep) {
    Bytes out = pic.y;
    // Luma comes first whatever order begins with; only the letters after the first are read, and
    // any letter but U selects the V plane.
    for (const char* c = order + 1; *c; ++c) {
        const Bytes& plane = *c == 'U' ? pic.u : pic.v;
        // An odd height keeps the last row: 481 rows with step 2 take rows 0 to 480, which is 241
        // rows.
        for (int y = 0; y < pic.chromaHeight; y += chromaRowStep) {
            const auto row = plane.begin() + static_cast<ptrdiff_t>(y) * pic.chromaWidth;
            out.insert(out.end(), row, row + pic.chromaWidth);
        }
    }
    return out;
}

Bytes ReferenceRgb(const RefPicture& pic) {
    SwsContext* sws = sws_getContext(
        pic.width, pic.height, pic.format, pic.width, pic.height, AV_PIX_FMT_RGB24,
        SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    int* invTable = nullptr;
    int srcRange = 0;
    int* table = nullptr;
    int dstRange = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    // Read first so that brightness, contrast and saturation can be passed back unchanged; only
    // the matrices and ranges are replaced.
    sws_getColorspaceDetails(sws, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                             &saturation);
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // The 1 after the second table asks for full-range RGB output, whatever the source range is.
    sws_setColorspaceDetails(sws, bt601, IsFullRange(pic.format) ? 1 : 0, bt601, 1, brightness,
                             contrast, saturation);
    Bytes rgb(static_cast<size_t>(pic.width) * pic.height * 3);
    const uint8_t* src[4] = {pic.y.data(), pic.u.data(), pic.v.data(), nullptr};
    const int srcStride[4] = {pic.width, pic.chromaWidth, pic.chromaWidth, 0};
    uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {pic.width * 3, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, pic.height, dst, dstStride);
    sws_freeContext(sws);
    return rgb;
}

// The caller must supply at least expected.size() readable bytes at actual, as its length cannot
// be checked here.
testing::AssertionResult SamePlanes(const Bytes& expected, const uint8_t* actual,
                                    const std::vector<std::pair<std::string, size_t>>& planes) {
    size_t offset = 0;
    for (const auto& [name, size] : planes) {
        // Checked before the bytes are compared, so a wrong size in the list cannot read beyond
        // expected.
        if (offset + size > expected.size()) {
            return testing::AssertionFailure() << "plane " << name << " runs past the picture";
        }
        for (size_t i = 0; i < size; ++i) {
            if (expected[offset + i] != actual[offset + i]) {
                return testing::AssertionFailure()
                       << "plane " << name << " differs at byte " << i << ": expected "
                       << int(expected[offset + i]) << ", got " << int(actual[offset + i]);
            }
        }
        offset += size;
    }
    // Without this, a list that leaves out a plane would pass with its bytes never compared.
    if (offset != expected.size()) {
        return testing::AssertionFailure()
               << "planes cover " << offset << " of " << expected.size() << " bytes";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult WithinTolerance(const Bytes& expected, const uint8_t* actual,
                                         int tolerance) {
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const int d = std::abs(int(expected[i]) - int(actual[i]));
        // The strict comparison keeps the first of several equally large differences. A difference
        // equal to the tolerance still passes.
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    if (worst > tolerance) {
        // Pixel and channel assume packed RGB: byte 3841 is pixel 1280, channel 1, the green of
        // the second row's first pixel at width 1280.
        return testing::AssertionFailure()
               << "byte " << worstAt << " (pixel " << worstAt / 3 << ", channel " << worstAt % 3
               << ") differs by " << worst << ": expected " << int(expected[worstAt]) << ", got "
               << int(actual[worstAt]);
    }
    return testing::AssertionSuccess();
}

}  // namespace framix_test
