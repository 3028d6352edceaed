/*
 * Captures from a device, a network camera or the screen, and delivers pictures to a window, to
 * the event sink as raw I420 and to the encoder. One of the two open methods must succeed before
 * Start; Run then reads pictures on its own thread and reopens a lost source until the stop flag
 * is set. Setters on other threads change the settings under m_csSettings, and HandlePicture
 * copies them for each picture. m_csPicture guards the last picture, which redraws and snapshots
 * share with the capture thread.
 */
#include "libs/mevik/video/VideoCapture.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libs/mevik/video/CaptureDialogHost.h"
#include "libs/mevik/video/NetworkCameraUrl.h"
#include "libs/mevik/video/VideoCodec.h"
#include "libs/mevik/video/VideoDevices.h"
#include "libs/mevik/video/X11RemoteInput.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "platform/Tick.h"

bool CreateIVideoCapture(int kind, IVideoCapture** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    // The caller's pointer is already null at this point, so an unknown kind leaves no stale
    // object behind.
    if (kind != 0 && kind != 1 && kind != 3) return false;
    *out = new CVideoCapture(kind);
    return true;
}

namespace {

// The test source's lavfi graph: colour bars with a white square that sweeps the dark part
// of the bottom band, right of the three blocks and left of the last bars' column, so a
// running picture is told from a frozen one while the upper bars keep their colours.
std::string TestSourceGraph(int w, int h, int fps) {
    // For 352x288 the box is 24 wide, x0 is 201, span 76, step 4 and y 240. The square moves 4
    // pixels per picture from x 201 to 273 and starts over after 19 pictures; its right edge
    // reaches 297, short of the last column at 301.
    const int box = std::max(4, (h / 12) & ~1);
    const int x0 = w * 4 / 7;
    // Kept at 1 or more because the overlay expression takes the position modulo this, and a tiny
    // width would otherwise make it zero or negative.
    const int span = std::max(1, w * 6 / 7 - box - x0);
    const int step = std::max(1, w / 88);
    const int y = h - h / 8 - box / 2;
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string rate = ":rate=" + std::to_string(fps);
    return "smptebars=size=" + size + rate + "[bars];color=c=white:size=" + std::to_string(box) + "x" +
           std::to_string(box) + rate + "[box];[bars][box]overlay=x='" + std::to_string(x0) + "+mod(n*" +
           std::to_string(step) + "," + std::to_string(span) + ")':y=" + std::to_string(y) +
           ":shortest=1,realtime";
}

// A null result means that no pixel format is requested and the device's own choice stands.
const char* V4l2InputFormat(int colorSpace) {
    switch (colorSpace) {
    case 0: return "rgb24";
    case 1:
    case 3: return "yuv420p";
    case 2: return "yuyv422";
    case 10: return "mjpeg";
    case 14: return "h264";
    default: return nullptr;
    }
}

}  // namespace

CVideoCapture::CVideoCapture(int kind)
    : m_nKind(kind), m_pLast(av_frame_alloc()), m_pCaptured(av_frame_alloc()),
      m_pFiltered(av_frame_alloc()) {
    // The source gets the address of the stop flag, so it can see a stop while it is busy opening
    // or reading.
    m_pSource = std::make_unique<CCaptureSource>(&m_bStop);
    if (kind == 3) m_pRemoteInput = std::make_unique<CX11RemoteInput>();
}

CVideoCapture::~CVideoCapture() {
    m_pSource.reset();
    av_frame_free(&m_pLast);
    av_frame_free(&m_pCaptured);
    av_frame_free(&m_pFiltered);
}

// The flag ends the loop and the event cuts short a wait between attempts, so both are set before
// Stop. The object deletes itself at the end, and the caller's pointer is invalid afterwards.
void CVideoCapture::Release() {
    m_bStop = true;
    m_evStop.Set();
    Stop();
    delete this;
}

