/*
 * Shows a channel's capture inside a window that the caller names by its X11 id. Start puts a
 * widget into that window, registers a surface for it under a window handle, then opens the
 * capture that fits the stored settings and gives it the handle. Pictures reach the widget through
 * the surface, while a timer follows the size of the outer window and notices when it is gone.
 * Teardown runs from the producer of pictures to their consumer.
 */
#include "libs/tunora/ToolVideoPreview.h"

#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

#include "libs/mevik/video/IVideoCapture.h"
#include "libs/tunora/ToolPreviewSurface.h"
#include "libs/tunora/ToolSettings.h"
#include "platform/MessageOnlyWindow.h"

// The capture's pictures go to the preview surface; the tool sends nothing on.
class CToolCaptureSink : public IVideoCaptureEvent {
public:
    void OnVideoCaptured(const void*, int, int, int, int, DWORD) override {}
    void OnVideoEncoded(const void*, int, int, int, int, int, DWORD) override {}
    void OnVideoCaptureNotify(int, int) override {}
};

namespace {

// The outer window's size is polled, so a change is followed after about a fifth of a second.
constexpr int kFollowIntervalMs = 200;
// Capture kinds of CreateIVideoCapture.
constexpr int kDeviceKind = 0;
constexpr int kNetworkCameraKind = 1;
// These numbers differ from the stored capture type: type 2 becomes kind 3, and type 3 becomes
// kind 1.
constexpr int kScreenKind = 3;

// The X11 size of a window, false when it does not exist (or there is no X11).
bool QueryWindowSize(uint32_t window, int* width, int* height) {
    // Null when Qt does not run on X11, which then counts as no window.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || window == 0) return false;
    xcb_generic_error_t* error = nullptr;
    // Waits for the server's answer. Taking the error here keeps it out of Qt's event queue; a
    // window that has gone gives an error and no reply.
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error);
    free(error);
    if (!g) return false;
    *width = g->width;
    *height = g->height;
    free(g);
    return true;
}

}  // namespace

CToolVideoPreview::CToolVideoPreview(uint32_t previewWindow, int channel)
    : m_dwPreview(previewWindow), m_nChannel(channel) {}

CToolVideoPreview::~CToolVideoPreview() {
    // The timer goes first so that it cannot fire into a half-dismantled object. The capture
    // follows, since it may still call the surface and the sink, and the widget goes before the
    // outer window that is its parent.
    m_sizeTimer.reset();
    if (m_capture) m_capture->Release();  // returns after the last picture was handed over
    m_capture = nullptr;
    if (m_surfaceHandle) UnregisterVideoSurface(m_surfaceHandle->GetSafeHwnd(), m_surface.get());
    m_surfaceHandle.reset();
    m_surface.reset();
    m_widget.reset();
    m_foreign.reset();
}

