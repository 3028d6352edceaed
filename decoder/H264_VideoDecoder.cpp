#include "decoder/H264_VideoDecoder.h"

#include <cstring>
#include <new>
#include <utility>

#include "decoder/PictureOut.h"

namespace {

AVCodecID CodecIdForType(int type) {
    switch (type) {
        case 0:
        case 1:
            return AV_CODEC_ID_MPEG4;
        case 8:
            return AV_CODEC_ID_NONE;  // refused
        case 9:
            return AV_CODEC_ID_MJPEG;
        default:
            return AV_CODEC_ID_H264;
    }
}

bool Is420(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}
bool Is422(int format) {
    return format == AV_PIX_FMT_YUV422P || format == AV_PIX_FMT_YUVJ422P;
}

tag_PLANAR_PICTURE Planes(const AVFrame* f) {
    return {f->data[0],     f->data[1],     f->data[2], f->linesize[0],
            f->linesize[1], f->linesize[2], f->width,   f->height};
}

// Copies a 4:2:0 picture as tightly packed planes, V before U when `vFirst`.
void Copy420(const AVFrame* f, bool vFirst, uint8_t* pOut) {
    uint8_t* dst[4] = {};
    int dstStride[4] = {};
    g_ff.av_image_fill_arrays(dst, dstStride, pOut, AV_PIX_FMT_YUV420P, f->width, f->height, 1);
    if (vFirst) {
        std::swap(dst[1], dst[2]);
    }
    const uint8_t* src[4] = {f->data[0], f->data[1], f->data[2], nullptr};
    const int srcStride[4] = {f->linesize[0], f->linesize[1], f->linesize[2], 0};
    g_ff.av_image_copy(dst, dstStride, src, srcStride, AV_PIX_FMT_YUV420P, f->width, f->height);
}

}  // namespace

