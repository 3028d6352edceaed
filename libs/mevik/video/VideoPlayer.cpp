/*
 * Runs one of two players, chosen by the kind given at creation: kind 0 shows raw planar 4:2:0
 * pictures passed to DrawPicture, and kind 10 decodes compressed frames passed to DrawFrame or
 * QueueFrame. Drawing fails until Open has succeeded. Queued frames come back through DrawFrame on
 * the queue's thread, so direct and queued frames share one decoding path. The newest picture
 * stays available for repainting and snapshots, and m_csPicture keeps it from changing while it is
 * converted.
 */
#include "libs/mevik/video/VideoPlayer.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>

#include "libs/mevik/video/VideoCodec.h"

bool CreateIVideoPlayer(int kind, IVideoPlayer** out) {
    // `*out` is nulled before the kind is checked, so a caller that passes an unsupported kind
    // gets null and not a stale pointer.
    if (out == nullptr) return false;
    *out = nullptr;
    if (kind != 0 && kind != 10) return false;
    *out = new CVideoPlayer(kind);
    return true;
}

CVideoPlayer::CVideoPlayer(int kind)
    : m_nKind(kind),
      m_queue([this](const uint8_t* data, size_t length, int codec) {
          DrawFrame(data, static_cast<int>(length), codec, 1, 0);
      }) {}

// The queue stops first because its callback runs DrawFrame on this object; only then can the raw
// picture be freed.
CVideoPlayer::~CVideoPlayer() {
    m_queue.Stop();
    av_frame_free(&m_pRaw);
}

void CVideoPlayer::Release() { delete this; }

bool CVideoPlayer::Open(HWND hWnd, int width, int height, int /*reserved*/, int format) {
    std::lock_guard<std::mutex> lock(m_csPicture);
    if (m_bOpen) return false;
    // Only kind 0 needs a size up front, since its raw input carries none. A failure here leaves
    // m_bOpen false, so Open can be tried again.
    if (m_nKind == 0) {
        if (width < 16 || height < 16 || width > 4096 || height > 4096) return false;
        m_pRaw = av_frame_alloc();
        if (m_pRaw == nullptr) return false;
        m_pRaw->format = AV_PIX_FMT_YUV420P;
        m_pRaw->width = width;
        m_pRaw->height = height;
        if (av_frame_get_buffer(m_pRaw, 0) < 0) {
            av_frame_free(&m_pRaw);
            return false;
        }
    }
    m_nOpenWidth = width;
    m_nOpenHeight = height;
    m_nFormat = (format == 4) ? 4 : 1;
    m_bOpen = true;
    m_presenter.SetWindow(hWnd);
    return true;
}

const AVFrame* CVideoPlayer::CurrentPicture() const {
    if (m_nKind == 0) return m_bHaveRaw ? m_pRaw : nullptr;
    return m_decoder.GetPicture();
}

// Kind 0 reports the opened size even before a picture was drawn; kind 10 reports 0 until the
// decoder holds a picture.
int CVideoPlayer::GetWidth() {
    std::lock_guard<std::mutex> lock(m_csPicture);
    if (m_nKind == 0) return m_bOpen ? m_nOpenWidth : 0;
    const AVFrame* f = m_decoder.GetPicture();
    return f ? f->width : 0;
}

int CVideoPlayer::GetHeight() {
    std::lock_guard<std::mutex> lock(m_csPicture);
    if (m_nKind == 0) return m_bOpen ? m_nOpenHeight : 0;
    const AVFrame* f = m_decoder.GetPicture();
    return f ? f->height : 0;
}

// Repaints the kept picture after a window or rectangle change, without waiting for a new frame.
// It takes m_csPicture itself, so a caller must not already hold that non-recursive mutex.
void CVideoPlayer::ShowCurrent() {
    std::lock_guard<std::mutex> lock(m_csPicture);
    const AVFrame* f = CurrentPicture();
    if (f) m_presenter.Present(f);
}

void CVideoPlayer::SetWindow(HWND hWnd) {
    m_presenter.SetWindow(hWnd);
    ShowCurrent();
}