bool CVideoCapture::OpenNetworkCamera(HWND hWnd, int type, const char* address, int port,
                                      const char* account, const char* password, int channel,
                                      int stream, IVideoCaptureEvent* event) {
    // An object is opened once; after a success both open methods refuse.
    if (m_nKind != 1 || m_bOpened) return false;
    tag_NETWORK_CAMERA_URL url;
    std::string why;
    if (!BuildNetworkCameraUrl(type, address, port, account, password, channel, stream, &url,
                               &why)) {
        std::fprintf(stderr, "Mevik: network camera type %d refused: its %s\n", type,
                     why.c_str());
        return false;
    }
    m_spec = tag_CAPTURE_SOURCE_SPEC{};
    m_spec.strUrl = url.strUrl;
    // The log name is the redacted URL, because it is what ReportLost prints.
    m_spec.strLogName = url.strRedacted;
    m_spec.secrets = url.secrets;
    m_spec.options = {{"rtsp_transport", "tcp"},
                      {"protocol_whitelist", "http,https,tcp,tls,rtsp,rtp,udp,crypto"}};
    m_strScheme = url.strScheme;
    // Both specifications are equal here, which tells OpenSource that there is no second form to
    // fall back to. The camera is not contacted yet: the first connection is made in Run, and a
    // failure there arrives as VCN_LOST.
    m_specFormat = m_spec;
    m_pEvent = event;
    m_presenter.SetWindow(hWnd);
    m_bOpened = true;
    return true;
}

bool CVideoCapture::Open(HWND hWnd, int device, const tag_VIDEO_CAPTURE_FORMAT* format,
                         IVideoCaptureEvent* event) {
    // Unlike the network camera, these sources are opened before the call returns, so a missing
    // device shows up as false here. The event sink and the window are set after that.
    if (m_nKind == 1 || m_bOpened || format == nullptr) return false;
    if (!IsVideoCodecEncodable(static_cast<int>(format->dwCodec))) return false;
    if (!CVideoEncoder::IsValidFrameRate(format->usFps) ||
        !CVideoEncoder::IsValidBitrate(static_cast<int>(format->dwKbps)))
        return false;
    if (format->usWidth > 4096 || format->usHeight > 4096) return false;
    const int w = format->usWidth, h = format->usHeight, fps = format->usFps;

    tag_CAPTURE_SOURCE_SPEC spec;
    tag_CAPTURE_SOURCE_SPEC specFormat;
    if (m_nKind == 3) {
        const char* display = std::getenv("DISPLAY");
        spec.strFormat = "x11grab";
        // An unset or empty DISPLAY falls back to the first local display.
        spec.strUrl = (display && *display) ? display : ":0";
        spec.strLogName = "screen " + spec.strUrl;
        spec.options = {{"framerate", std::to_string(fps)}, {"draw_mouse", "1"}};
        specFormat = spec;
    } else {
        std::vector<tag_VIDEO_DEVICE_ENTRY> devices = ListVideoCaptureDevices();
        // The index refers to the device list as it is now, not as it was when the caller last
        // read it.
        if (device < 0 || static_cast<size_t>(device) >= devices.size()) return false;
        const tag_VIDEO_DEVICE_ENTRY& d = devices[static_cast<size_t>(device)];
        if (d.bTestSource) {
            spec.strFormat = "lavfi";
            // A width or height of 0 means that none was asked for; the test source needs real
            // numbers to draw with.
            m_nTestWidth = w > 0 ? w : 352;
            m_nTestHeight = h > 0 ? h : 288;
            spec.strLogName = kVideoTestSourceName;
            specFormat = spec;
        } else {
            spec.strFormat = "v4l2";
            spec.strUrl = d.strPath;
            spec.strLogName = d.strPath;
            // A stored path is also what enables the adjust and input pages; it stays unset for
            // the screen and the test source.
            m_strDevicePath = d.strPath;
            // From here the two specifications differ: this one asks for size, rate and pixel
            // format, while spec asks for nothing and serves as the fallback.
            specFormat = spec;
            if (w > 0 && h > 0)
                specFormat.options.push_back({"video_size", std::to_string(w) + "x" +
                                                                std::to_string(h)});
            specFormat.options.push_back({"framerate", std::to_string(fps)});
            if (const char* pf = V4l2InputFormat(format->usColorSpace))
                specFormat.options.push_back({"input_format", pf});
        }
    }
    m_spec = spec;
    m_specFormat = specFormat;
    {
        std::lock_guard<std::mutex> lock(m_csSettings);
        m_filter.nWidth = w;
        m_filter.nHeight = h;
        m_filter.bDeinterlace = format->byDeinterlace != 0;
        m_nFps = fps;
        m_nKbps = static_cast<int>(format->dwKbps);
    }
    m_nCodec = static_cast<int>(format->dwCodec);
    // Rounded down to even numbers, 353 to 352, as a first answer for GetWidth and GetHeight. The
    // size of the filtered picture replaces it once one arrives.
    m_nWidth = w & ~1;
    m_nHeight = h & ~1;
    if (!OpenSource()) return false;
    m_pEvent = event;
    m_presenter.SetWindow(hWnd);
    m_bOpened = true;
    return true;
}

