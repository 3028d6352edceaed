#pragma once
// The camera preview of the settings tool: a native window embedded into the page's
// preview window (a foreign X11 window), following its size, that paints what the
// channel's capture ([video_N] of data\nuvro.ini) shows through the media library's
// preview surface. The capture encodes as the channel would, at the stored bit rate.
//
// UI thread only.

#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CToolPreviewSurface;
class CToolPreviewWidget;
class CToolCaptureSink;
class IVideoCapture;
class MessageOnlyWindow;
class QTimer;

class CToolVideoPreview {
public:
    CToolVideoPreview(uint32_t previewWindow, int channel);
    // Stops the capture before the window goes.
    ~CToolVideoPreview();
    CToolVideoPreview(const CToolVideoPreview&) = delete;
    CToolVideoPreview& operator=(const CToolVideoPreview&) = delete;

    // Embeds the window and starts the capture; false (the reason in *error) when either
    // fails.
    bool Start(std::string* error);
    // The embedded window's X11 id.
    uint32_t GetWindowId() const;
    // The bit rate the capture encodes at, kbit/s.
    int GetKbps() const { return m_nKbps; }
    // Called once, after the first picture was painted (set before Start).
    void SetFirstPaintHandler(std::function<void()> handler) { m_onFirstPaint = std::move(handler); }
    // Called once when the page's preview window no longer exists.
    void SetGoneHandler(std::function<void()> handler) { m_onGone = std::move(handler); }

private:
    void FollowPreviewSize();

    uint32_t m_dwPreview;
    int m_nChannel;
    int m_nKbps = 0;
    // The page's window; the widget's window is its child, so the widget goes first.
    std::unique_ptr<QWindow> m_foreign;
    std::unique_ptr<CToolPreviewWidget> m_widget;
    std::shared_ptr<CToolPreviewSurface> m_surface;
    std::unique_ptr<MessageOnlyWindow> m_surfaceHandle;
    std::unique_ptr<CToolCaptureSink> m_sink;
    IVideoCapture* m_capture = nullptr;  // released in the destructor
    std::unique_ptr<QTimer> m_sizeTimer;
    std::function<void()> m_onGone;
    std::function<void()> m_onFirstPaint;
};
