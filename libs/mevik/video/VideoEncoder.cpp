#include "libs/mevik/video/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <cstring>

#include "libs/mevik/video/FfmpegLog.h"
#include "libs/mevik/video/VideoCodec.h"
#include "libs/mevik/video/VideoFramePrefix.h"

CVideoEncoder::CVideoEncoder() : m_pFrame(av_frame_alloc()), m_pPacket(av_packet_alloc()) {
    QuietFfmpegLog();
}

CVideoEncoder::~CVideoEncoder() {
    Close();
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
}

void CVideoEncoder::Close() { avcodec_free_context(&m_pCtx); }

bool CVideoEncoder::Open(int codec, int width, int height, int fps, int kbps) {
    Close();
    if (!IsVideoCodecEncodable(codec) || !IsValidFrameRate(fps) || !IsValidBitrate(kbps))
        return false;
    width &= ~1;
    height &= ~1;
    if (width < 16 || height < 16 || width > 4096 || height > 4096) return false;
    m_nCodec = codec;
    m_nWidth = width;
    m_nHeight = height;
    m_nFps = fps;
    m_nKbps = kbps;
    return OpenCodec();
}

bool CVideoEncoder::OpenCodec() {
    avcodec_free_context(&m_pCtx);
    if (m_pFrame == nullptr || m_pPacket == nullptr) return false;
    const bool h264 = m_nCodec == VIDEO_CODEC_H264;
    const AVCodec* enc = h264 ? avcodec_find_encoder_by_name("libx264")
                              : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (enc == nullptr) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(enc);
    if (ctx == nullptr) return false;
    ctx->width = m_nWidth;
    ctx->height = m_nHeight;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, m_nFps};
    ctx->framerate = AVRational{m_nFps, 1};
    ctx->bit_rate = static_cast<int64_t>(m_nKbps) * 1000;
    ctx->gop_size = m_nFps * 4;  // a key frame at least every 4 s besides the requested ones
    ctx->max_b_frames = 0;
    // One thread: the cost per picture stays on the capture thread, and several captures
    // run side by side.
    ctx->thread_count = 1;
    if (h264) {
        ctx->rc_max_rate = ctx->bit_rate;
        ctx->rc_buffer_size = static_cast<int>(ctx->bit_rate);  // one second
        // superfast: a CIF stream costs about 5 % of one core (bench/mevik_video); veryfast
        // costs about twice as much.
        av_opt_set(ctx->priv_data, "preset", "superfast", 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        av_opt_set(ctx->priv_data, "forced-idr", "1", 0);
        av_opt_set(ctx->priv_data, "x264-params", "repeat-headers=1:bframes=0:scenecut=0", 0);
    } else {
        ctx->qmin = 2;
        ctx->qmax = 31;
    }
    if (avcodec_open2(ctx, enc, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return false;
    }
    m_pCtx = ctx;
    m_nPts = 0;
    return true;
}

bool CVideoEncoder::Encode(const AVFrame* picture, bool forceKey, std::vector<uint8_t>* out,
                           bool* key) {
    if (m_pCtx == nullptr || picture == nullptr || out == nullptr) return false;
    if (picture->format != AV_PIX_FMT_YUV420P || picture->width != m_nWidth ||
        picture->height != m_nHeight)
        return false;
    if (av_frame_ref(m_pFrame, picture) < 0) return false;
    m_pFrame->pts = m_nPts++;
    m_pFrame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m_pFrame->key_frame = forceKey ? 1 : 0;
    int rc = avcodec_send_frame(m_pCtx, m_pFrame);
    av_frame_unref(m_pFrame);
    if (rc < 0) return false;
    bool got = false;
    while (avcodec_receive_packet(m_pCtx, m_pPacket) == 0) {
        // Zero latency and no B-frames: one packet per picture. Should a codec ever hand
        // out two, the later one wins, as a receiver would only show the newest.
        out->resize(kVideoFramePrefixSize + static_cast<size_t>(m_pPacket->size));
        WriteVideoFramePrefix(out->data(), static_cast<uint16_t>(m_nWidth),
                              static_cast<uint16_t>(m_nHeight));
        std::memcpy(out->data() + kVideoFramePrefixSize, m_pPacket->data,
                    static_cast<size_t>(m_pPacket->size));
        if (key) *key = (m_pPacket->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(m_pPacket);
        got = true;
    }
    return got;
}

bool CVideoEncoder::SetBitrate(int kbps) {
    if (!IsValidBitrate(kbps)) return false;
    if (kbps == m_nKbps) return true;
    m_nKbps = kbps;
    if (m_pCtx == nullptr) return true;
    if (m_nCodec == VIDEO_CODEC_H264) {
        // The libx264 wrapper compares these with its parameters before each picture and
        // reconfigures the running encoder.
        m_pCtx->bit_rate = static_cast<int64_t>(kbps) * 1000;
        m_pCtx->rc_max_rate = m_pCtx->bit_rate;
        m_pCtx->rc_buffer_size = static_cast<int>(m_pCtx->bit_rate);
        return true;
    }
    return OpenCodec();
}

bool CVideoEncoder::SetFrameRate(int fps) {
    if (!IsValidFrameRate(fps)) return false;
    if (fps == m_nFps) return true;
    m_nFps = fps;
    return m_pCtx == nullptr ? true : OpenCodec();
}