bool CVideoCapture::OpenSource() {
    int fps;
    {
        std::lock_guard<std::mutex> lock(m_csSettings);
        fps = m_nFps;
    }
    // Works on a copy, so the stored specification keeps its options and does not gather a second
    // timeout with each attempt. The rate is put in here, so a later change takes effect when the
    // source is reopened.
    auto atRate = [this, fps](tag_CAPTURE_SOURCE_SPEC spec) {
        for (auto& kv : spec.options)
            if (kv.first == "framerate") kv.second = std::to_string(fps);
        if (m_nKind == 1) {
            // FFmpeg's RTSP demuxer ignores rw_timeout (its control connection is opened with
            // its own "timeout"); HTTP takes rw_timeout. Both in microseconds.
            const std::string us = std::to_string(static_cast<int64_t>(m_timing.dwSocketMs) * 1000);
            spec.options.push_back({m_strScheme == "rtsp" ? "timeout" : "rw_timeout", us});
            spec.dwOpenMs = m_timing.dwOpenMs;
            spec.dwPictureMs = m_timing.dwPictureMs;
        }
        // The test source's size and rate are part of its graph, so the text is built anew for the
        // current rate.
        if (m_nTestWidth > 0) spec.strUrl = TestSourceGraph(m_nTestWidth, m_nTestHeight, fps);
        return spec;
    };
    // Once a source is lost, the attempts to get it back are not logged one by one.
    const bool quiet = m_bSourceLost;
    // The requested form differs from the plain one by its added options, so comparing their
    // counts is enough.
    const bool fallback = m_specFormat.options.size() != m_spec.options.size();
    // When a second attempt follows, a refusal of the first is not yet a failure and is not
    // logged.
    if (m_pSource->Open(atRate(m_specFormat), quiet || fallback)) return true;
    // The first attempt may have ended because of the stop, and then a second would only delay it.
    if (m_bStop) return false;
    // A device that refuses the requested size, rate or pixel format still captures in its
    // own; the filter scales it.
    if (fallback) return m_pSource->Open(atRate(m_spec), quiet);
    return false;
}

bool CVideoCapture::Start(int /*reserved*/) {
    if (!m_bOpened) return false;
    // Starting a running capture counts as success and does not create a second thread.
    if (IsRunning()) return true;
    return ZRThread::Start();
}