void CVideoPlayer::SetRect(int left, int top, int right, int bottom) {
    m_presenter.SetRect(RECT{left, top, right, bottom});
    ShowCurrent();
}

bool CVideoPlayer::DrawFrame(const void* data, int length, int codec, int /*key*/,
                             DWORD /*time*/) {
    if (m_nKind != 10 || data == nullptr || length <= 0) return false;
    if (!IsVideoCodecDecodable(codec)) return false;
    std::lock_guard<std::mutex> lock(m_csPicture);
    if (!m_bOpen) return false;
    if (!m_decoder.Decode(static_cast<const uint8_t*>(data), static_cast<size_t>(length),
                          codec))
        return false;
    m_presenter.Present(m_decoder.GetPicture());
    return true;
}

bool CVideoPlayer::QueueFrame(const void* data, int length, int codec, int key, DWORD,
                              int* dropped) {
    if (dropped != nullptr) *dropped = 0;
    if (m_nKind != 10 || data == nullptr || length <= 0) return false;
    if (!IsVideoCodecDecodable(codec)) return false;
    {
        // The lock covers just the open check and is released before the push, as the queue's
        // callback needs the same mutex in DrawFrame.
        std::lock_guard<std::mutex> lock(m_csPicture);
        if (!m_bOpen) return false;
    }
    return m_queue.Push(data, static_cast<size_t>(length), codec, key != 0, dropped);
}

bool CVideoPlayer::DrawPicture(const void* yuv, int bytes, int format) {
    if (m_nKind != 0 || yuv == nullptr) return false;
    if (format != 1 && format != 4) return false;
    std::lock_guard<std::mutex> lock(m_csPicture);
    if (!m_bOpen || m_pRaw == nullptr) return false;
    const int w = m_nOpenWidth, h = m_nOpenHeight;
    const int cw = w / 2, ch = h / 2;
    // For 320 x 240 this gives 76800 luma bytes and 160 x 120 = 19200 bytes per chroma plane, so
    // at least 115200 bytes must be passed. Extra bytes are ignored.
    const size_t ySize = static_cast<size_t>(w) * h;
    const size_t cSize = static_cast<size_t>(cw) * ch;
    if (bytes < 0 || static_cast<size_t>(bytes) < ySize + 2 * cSize) return false;
    // Gives the frame its own buffer if another reference still shares it, so the copy below can't
    // alter a picture someone else is reading.
    if (av_frame_make_writable(m_pRaw) < 0) return false;
    const uint8_t* src = static_cast<const uint8_t*>(yuv);
    const uint8_t* first = src + ySize;
    const uint8_t* second = first + cSize;
    // Format 4 has U before V, format 1 has V before U; the frame itself is always U in data[1], V
    // in data[2].
    const uint8_t* u = (format == 4) ? first : second;
    const uint8_t* v = (format == 4) ? second : first;
    // Copied row by row because the frame's linesize may be wider than the tightly packed source
    // rows.
    for (int y = 0; y < h; ++y)
        std::memcpy(m_pRaw->data[0] + static_cast<size_t>(y) * m_pRaw->linesize[0],
                    src + static_cast<size_t>(y) * w, static_cast<size_t>(w));
    for (int y = 0; y < ch; ++y) {
        std::memcpy(m_pRaw->data[1] + static_cast<size_t>(y) * m_pRaw->linesize[1],
                    u + static_cast<size_t>(y) * cw, static_cast<size_t>(cw));
        std::memcpy(m_pRaw->data[2] + static_cast<size_t>(y) * m_pRaw->linesize[2],
                    v + static_cast<size_t>(y) * cw, static_cast<size_t>(cw));
    }
    m_bHaveRaw = true;
    m_presenter.Present(m_pRaw);
    return true;
}

bool CVideoPlayer::SaveSnapshot(const char* path) {
    std::lock_guard<std::mutex> lock(m_csPicture);
    const AVFrame* f = CurrentPicture();
    if (f == nullptr) return false;
    // A scaler of its own keeps snapshots from replacing the presenter's cached conversion
    // context.
    return m_snapshotScaler.SaveAsBmp(f, path);
}
