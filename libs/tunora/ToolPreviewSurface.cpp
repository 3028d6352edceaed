/*
 * Carries preview pictures from the capture's threads to a widget painted on the UI thread. The
 * surface holds just the newest picture under a mutex and queues a repaint; the widget fetches it
 * in paintEvent. In the other direction, resizeEvent stores the widget's size in atomics for
 * GetSize to read.
 */
#include "libs/tunora/ToolPreviewSurface.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>

void CToolPreviewSurface::PresentPicture(std::shared_ptr<const CVideoPicture> picture) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_latest = std::move(picture);
    }
    CToolPreviewWidget* widget = m_widget;
    // Widgets may be touched on the UI thread only, hence the queued call. Pictures that arrive
    // faster than they are painted replace one another.
    QMetaObject::invokeMethod(widget, [widget] { widget->update(); }, Qt::QueuedConnection);
}

bool CToolPreviewSurface::GetSize(int* width, int* height) const {
    *width = m_width.load();
    *height = m_height.load();
    // False until the widget has reported a size.
    return *width > 0 && *height > 0;
}

void CToolPreviewSurface::SetSize(int width, int height) {
    m_width.store(width);
    m_height.store(height);
}

std::shared_ptr<const CVideoPicture> CToolPreviewSurface::TakeLatest() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The picture stays stored, so a repaint without a new picture can draw it again.
    return m_latest;
}

CToolPreviewWidget::CToolPreviewWidget() {
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void CToolPreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // QImage below uses the pixels without copying them; this reference keeps them alive if a
    // newer picture arrives while painting.
    std::shared_ptr<const CVideoPicture> picture = m_surface ? m_surface->TakeLatest() : nullptr;
    if (!picture || picture->nWidth <= 0 || picture->nHeight <= 0) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Pixels are B, G, R, X in memory: Qt's RGB32 on this little-endian machine.
    const QImage image(picture->pixels.data(), picture->nWidth, picture->nHeight,
                       picture->nStride, QImage::Format_RGB32);
    if (picture->bFill) {
        painter.drawImage(rect(), image);
    } else {
        painter.fillRect(rect(), Qt::black);
        // The right and bottom edges are exclusive: left 10 and right 330 give a width of 320.
        const RECT& rc = picture->rcTarget;
        painter.drawImage(QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top), image);
    }
    // Black paints return earlier, so they do not count as the first picture.
    if (!m_bPainted) {
        m_bPainted = true;
        if (m_onFirstPaint) m_onFirstPaint();
    }
}

void CToolPreviewWidget::resizeEvent(QResizeEvent* e) {
    if (m_surface) m_surface->SetSize(e->size().width(), e->size().height());
    QWidget::resizeEvent(e);
}