void CVideoCapture::Run() {
    while (!m_bStop) {
        bool reopen;
        {
            std::lock_guard<std::mutex> lock(m_csSettings);
            // Read and cleared under one lock, so a rate change that comes after this is kept for
            // the next pass.
            reopen = m_bReopenSource;
            m_bReopenSource = false;
        }
        // The setter leaves the closing to this thread, which also does the reading, so the source
        // is not closed in the middle of a read.
        if (reopen) m_pSource->Close();
        if (!m_pSource->IsOpen()) {
            if (!OpenSource()) {
                if (m_bStop) break;
                ReportLost(nullptr);  // the source logged why
                // Waits on the stop event and does not sleep, so Release need not sit out the
                // delay.
                m_evStop.Wait(m_timing.dwReopenMs);
                continue;
            }
        }
        int rc = m_pSource->ReadPicture(m_pCaptured);
        // 0 ends the capture without a loss report; a negative result is a loss and leads to a new
        // attempt.
        if (rc == 0) break;
        if (rc < 0) {
            const std::string why = m_pSource->Failure();
            m_pSource->Close();
            ReportLost(why.c_str());
            m_evStop.Wait(m_timing.dwReopenMs);
            continue;
        }
        HandlePicture(m_pCaptured);
    }
    m_pSource->Close();
}

// Once per loss: a log line (when the source has not printed one) and VCN_LOST. The attempts
// to get the source back stay quiet until it has run again.
void CVideoCapture::ReportLost(const char* how) {
    if (m_bSourceLost) return;
    // Stays set until HandlePicture has a picture again, so a source that opens but delivers
    // nothing is not reported a second time.
    m_bSourceLost = true;
    if (how != nullptr)
        std::fprintf(stderr, "Mevik: capture %s lost: %s\n", m_spec.strLogName.c_str(),
                     how[0] ? how : "end of input");
    if (m_pEvent) m_pEvent->OnVideoCaptureNotify(VCN_LOST, 0);
}

void CVideoCapture::HandlePicture(AVFrame* captured) {
    tag_CAPTURE_FILTER_SETTINGS settings;
    int fps, kbps;
    {
        // The settings are copied so that filtering and encoding run without the lock and setters
        // do not wait for them. One picture is thus handled with one consistent set.
        std::lock_guard<std::mutex> lock(m_csSettings);
        settings = m_filter;
        fps = m_nFps;
        kbps = m_nKbps;
    }
    // A picture that the filter does not deliver is dropped here and does not end a loss.
    if (!m_filterGraph.Process(settings, captured, m_pFiltered)) return;
    // VCN_RUNNING follows a loss; a source that starts at the first attempt gives no such notice.
    if (m_bSourceLost) {
        m_bSourceLost = false;
        m_pSource->Log().NewEpisode();
        if (m_pEvent) m_pEvent->OnVideoCaptureNotify(VCN_RUNNING, 0);
    }
    const int w = m_pFiltered->width, h = m_pFiltered->height;
    m_nWidth = w;
    m_nHeight = h;
    const DWORD now = GetTickCount();
    {
        std::lock_guard<std::mutex> lock(m_csPicture);
        // The old reference has to go before av_frame_ref fills the frame, or its buffers would
        // leak. The new one shares the filtered picture's buffers and copies no pixels.
        av_frame_unref(m_pLast);
        av_frame_ref(m_pLast, m_pFiltered);
        m_presenter.Present(m_pLast);
    }
    // The event calls are made with neither mutex held, so a handler may call the setters or take
    // a snapshot. The raw and the encoded picture carry the same tick, which lets a receiver pair
    // them.
    if (m_pEvent && m_i420Scaler.ToI420(m_pFiltered, &m_i420))
        m_pEvent->OnVideoCaptured(m_i420.data(), static_cast<int>(m_i420.size()), w, h, 4, now);

    // The encoder is opened with the first picture and again when the size changes, for example
    // when a camera switches its resolution. A new rate or bitrate is applied to the open encoder.
    if (!m_encoder.IsOpen() || m_encoder.GetWidth() != w || m_encoder.GetHeight() != h) {
        if (!m_encoder.Open(m_nCodec, w, h, fps, kbps)) return;
    } else {
        m_encoder.SetFrameRate(fps);
        m_encoder.SetBitrate(kbps);
    }
    // Read and cleared in one step: several requests before a picture give one key picture, and a
    // request made during encoding counts for the next. If the encoder could not be opened, the
    // request stays pending.
    const bool forceKey = m_bKeyRequest.exchange(false);
    bool key = false;
    if (!m_encoder.Encode(m_pFiltered, forceKey, &m_encoded, &key)) return;
    if (m_pEvent)
        m_pEvent->OnVideoEncoded(m_encoded.data(), static_cast<int>(m_encoded.size()),
                                 key ? 1 : 0, w, h, m_nCodec, now);
}

