#pragma once
// Where the capture's preview pictures land in the tool: a video surface (any thread hands
// it the newest picture) and the widget that paints it on the UI thread.

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "libs/mevik/video/VideoSurface.h"

class CToolPreviewWidget;

class CToolPreviewSurface : public IVideoSurface {
public:
    // The widget must outlive every call from the capture (release the capture first).
    explicit CToolPreviewSurface(CToolPreviewWidget* widget) : m_widget(widget) {}

    // Any thread.
    void PresentPicture(std::shared_ptr<const CVideoPicture> picture) override;
    bool GetSize(int* width, int* height) const override;
    // UI thread: the size the widget has now.
    void SetSize(int width, int height);
    // The newest picture, or null.
    std::shared_ptr<const CVideoPicture> TakeLatest() const;

private:
    CToolPreviewWidget* m_widget;
    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};
    mutable std::mutex m_mutex;
    std::shared_ptr<const CVideoPicture> m_latest;
};

class CToolPreviewWidget : public QWidget {
public:
    CToolPreviewWidget();
    void SetSurface(std::shared_ptr<CToolPreviewSurface> surface) { m_surface = std::move(surface); }
    // Called once, after the first picture was painted.
    void SetFirstPaintHandler(std::function<void()> handler) { m_onFirstPaint = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    std::shared_ptr<CToolPreviewSurface> m_surface;
    std::function<void()> m_onFirstPaint;
    bool m_bPainted = false;
};
