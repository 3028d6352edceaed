/*
 * Turns a window handle into a video surface by finding or creating the view on that window's
 * widget. Widgets may be touched on the UI thread only, so a lookup there answers directly, while
 * a lookup from another thread queues the work and returns null. The set of pending handles keeps
 * a fast frame thread from flooding the event queue.
 */
#include "libs/mevik/render/VideoSurfaceProvider.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "libs/mevik/render/VideoSurfaceView.h"
#include "platform/window/CWnd.h"

namespace {

class CWindowSurfaceProvider : public IVideoSurfaceProvider,
                               public std::enable_shared_from_this<CWindowSurfaceProvider> {
public:
    std::shared_ptr<IVideoSurface> FindVideoSurface(HWND hWnd) override {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) return nullptr;
        if (QThread::currentThread() == app->thread()) return Attach(hWnd);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // One request per handle at a time; a handle that is no window of the layer is
            // asked for again only with a later picture.
            if (!m_pending.insert(hWnd).second) return nullptr;
        }
        // The queued closure owns a reference, so the provider outlives its removal until the
        // closure has run.
        std::shared_ptr<CWindowSurfaceProvider> self = shared_from_this();
        QMetaObject::invokeMethod(
            app,
            [self, hWnd] {
                // Attach runs without the lock, which guards only the pending set. The handle is
                // erased afterwards even when no widget was found, so a later lookup can ask
                // again.
                Attach(hWnd);
                std::lock_guard<std::mutex> lock(self->m_mutex);
                self->m_pending.erase(hWnd);
            },
            Qt::QueuedConnection);
        return nullptr;
    }

private:
    // UI thread.
    static std::shared_ptr<IVideoSurface> Attach(HWND hWnd) {
        CWnd* wnd = CWnd::FromHandle(hWnd);
        QWidget* widget = wnd ? wnd->GetWidget() : nullptr;
        if (widget == nullptr) return nullptr;
        // An existing view is reused; otherwise repeated lookups would stack several views on one
        // widget.
        CVideoSurfaceView* view = CVideoSurfaceView::FindOn(widget);
        if (view == nullptr) view = new CVideoSurfaceView(widget, hWnd);  // child of widget
        return view->GetSurface();
    }

    std::mutex m_mutex;
    std::unordered_set<HWND> m_pending;
};

}  // namespace

void InstallVideoSurfaceProvider() {
    SetVideoSurfaceProvider(std::make_shared<CWindowSurfaceProvider>());
}

void RemoveVideoSurfaceProvider() { SetVideoSurfaceProvider(nullptr); }