void CVideoCapture::PresentLast() {
    std::lock_guard<std::mutex> lock(m_csPicture);
    // Before the first picture the frame is empty with width 0, and there is nothing to draw.
    if (m_pLast && m_pLast->width > 0) m_presenter.Present(m_pLast);
}

void CVideoCapture::SetWindow(HWND hWnd) {
    m_presenter.SetWindow(hWnd);
    // Draws at once and does not wait for the next picture, which may be long in coming while the
    // source is lost.
    PresentLast();
}

void CVideoCapture::SetRect(int left, int top, int right, int bottom) {
    m_presenter.SetRect(RECT{left, top, right, bottom});
    PresentLast();
}

void CVideoCapture::SetReceiversPresent(bool present) {
    // A receiver that joins needs a key picture to start decoding. The other direction changes
    // nothing: encoding goes on without receivers.
    if (present) m_bKeyRequest = true;
}

void CVideoCapture::RequestKeyFrame() { m_bKeyRequest = true; }

int CVideoCapture::GetWidth() { return m_nWidth; }
int CVideoCapture::GetHeight() { return m_nHeight; }

bool CVideoCapture::RemoteInput(int type, const void* data, int length) {
    if (data == nullptr) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    switch (type) {
    case VRI_MOUSE:
    case VRI_KEY: {
        // Mouse and key messages act on the shared screen, so other kinds refuse them. The 12
        // bytes are three little-endian 32-bit values: message, wParam and lParam.
        if (m_nKind != 3 || !m_pRemoteInput || length != 12) return false;
        const UINT msg = GetU32LE(p);
        const WPARAM wp = GetU32LE(p + 4);
        const LPARAM lp = static_cast<LPARAM>(GetU32LE(p + 8));
        if (type == VRI_MOUSE) return m_pRemoteInput->Mouse(msg, wp, lp, m_nWidth, m_nHeight);
        return m_pRemoteInput->Key(msg, wp, lp);
    }
    case VRI_FRAME_RATE: {
        if (length != 4) return false;
        const uint32_t fps = GetU32LE(p);
        // The upper limit is tested while the value is unsigned; 0xFFFFFFFF would turn into -1 in
        // the cast.
        if (fps > 60 || !CVideoEncoder::IsValidFrameRate(static_cast<int>(fps))) return false;
        std::lock_guard<std::mutex> lock(m_csSettings);
        // Asking for the current rate again must not interrupt the picture. A change from 25 to 15
        // marks the source, and Run reopens it at 15.
        if (m_nFps != static_cast<int>(fps)) {
            m_nFps = static_cast<int>(fps);
            // Sources that pace themselves (the screen, devices, the test source) are opened
            // again at the new rate; a network camera keeps its own.
            if (m_nKind != 1) m_bReopenSource = true;
        }
        return true;
    }
    case VRI_BITRATE: {
        if (length != 4) return false;
        const uint32_t kbps = GetU32LE(p);
        if (kbps > 20000 || !CVideoEncoder::IsValidBitrate(static_cast<int>(kbps))) return false;
        std::lock_guard<std::mutex> lock(m_csSettings);
        // No reopening is needed; HandlePicture passes the value to the encoder with the next
        // picture.
        m_nKbps = static_cast<int>(kbps);
        return true;
    }
    default: return false;
    }
}