bool H264_VideoDecoder::Open(int type, int width, int height, int, int,
                             IVideoDecoderEvent* pEvent) {
    if (!LoadFFmpegLibrary()) {
        return false;
    }
    ZRAutoLock lock(FramixLock());
    if (m_pCodecCtx) {
        return false;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_nLumaSize = width * height;
    m_nChromaSize = width * height / 4;
    m_nCodecType = type;
    m_pEvent = pEvent;

    const AVCodecID id = CodecIdForType(type);
    if (id == AV_CODEC_ID_NONE) {
        return false;
    }
    m_nCodecId = id;
    const AVCodec* codec = g_ff.avcodec_find_decoder(id);
    if (!codec) {
        return false;
    }
    m_pCodecCtx = g_ff.avcodec_alloc_context3(codec);
    if (!m_pCodecCtx) {
        return false;
    }
    m_pCodecCtx->frame_number = 1;
    m_pCodecCtx->codec_type = AVMEDIA_TYPE_VIDEO;
    m_pCodecCtx->bit_rate = 0;
    m_pCodecCtx->time_base.den = 25;
    m_pCodecCtx->width = width;
    m_pCodecCtx->height = height;
    // One access unit in, its picture out: no frame threads that would hold pictures back.
    m_pCodecCtx->thread_count = 1;
    if (type >= 6 && type <= 8) {
        if (codec->capabilities & AV_CODEC_CAP_TRUNCATED) {
            m_pCodecCtx->flags |= AV_CODEC_FLAG_TRUNCATED;
        }
    } else if (id == AV_CODEC_ID_MJPEG) {
        m_pCodecCtx->pix_fmt = AV_PIX_FMT_YUV420P;
    }
    m_pPacket = g_ff.av_packet_alloc();
    m_pPicture = g_ff.av_frame_alloc();
    m_pSpare = g_ff.av_frame_alloc();
    if (!m_pPacket || !m_pPicture || !m_pSpare) {
        return false;  // Release frees what was allocated
    }
    return g_ff.avcodec_open2(m_pCodecCtx, codec, nullptr) >= 0;
}

void H264_VideoDecoder::Release() {
    ZRAutoLock lock(FramixLock());  // the lock is global, so it outlives this object
    // Without a binding nothing of FFmpeg was ever allocated.
    if (FFmpegIsBound()) {
        g_ff.avcodec_free_context(&m_pCodecCtx);
        g_ff.av_packet_free(&m_pPacket);
        g_ff.av_frame_free(&m_pPicture);
        g_ff.av_frame_free(&m_pSpare);
    }
    delete this;
}

bool H264_VideoDecoder::DecodeAccessUnit(const uint8_t* pData, int nLength) {
    try {
        m_input.resize(static_cast<size_t>(nLength) + AV_INPUT_BUFFER_PADDING_SIZE);
    } catch (const std::bad_alloc&) {
        return false;  // no exception may reach the host
    }
    std::memcpy(m_input.data(), pData, nLength);
    std::memset(m_input.data() + nLength, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_pPacket->data = m_input.data();
    m_pPacket->size = nLength;
    m_pPacket->pts = 0;
    m_pPacket->dts = 0;
    const int sent = g_ff.avcodec_send_packet(m_pCodecCtx, m_pPacket);
    m_pPacket->data = nullptr;
    m_pPacket->size = 0;
    if (sent < 0) {
        return false;
    }
    // Take every picture this access unit completes; the last one is the one to show.
    bool got = false;
    while (g_ff.avcodec_receive_frame(m_pCodecCtx, m_pSpare) == 0) {
        std::swap(m_pPicture, m_pSpare);
        got = true;
    }
    // A picture the decoder had to patch up (an access unit cut short, a reference missing)
    // is not a complete picture: the host keeps what it has.
    return got && m_pPicture->decode_error_flags == 0 &&
           (m_pPicture->flags & AV_FRAME_FLAG_CORRUPT) == 0;
}

bool H264_VideoDecoder::WritePicture(uint8_t* pOut, int* pOutLength, int nMode, int* pWidth,
                                     int* pHeight) {
    const AVFrame* pic = m_pPicture;
    const int w = pic->width;
    const int h = pic->height;
    const bool mjpeg = m_nCodecId == AV_CODEC_ID_MJPEG;
    // What goes out: planar 4:2:0 (MJPEG in every mode; the others in modes 1 and 4) or packed
    // RGB (the others in mode 0); nothing for any other picture format or mode.
    bool rgb = false;
    if (mjpeg) {
        if (!Is420(pic->format) && !Is422(pic->format)) {
            return false;
        }
    } else {
        if (!Is420(pic->format)) {
            return false;
        }
        if (nMode == FRAMIX_OUTPUT_RGB24) {
            rgb = true;
        } else if (nMode != FRAMIX_OUTPUT_YVU420 && nMode != FRAMIX_OUTPUT_YUV420) {
            return false;
        }
    }
    const int size =
        g_ff.av_image_get_buffer_size(rgb ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P, w, h, 1);
    if (size <= 0) {
        return false;
    }
    if (*pWidth == w && *pHeight == h) {
        if (rgb) {
            Write420AsRgb24(Planes(pic), pic->format == AV_PIX_FMT_YUVJ420P, pOut);
        } else if (Is422(pic->format)) {
            Write422As420(Planes(pic), nMode == FRAMIX_OUTPUT_YUV420, pOut);
        } else {
            // MJPEG 4:2:0 always goes out as Y, V, U.
            Copy420(pic, mjpeg || nMode == FRAMIX_OUTPUT_YVU420, pOut);
        }
    }
    *pWidth = w;
    *pHeight = h;
    *pOutLength = size;
    return true;
}

int H264_VideoDecoder::Decode(const uint8_t* pData, int nLength, uint8_t* pOut, int* pOutLength,
                              int nMode, int* pWidth, int* pHeight, int) {
    if (!pOutLength) {
        return 0;
    }
    if (!m_pCodecCtx || !m_pPacket || !m_pPicture || !m_pSpare || !pData || nLength <= 0 || !pOut ||
        !pWidth || !pHeight) {
        return *pOutLength;
    }
    if (DecodeAccessUnit(pData, nLength)) {
        WritePicture(pOut, pOutLength, nMode, pWidth, pHeight);
    }
    return *pOutLength;
}
