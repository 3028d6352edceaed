/*
 * Carries pictures from frame threads to a widget painted on the UI thread. PresentPicture stores
 * the newest picture in the slot and queues at most one take; TakePicture moves it into the view
 * and schedules the paint. The slot is shared and has its own mutex, so it can outlive the view,
 * which cuts the link in its destructor. The picture being shown belongs to the UI thread alone
 * and needs no lock.
 */
#include "libs/mevik/render/VideoSurfaceView.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <mutex>

// The part of a view that frame threads touch. The view detaches itself under the lock in
// its destructor, so the view pointer is valid whenever the lock is held and it is set.
class CVideoSurfaceSlot : public IVideoSurface {
public:
    explicit CVideoSurfaceSlot(CVideoSurfaceView* view) : m_pView(view) {}

    // Three pictures arriving before the UI thread runs give nPresented 3, nDropped 2 and a single
    // queued take, which shows the third.
    void PresentPicture(std::shared_ptr<const CVideoPicture> picture) override {
        if (!picture) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pView == nullptr) return;
        ++m_stats.nPresented;
        if (m_pending) ++m_stats.nDropped;
        m_pending = std::move(picture);
        if (!m_bTakePosted) {
            m_bTakePosted = true;
            // Posting to a live object is safe from any thread; Qt drops the event if the
            // view is destroyed before it runs.
            CVideoSurfaceView* view = m_pView;
            QMetaObject::invokeMethod(view, [view] { view->TakePicture(); }, Qt::QueuedConnection);
        }
    }

    void Detach() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pView = nullptr;
        m_pending.reset();
    }

    // The flag is cleared under the same lock that hands the picture over, so a picture arriving
    // just afterwards queues a new take and is not left waiting. The move leaves m_pending null,
    // so the next picture is not counted as a drop.
    std::shared_ptr<const CVideoPicture> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bTakePosted = false;
        if (m_pending) ++m_stats.nShown;
        return std::move(m_pending);
    }

    void CountPaint() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stats.nPainted;
    }

    tag_VIDEO_SURFACE_STATS Stats() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stats;
    }

    bool GetSize(int* width, int* height) const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nWidth <= 0 || m_nHeight <= 0) return false;
        if (width) *width = m_nWidth;
        if (height) *height = m_nHeight;
        return true;
    }

    // UI thread, whenever the view is laid out.
    void SetSize(int width, int height) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nWidth = width;
        m_nHeight = height;
    }

private:
    mutable std::mutex m_mutex;
    CVideoSurfaceView* m_pView;  // null once the view is gone
    std::shared_ptr<const CVideoPicture> m_pending;
    bool m_bTakePosted = false;
    tag_VIDEO_SURFACE_STATS m_stats;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

namespace {
const char* kViewProperty = "nuvroVideoSurfaceView";
}

CVideoSurfaceView::CVideoSurfaceView(QWidget* target, HWND hWnd)
    : QWidget(target), m_hWnd(hWnd), m_slot(std::make_shared<CVideoSurfaceSlot>(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (target) {
        setGeometry(target->rect());
        m_slot->SetSize(width(), height());
        target->installEventFilter(this);
        // Stored as a QObject pointer, the type FindOn reads back.
        target->setProperty(kViewProperty, QVariant::fromValue<QObject*>(this));
    }
    show();
    // Registered last, so that other threads can find the surface only once its size is set.
    if (m_hWnd != 0) RegisterVideoSurface(m_hWnd, m_slot);
}

// Unregistering comes first so that the handle no longer leads to this surface; Detach then makes
// the slot inert for those who still hold it.
CVideoSurfaceView::~CVideoSurfaceView() {
    if (m_hWnd != 0) UnregisterVideoSurface(m_hWnd, m_slot.get());
    m_slot->Detach();
    if (QWidget* target = parentWidget()) target->setProperty(kViewProperty, QVariant());
}

CVideoSurfaceView* CVideoSurfaceView::FindOn(QWidget* target) {
    if (target == nullptr) return nullptr;
    // A widget without the property yields a null QObject, and the cast passes that on as null.
    return qobject_cast<CVideoSurfaceView*>(target->property(kViewProperty).value<QObject*>());
}

std::shared_ptr<IVideoSurface> CVideoSurfaceView::GetSurface() const { return m_slot; }

tag_VIDEO_SURFACE_STATS CVideoSurfaceView::GetStats() const { return m_slot->Stats(); }

void CVideoSurfaceView::ClearPicture() {
    m_current.reset();
    update();
}

void CVideoSurfaceView::TakePicture() {
    std::shared_ptr<const CVideoPicture> p = m_slot->Take();
    if (!p) return;
    m_current = std::move(p);
    update();
}

void CVideoSurfaceView::paintEvent(QPaintEvent*) {
    // Before the first picture, and after ClearPicture, nothing is drawn and the target's own
    // content stays visible.
    if (!m_current) return;
    const CVideoPicture& p = *m_current;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // QImage wraps the pixel buffer without copying it; m_current keeps that buffer alive
    // throughout the paint.
    QImage image(p.pixels.data(), p.nWidth, p.nHeight, p.nStride, QImage::Format_RGB32);
    // rcTarget has exclusive right and bottom edges, so plain differences give its size. Whatever
    // it leaves uncovered stays black from the fill above.
    const QRect target = p.bFill ? rect()
                                 : QRect(p.rcTarget.left, p.rcTarget.top, p.rcTarget.right - p.rcTarget.left,
                                         p.rcTarget.bottom - p.rcTarget.top);
    // Smoothing costs time and matters only when the picture is scaled.
    if (target.size() != image.size()) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    m_slot->CountPaint();
}

bool CVideoSurfaceView::eventFilter(QObject* watched, QEvent* event) {
    // A child widget does not follow its parent's size by itself, so the target's resize is
    // mirrored here, and the slot's size with it. The event is only observed and still reaches the
    // target.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_slot->SetSize(width(), height());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}