void CVideoCapture::ShowAdjustPage() {
    if (m_strDevicePath.empty()) return;
    if (auto host = GetCaptureDialogHost()) host->ShowAdjustPage(m_strDevicePath, m_presenter.GetWindow());
}

void CVideoCapture::ShowInputPage() {
    if (m_strDevicePath.empty()) return;
    if (auto host = GetCaptureDialogHost()) host->ShowInputPage(m_strDevicePath, m_presenter.GetWindow());
}

void CVideoCapture::SetFlip() {
    std::lock_guard<std::mutex> lock(m_csSettings);
    // A toggle: a second call restores the picture, so a caller who wants a certain state asks
    // GetFlip first.
    m_filter.bFlip = !m_filter.bFlip;
}

bool CVideoCapture::GetFlip() {
    std::lock_guard<std::mutex> lock(m_csSettings);
    return m_filter.bFlip;
}

void CVideoCapture::SetOSDFont(const void* logFont60) {
    // The 60 bytes follow the Windows LOGFONTA layout: height at 0, weight at 16, italic at 20 and
    // the face name in 32 bytes from 28. They are read by offset, independent of this platform's
    // structures.
    if (logFont60 == nullptr) return;
    const uint8_t* lf = static_cast<const uint8_t*>(logFont60);
    const int32_t height = static_cast<int32_t>(GetU32LE(lf + 0));
    const int32_t weight = static_cast<int32_t>(GetU32LE(lf + 16));
    const uint8_t italic = lf[20];
    char face[96];
    size_t n = AnsiToUtf8Bytes(reinterpret_cast<const char*>(lf + 28), 32, face, sizeof(face) - 1);
    face[n] = '\0';
    // The sign is dropped, so -16 and 16 both give size 16. A height of 0 leaves the choice to the
    // system in Windows and becomes 20 here; 600 is cut to 512.
    int size = height < 0 ? -height : height;
    if (size == 0) size = 20;
    if (size > 512) size = 512;
    std::lock_guard<std::mutex> lock(m_csSettings);
    m_filter.strFontFace = face;
    // The filter knows bold or not: 700 counts as bold, 400 does not.
    m_filter.bBold = weight >= 600;
    m_filter.bItalic = italic != 0;
    m_filter.nFontSize = size;
}

void CVideoCapture::SetOSDColor(COLORREF color) {
    std::lock_guard<std::mutex> lock(m_csSettings);
    // The colour takes up the lower three bytes; the top one is dropped.
    m_filter.crColor = color & 0x00FFFFFF;
}

void CVideoCapture::SetOSDText(const char* text) {
    // Null clears the text. The conversion is done before the lock is taken, so the capture thread
    // does not wait for it.
    std::string utf8 = text ? AnsiToUtf8String(text) : std::string();
    std::lock_guard<std::mutex> lock(m_csSettings);
    m_filter.strText = utf8;
}

void CVideoCapture::SetOSDPosition(int x, int y) {
    std::lock_guard<std::mutex> lock(m_csSettings);
    // Limited to 0..4096, the largest size Open accepts: -5 becomes 0 and 5000 becomes 4096.
    m_filter.nX = x < 0 ? 0 : (x > 4096 ? 4096 : x);
    m_filter.nY = y < 0 ? 0 : (y > 4096 ? 4096 : y);
}

bool CVideoCapture::SaveSnapshot(const char* path) {
    // The lock is held while the file is written, so the capture thread waits before it replaces
    // the picture. After a loss the last picture is still there and can be saved.
    std::lock_guard<std::mutex> lock(m_csPicture);
    if (m_pLast == nullptr || m_pLast->width <= 0) return false;
    return m_snapshotScaler.SaveAsBmp(m_pLast, path);
}
