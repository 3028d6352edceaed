/*
 * Turns one encoded frame per call into a picture, reopening the libavcodec context whenever the
 * codec id changes. Decode strips an optional size prefix, copies the bytes into a packet, sends
 * it and drains the pictures that are ready. Pictures arrive in a work frame and move to the kept
 * one only when complete, so a failed call leaves the previous picture available.
 */
#include "libs/mevik/video/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>

#include "libs/mevik/video/FfmpegLog.h"
#include "libs/mevik/video/VideoCodec.h"
#include "libs/mevik/video/VideoFramePrefix.h"

static AVCodecID DecoderId(int codec) {
    switch (codec) {
    case VIDEO_CODEC_H264: return AV_CODEC_ID_H264;
    case VIDEO_CODEC_MPEG4:
    case VIDEO_CODEC_MPEG4_ALT: return AV_CODEC_ID_MPEG4;
    case VIDEO_CODEC_MJPEG: return AV_CODEC_ID_MJPEG;
    default: return AV_CODEC_ID_NONE;
    }
}

CVideoDecoder::CVideoDecoder()
    : m_pPacket(av_packet_alloc()), m_pWork(av_frame_alloc()), m_pPicture(av_frame_alloc()) {
    QuietFfmpegLog();
}

CVideoDecoder::~CVideoDecoder() {
    CloseCodec();
    av_packet_free(&m_pPacket);
    av_frame_free(&m_pWork);
    av_frame_free(&m_pPicture);
}

void CVideoDecoder::CloseCodec() {
    avcodec_free_context(&m_pCtx);
    m_nCodec = -1;
}

bool CVideoDecoder::OpenCodec(int codec) {
    CloseCodec();
    const AVCodecID id = DecoderId(codec);
    if (id == AV_CODEC_ID_NONE) return false;
    const AVCodec* dec = avcodec_find_decoder(id);
    if (dec == nullptr) return false;
    m_pCtx = avcodec_alloc_context3(dec);
    if (m_pCtx == nullptr) return false;
    m_pCtx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_pCtx->thread_count = 1;  // no frame threading: a picture per call, no added delay
    m_pCtx->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(m_pCtx, dec, nullptr) < 0) {
        // Leaves m_pCtx null, so the next Decode tries to open the codec again.
        avcodec_free_context(&m_pCtx);
        return false;
    }
    m_nCodec = codec;
    return true;
}

bool CVideoDecoder::Decode(const uint8_t* data, size_t length, int codec) {
    if (data == nullptr || length == 0 || m_pPacket == nullptr || m_pWork == nullptr)
        return false;
    // The prefix only has to be recognised here; its width and height are ignored, as the decoder
    // reports the picture size itself.
    if (ParseVideoFramePrefix(data, length, nullptr, nullptr)) {
        data += kVideoFramePrefixSize;
        length -= kVideoFramePrefixSize;
        if (length == 0) return false;
    }
    // This bound also keeps the cast to int below from overflowing.
    if (length > 64u * 1024 * 1024) return false;
    if (m_pCtx == nullptr || codec != m_nCodec) {
        if (!OpenCodec(codec)) return false;
    }
    // av_new_packet adds the zeroed padding behind the data that libavcodec's parsers may read,
    // which the caller's buffer need not have.
    if (av_new_packet(m_pPacket, static_cast<int>(length)) < 0) return false;
    std::memcpy(m_pPacket->data, data, length);
    int rc = avcodec_send_packet(m_pCtx, m_pPacket);
    av_packet_unref(m_pPacket);
    if (rc < 0) return false;
    bool got = false;
    // Runs until the decoder has nothing more to give; if several pictures come out, the last one
    // is kept.
    while (avcodec_receive_frame(m_pCtx, m_pWork) == 0) {
        if (m_pWork->width > 0 && m_pWork->height > 0) {
            // av_frame_move_ref overwrites its target without releasing it, so the old picture's
            // buffers would leak without this.
            av_frame_unref(m_pPicture);
            av_frame_move_ref(m_pPicture, m_pWork);
            got = true;
        } else {
            av_frame_unref(m_pWork);
        }
    }
    if (got) m_bHavePicture = true;
    return got;
}

const AVFrame* CVideoDecoder::GetPicture() const {
    return m_bHavePicture ? m_pPicture : nullptr;
}