// On failure, what was built so far stays in the members and is freed by the destructor.
bool CToolVideoPreview::Start(std::string* error) {
    int width = 0, height = 0;
    if (!QueryWindowSize(m_dwPreview, &width, &height)) {
        *error = "the preview window " + std::to_string(m_dwPreview) + " does not exist";
        return false;
    }
    // This only wraps the existing X11 window.
    m_foreign.reset(QWindow::fromWinId(static_cast<WId>(m_dwPreview)));
    if (!m_foreign) {
        *error = "the preview window cannot be used";
        return false;
    }
    auto* widget = new CToolPreviewWidget();
    m_widget.reset(widget);
    m_surface = std::make_shared<CToolPreviewSurface>(widget);
    widget->SetSurface(m_surface);
    // The handler is copied at this point, so one set after Start is not used.
    widget->SetFirstPaintHandler(m_onFirstPaint);
    widget->setWindowFlags(Qt::FramelessWindowHint);
    // Asking for the id forces the native window to be created; before that, windowHandle() would
    // be null.
    widget->winId();
    // A child of the page's window before it is shown, so it is never a top-level window.
    widget->windowHandle()->setParent(m_foreign.get());
    widget->setGeometry(0, 0, width, height);
    // Qt can hold back the resize event until the widget is shown, so the size is set directly and
    // is known before the capture opens.
    m_surface->SetSize(width, height);
    widget->show();

    // This window handles no messages of its own; its handle is the name under which the capture
    // finds the surface.
    m_surfaceHandle = std::make_unique<MessageOnlyWindow>([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    const HWND hSurface = m_surfaceHandle->GetSafeHwnd();
    RegisterVideoSurface(hSurface, m_surface);

    const tag_TOOL_VIDEO_SETTING v = ReadToolVideoSetting(m_nChannel);
    m_nKbps = v.nKbps;
    const int kind = v.nCaptureType == 2 ? kScreenKind
                     : (v.nCaptureType == 1 || v.nCaptureType == 3) ? kNetworkCameraKind
                                                                     : kDeviceKind;
    if (!CreateIVideoCapture(kind, &m_capture) || !m_capture) {
        m_capture = nullptr;
        *error = "no capture of kind " + std::to_string(kind);
        return false;
    }
    // The capture gets a plain pointer to the sink, so the sink has to outlive it.
    m_sink = std::make_unique<CToolCaptureSink>();
    bool opened;
    if (kind == kNetworkCameraKind) {
        tag_TOOL_CAMERA_SETTING cam = ReadToolCameraSetting(m_nChannel);
        opened = m_capture->OpenNetworkCamera(hSurface, cam.nType, cam.strAddress.c_str(),
                                              cam.nPort, cam.strAccount.c_str(),
                                              cam.strPassword.c_str(), cam.nChannel,
                                              cam.nStream, m_sink.get());
        // Wiped whether or not the camera opened, once the call that reads the strings has
        // returned.
        WipeToolCameraSetting(&cam);
    } else {
        tag_VIDEO_CAPTURE_FORMAT format{};
        format.usWidth = static_cast<uint16_t>(v.nWidth);
        format.usHeight = static_cast<uint16_t>(v.nHeight);
        format.usFps = static_cast<uint16_t>(v.nFps);
        format.usColorSpace = static_cast<uint16_t>(v.nColorSpace);
        format.dwCodec = static_cast<uint32_t>(v.nCodec);
        format.byDeinterlace = static_cast<uint8_t>(v.nDeinterlace);
        format.dwKbps = static_cast<uint32_t>(v.nKbps);
        opened = m_capture->Open(hSurface, v.nDevice, &format, m_sink.get());
    }
    // Start runs only after a successful open; a failure of either ends in the same release.
    if (!opened || !m_capture->Start(0)) {
        *error = "the capture of channel " + std::to_string(m_nChannel) + " (device " +
                 std::to_string(v.nDevice) + ") cannot be opened";
        m_capture->Release();
        // Null keeps the destructor from releasing the capture a second time.
        m_capture = nullptr;
        return false;
    }

    // Made last, so the size is followed only while a capture runs.
    m_sizeTimer = std::make_unique<QTimer>();
    QObject::connect(m_sizeTimer.get(), &QTimer::timeout, [this] { FollowPreviewSize(); });
    m_sizeTimer->start(kFollowIntervalMs);
    return true;
}

uint32_t CToolVideoPreview::GetWindowId() const {
    return m_widget ? static_cast<uint32_t>(m_widget->winId()) : 0;
}

void CToolVideoPreview::FollowPreviewSize() {
    if (m_surfaceHandle) m_surfaceHandle->PumpMessages();
    int width = 0, height = 0;
    if (!QueryWindowSize(m_dwPreview, &width, &height)) {
        // Stopped before the handler runs, so the loss is reported once.
        m_sizeTimer->stop();
        if (m_onGone) m_onGone();
        return;
    }
    // The resize also reaches the surface, through the widget's resizeEvent.
    if (m_widget && m_widget->size() != QSize(width, height)) m_widget->resize(width, height);
}
