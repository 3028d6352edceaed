#pragma once
// The video surface of a window: a child widget that covers its target widget and paints
// the newest picture the window's player or capture preview presented. Pictures arrive from
// any thread into a locked slot; the view takes the newest one on the UI thread and paints
// it there, so a frame thread never waits for the UI. A picture that is replaced before the
// UI thread took it counts as dropped. Mouse input passes through to the target.
//
// The view registers itself for the target window's handle (VideoSurface.h) and removes the
// registration when it is destroyed, together with its target; a picture presented later
// through a surface pointer someone still holds is ignored.
//
// UI thread only, except GetStats and the surface's PresentPicture (any thread).

#include <QWidget>
#include <cstdint>
#include <memory>

#include "libs/mevik/video/VideoSurface.h"

class CVideoSurfaceSlot;

struct tag_VIDEO_SURFACE_STATS {
    uint64_t nPresented = 0;  // pictures handed in
    uint64_t nShown = 0;      // pictures taken by the UI thread for painting
    uint64_t nDropped = 0;    // pictures replaced before the UI thread took them
    uint64_t nPainted = 0;    // paint events that drew a picture
};

class CVideoSurfaceView : public QWidget {
    Q_OBJECT
public:
    // A view over `target` (its child, same size, kept in step with it), registered for
    // hWnd (0: not registered; the caller hands GetSurface to players itself).
    CVideoSurfaceView(QWidget* target, HWND hWnd);
    ~CVideoSurfaceView() override;

    // The surface players present to; stays valid after the view is gone (then inert).
    std::shared_ptr<IVideoSurface> GetSurface() const;
    HWND GetWindowHandle() const { return m_hWnd; }
    // Any thread.
    tag_VIDEO_SURFACE_STATS GetStats() const;
    // Forgets the picture shown (the target's own content shows again).
    void ClearPicture();

    // The view attached to a widget, or null.
    static CVideoSurfaceView* FindOn(QWidget* target);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CVideoSurfaceSlot;
    // UI thread, queued by the slot: takes the waiting picture and schedules a paint.
    void TakePicture();

    const HWND m_hWnd;
    std::shared_ptr<CVideoSurfaceSlot> m_slot;
    std::shared_ptr<const CVideoPicture> m_current;  // UI thread
};
