/*
 * Converts decoded or raw frames into three outputs: 32-bit surface pictures, 24-bit BMP snapshots
 * and packed I420 buffers. Each public method works out the layout of its destination, allocates
 * it and passes plane pointers and strides to Convert, which does the libswscale work. The context
 * in m_pSws is reused from call to call, so steady conversions of one size and format avoid
 * building it again, while alternating between kinds of output on one object rebuilds it.
 */
#include "libs/mevik/video/VideoScaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "libs/mevik/video/BmpWriter.h"

CVideoScaler::~CVideoScaler() { sws_freeContext(m_pSws); }

bool CVideoScaler::Convert(const AVFrame* frame, int width, int height, int pixelFormat,
                           uint8_t* const planes[], const int strides[]) {
    if (frame == nullptr || frame->width <= 0 || frame->height <= 0 || width <= 0 ||
        height <= 0)
        return false;
    // sws_getCachedContext returns the same context when the parameters match, and otherwise frees
    // it and makes a new one. The result must therefore replace m_pSws even when it is null, or
    // the member would point to freed memory.
    m_pSws = sws_getCachedContext(m_pSws, frame->width, frame->height,
                                  static_cast<AVPixelFormat>(frame->format), width, height,
                                  static_cast<AVPixelFormat>(pixelFormat), SWS_BILINEAR,
                                  nullptr, nullptr, nullptr);
    if (m_pSws == nullptr) return false;
    int rows = sws_scale(m_pSws, frame->data, frame->linesize, 0, frame->height, planes,
                         strides);
    // A short row count means the destination is only partly filled, which counts as failure.
    return rows == height;
}

std::shared_ptr<CVideoPicture> CVideoScaler::ToSurfacePicture(const AVFrame* frame,
                                                              const RECT& target) {
    if (frame == nullptr) return nullptr;
    RECT rc = target;
    if (rc.right - rc.left <= 0 || rc.bottom - rc.top <= 0)
        rc = RECT{0, 0, frame->width, frame->height};
    auto picture = std::make_shared<CVideoPicture>();
    picture->nWidth = rc.right - rc.left;
    picture->nHeight = rc.bottom - rc.top;
    // Four bytes per pixel without padding: a 640-pixel row takes 2560 bytes.
    picture->nStride = picture->nWidth * 4;
    picture->rcTarget = rc;
    picture->pixels.resize(static_cast<size_t>(picture->nStride) *
                           static_cast<size_t>(picture->nHeight));
    uint8_t* planes[4] = {picture->pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {picture->nStride, 0, 0, 0};
    if (!Convert(frame, picture->nWidth, picture->nHeight, AV_PIX_FMT_BGR0, planes, strides))
        return nullptr;
    return picture;
}

bool CVideoScaler::SaveAsBmp(const AVFrame* frame, const char* path) {
    if (frame == nullptr || frame->width <= 0 || frame->height <= 0) return false;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const int stride = (frame->width * 3 + 3) & ~3;
    std::vector<uint8_t> bgr(static_cast<size_t>(stride) * static_cast<size_t>(frame->height));
    uint8_t* planes[4] = {bgr.data(), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (!Convert(frame, frame->width, frame->height, AV_PIX_FMT_BGR24, planes, strides))
        return false;
    return WriteBmp24(path, bgr.data(), frame->width, frame->height, stride);
}

bool CVideoScaler::ToI420(const AVFrame* frame, std::vector<uint8_t>* out) {
    if (frame == nullptr || out == nullptr || frame->width <= 0 || frame->height <= 0)
        return false;
    const int w = frame->width, h = frame->height;
    // Chroma sizes round up so odd sizes keep their last column and row: 5 x 3 gives 3 x 2 chroma
    // planes and 15 + 2 * 6 = 27 bytes.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    out->resize(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
    uint8_t* planes[4] = {out->data(), out->data() + static_cast<size_t>(w) * h,
                          out->data() + static_cast<size_t>(w) * h +
                              static_cast<size_t>(cw) * ch,
                          nullptr};
    int strides[4] = {w, cw, cw, 0};
    // A frame already in this format needs no scaler; the copy just drops the padding at the end
    // of its rows.
    if (frame->format == AV_PIX_FMT_YUV420P) {
        const uint8_t* src[4] = {frame->data[0], frame->data[1], frame->data[2], nullptr};
        av_image_copy(planes, strides, src, frame->linesize, AV_PIX_FMT_YUV420P, w, h);
        return true;
    }
    return Convert(frame, w, h, AV_PIX_FMT_YUV420P, planes, strides);
}
