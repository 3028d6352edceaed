/*
 * Paints rectangles, lines, ellipses and bitmaps through a CDC, and cuts windows to shape by a key
 * colour. The paint helpers do nothing on a null DC and put back each pen and brush they replace.
 * CMemDC2 collects painting in a bitmap and hands it over in its destructor, so its target must
 * outlive it. For window shapes, ApplyKeyMask does the cut, and KeyMaskKeeper, an event filter on
 * the window, repeats it after resizes.
 */
#include "libs/uxora/UxoraDraw.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/window/QtConvert.h"

CMemDC2::CMemDC2(CDC* target, const RECT& rect) : m_target(target), m_rect(rect) {
    // An empty or inverted rectangle still gets a bitmap of at least 1 x 1.
    const int w = std::max<int>(rect.right - rect.left, 1);
    const int h = std::max<int>(rect.bottom - rect.top, 1);
    m_bitmap.CreateBitmap(w, h, 0);
    CreateCompatibleDC(target);
    SelectObject(&m_bitmap);
    // Callers draw in the target's coordinates.
    if (QPainter* p = GetPainter()) {
        // With a rect starting at (100, 50), a point drawn at (100, 50) lands on bitmap pixel (0,
        // 0).
        p->translate(-rect.left, -rect.top);
    }
}

CMemDC2::~CMemDC2() {
    // The DC is deleted first, so it no longer draws into the bitmap when that becomes the source
    // of the copy.
    DeleteDC();
    if (m_target) {
        m_target->DrawBitmap(m_rect.left, m_rect.top, m_bitmap.Width(), m_bitmap.Height(),
                             m_bitmap, 0, 0, m_bitmap.Width(), m_bitmap.Height());
    }
}

void DrawBitmapToDC(CDC* dc, const CBitmap* bmp, int x, int y, int w, int h, int sx, int sy) {
    if (dc && bmp) {
        dc->DrawBitmap(x, y, w, h, *bmp, sx, sy, w, h);
    }
}

void DrawTransBitmapToDC(CDC* dc, const CBitmap* bmp, int x, int y, int w, int h, int sx,
                         int sy, int sw, int sh, COLORREF key) {
    if (dc && bmp) {
        dc->DrawTransBitmap(x, y, w, h, *bmp, sx, sy, sw, sh, key);
    }
}

void DrawRect(CDC* dc, const RECT& rect, COLORREF color, int width) {
    if (!dc || width <= 0) {
        return;
    }
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) {
        return;
    }
    // Half the size, rounded up, is the limit, so no strip leaves the rectangle: for 10 x 5 and
    // width 4, t is min(4, 5, 3) = 3 and the strips meet in the middle row.
    const int t = std::min({width, (w + 1) / 2, (h + 1) / 2});
    dc->FillSolidRect(rect.left, rect.top, w, t, color);
    dc->FillSolidRect(rect.left, rect.bottom - t, w, t, color);
    dc->FillSolidRect(rect.left, rect.top, t, h, color);
    dc->FillSolidRect(rect.right - t, rect.top, t, h, color);
}

void DrawLine(CDC* dc, POINT from, POINT to, COLORREF color, int width) {
    if (!dc) {
        return;
    }
    CPen pen(PS_SOLID, width, color);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(from.x, from.y);
    dc->LineTo(to.x, to.y);
    // The pen is a local object, so the DC must let go of it before this function returns.
    dc->SelectObject(old);
}

void DrawEllipse(CDC* dc, COLORREF fill, COLORREF border, const RECT& rect) {
    if (!dc) {
        return;
    }
    CPen pen(PS_SOLID, 1, border);
    CBrush brush(fill);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    dc->Ellipse(rect.left, rect.top, rect.right, rect.bottom);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

namespace {

QRegion ApplyKeyMask(QWidget* w, COLORREF key) {
    QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRegion region = RegionWithoutKeyPixels(img, img.rect(), key);
    w->setMask(region);
    return region;
}

// Cuts the shape again after each resize, when the window's picture has changed.
class KeyMaskKeeper : public QObject {
public:
    KeyMaskKeeper(QWidget* w, COLORREF key) : QObject(w), m_widget(w), m_key(key) {
        w->installEventFilter(this);
    }
    void SetKey(COLORREF key) { m_key = key; }
    bool eventFilter(QObject* o, QEvent* e) override {
        // m_pending folds a burst of resizes into one cut, as each cut renders the whole window.
        if (o == m_widget && e->type() == QEvent::Resize && !m_pending) {
            m_pending = true;
            // The zero timer puts the cut off until control is back in the event loop, after the
            // widget has handled its resize. With the keeper as context, the call is dropped if
            // the keeper is destroyed first.
            QTimer::singleShot(0, this, [this]() {
                m_pending = false;
                if (m_widget) {
                    ApplyKeyMask(m_widget, m_key);
                }
            });
        }
        // The event is only observed; returning true would keep the resize from the widget.
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    COLORREF m_key;
    bool m_pending = false;
};

}  // namespace

QRegion ZR_TransparentWindow(CWnd* wnd, COLORREF key, BYTE alpha) {
    QWidget* w = wnd ? wnd->GetWidget() : nullptr;
    if (!w) {
        return QRegion();
    }
    KeyMaskKeeper* keeper = w->findChild<KeyMaskKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    if (keeper) {
        keeper->SetKey(key);
    } else {
        new KeyMaskKeeper(w, key);
    }
    QRegion region = ApplyKeyMask(w, key);
    if (alpha > 0 && w->isWindow()) {
        // Honoured by a compositing window manager; without one the window stays opaque.
        wnd->SetWindowAlpha(alpha);
    }
    return region;
}
