/*
 * Carries out Win32-style device-context calls with a QPainter. The painter is either borrowed, as
 * CPaintDC does during a paint event, or owned and opened on an image, as CreateCompatibleDC does;
 * m_painter points to the one in use. Selected pens, brushes and colours are only remembered until
 * a drawing call applies them, while a font goes to the painter at once. Without a painter nothing
 * is painted. CClientDC draws into an image of its own and hands it to the window when it is
 * destroyed.
 */
#include "platform/window/CDC.h"

#include <QFontMetrics>
#include <QWidget>

#include "platform/window/CWnd.h"
#include "platform/window/CWndBridge.h"
#include "platform/window/QtConvert.h"

CDC::CDC() = default;

CDC::~CDC() { DeleteDC(); }

// The painter stays the caller's: it is never ended here and must outlive its use by this DC.
void CDC::AttachPainter(QPainter* painter) {
    DeleteDC();
    m_painter = painter;
}

BOOL CDC::CreateCompatibleDC(CDC*) {
    DeleteDC();
    // Until a bitmap is selected the DC paints into a 1 x 1 scratch image, as a memory DC
    // holds a one-pixel bitmap.
    static thread_local CBitmap scratch;
    if (scratch.IsNull()) {
        scratch.CreateBitmap(1, 1);
    }
    m_pBitmap = &scratch;
    m_ownPainter = std::make_unique<QPainter>(&scratch.GetImage());
    m_painter = m_ownPainter.get();
    m_pBitmap = nullptr;
    return TRUE;
}

void CDC::DeleteDC() {
    // Only an owned painter is ended; a borrowed one is just forgotten. The selected pen, brush,
    // font and colours stay recorded for the next painter.
    if (m_ownPainter) {
        m_ownPainter->end();
        m_ownPainter.reset();
    }
    m_painter = nullptr;
    m_pBitmap = nullptr;
}

CPen* CDC::SelectObject(CPen* pen) {
    CPen* old = m_pPen;
    m_pPen = pen;
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    CBrush* old = m_pBrush;
    m_pBrush = brush;
    return old;
}

CFont* CDC::SelectObject(CFont* font) {
    CFont* old = m_pFont;
    m_pFont = font;
    // A null font is recorded but leaves the painter's font as it was.
    if (m_painter && font && !font->IsNull()) {
        m_painter->setFont(font->GetQFont());
    }
    return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    CBitmap* old = m_pBitmap;
    if (!m_ownPainter) {
        return nullptr;  // only a memory DC takes bitmaps
    }
    // The painter has to leave its old image before it can begin on another.
    m_ownPainter->end();
    m_pBitmap = bitmap;
    if (bitmap && !bitmap->IsNull()) {
        m_ownPainter->begin(&bitmap->GetImage());
    } else {
        static thread_local CBitmap scratch;
        if (scratch.IsNull()) {
            scratch.CreateBitmap(1, 1);
        }
        m_ownPainter->begin(&scratch.GetImage());
    }
    // begin() resets the painter's state, so the font is set again. Pen and brush need no such
    // step because the drawing calls apply them.
    if (m_pFont && !m_pFont->IsNull()) {
        m_ownPainter->setFont(m_pFont->GetQFont());
    }
    return old;
}

COLORREF CDC::SetTextColor(COLORREF c) {
    COLORREF old = m_textColor;
    m_textColor = c;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF c) {
    COLORREF old = m_bkColor;
    m_bkColor = c;
    return old;
}

int CDC::SetBkMode(int mode) {
    int old = m_bkMode;
    m_bkMode = mode;
    return old;
}

void CDC::FillSolidRect(const RECT& r, COLORREF c) {
    if (m_painter) {
        m_painter->fillRect(RectToQRect(r), ColorRefToQColor(c));
    }
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF c) {
    FillSolidRect(RECT{x, y, x + w, y + h}, c);
}

void CDC::FillRect(const RECT& r, const CBrush* brush) {
    if (brush && !brush->IsNull()) {
        FillSolidRect(r, brush->GetColor());
    }
}

void CDC::FrameRect(const RECT& r, const CBrush* brush) {
    if (!m_painter || !brush || brush->IsNull()) {
        return;
    }
    QColor c = ColorRefToQColor(brush->GetColor());
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    if (w <= 0 || h <= 0) {
        return;
    }
    // Four one-pixel strips lie just inside the rectangle, whose right and bottom are exclusive:
    // for {0, 0, 10, 5} the lower strip is row 4 and the right one column 9.
    m_painter->fillRect(QRect(r.left, r.top, w, 1), c);
    m_painter->fillRect(QRect(r.left, r.bottom - 1, w, 1), c);
    m_painter->fillRect(QRect(r.left, r.top, 1, h), c);
    m_painter->fillRect(QRect(r.right - 1, r.top, 1, h), c);
}

// Needs a painter, which the callers check. With no pen selected the outline is black and one
// pixel wide; PS_NULL gives none.
void CDC::ApplyPen() {
    if (!m_pPen) {
        m_painter->setPen(QPen(Qt::black, 1));
        return;
    }
    if (m_pPen->m_nStyle == PS_NULL) {
        m_painter->setPen(Qt::NoPen);
        return;
    }
    QPen p(ColorRefToQColor(m_pPen->m_color), m_pPen->m_nWidth);
    p.setStyle(m_pPen->m_nStyle == PS_DASH  ? Qt::DashLine
               : m_pPen->m_nStyle == PS_DOT ? Qt::DotLine
                                            : Qt::SolidLine);
    p.setJoinStyle(Qt::MiterJoin);
    p.setCapStyle(Qt::SquareCap);
    m_painter->setPen(p);
}

// Needs a painter too. A selected null brush leaves the shape hollow, unlike no selection at all,
// which fills it white.
void CDC::ApplyBrush() {
    if (m_pBrush && !m_pBrush->IsNull()) {
        m_painter->setBrush(ColorRefToQColor(m_pBrush->GetColor()));
    } else if (!m_pBrush) {
        m_painter->setBrush(Qt::white);  // the stock white brush
    } else {
        m_painter->setBrush(Qt::NoBrush);
    }
}

void CDC::Rectangle(int l, int t, int r, int b) {
    if (!m_painter) {
        return;
    }
    ApplyBrush();
    // The fill takes the whole rectangle without an outline, then the pen's strips go over its
    // edges. With a width of 2 and r = 10 the right strip covers columns 8 and 9.
    m_painter->setPen(Qt::NoPen);
    m_painter->drawRect(QRect(l, t, r - l, b - t));
    // The pen draws inside the rectangle, as a Win32 inside-frame outline does.
    int pw = m_pPen ? (m_pPen->m_nStyle == PS_NULL ? 0 : m_pPen->m_nWidth) : 1;
    if (pw > 0) {
        QColor c = m_pPen ? ColorRefToQColor(m_pPen->m_color) : QColor(Qt::black);
        m_painter->fillRect(QRect(l, t, r - l, pw), c);
        m_painter->fillRect(QRect(l, b - pw, r - l, pw), c);
        m_painter->fillRect(QRect(l, t, pw, b - t), c);
        m_painter->fillRect(QRect(r - pw, t, pw, b - t), c);
    }
}

void CDC::Ellipse(int l, int t, int r, int b) {
    if (!m_painter) {
        return;
    }
    ApplyPen();
    ApplyBrush();
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    // Half a pixel in on each side puts the outline on pixel centres: for l = 0 and r = 10 it runs
    // from 0.5 to 9.5, so a one-pixel pen stays within 0 to 10.
    m_painter->drawEllipse(QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1));
    // Switched off again so that later lines and rounded rectangles keep hard edges.
    m_painter->setRenderHint(QPainter::Antialiasing, false);
}

void CDC::RoundRect(int l, int t, int r, int b, int w, int h) {
    if (!m_painter) {
        return;
    }
    ApplyPen();
    ApplyBrush();
    // w and h are the full size of the corner ellipse, while Qt takes radii: 10 becomes 5.
    m_painter->drawRoundedRect(QRectF(l, t, r - l - 1, b - t - 1), w / 2.0, h / 2.0);
}

void CDC::MoveTo(int x, int y) { m_pos = QPoint(x, y); }

void CDC::LineTo(int x, int y) {
    if (m_painter) {
        ApplyPen();
        // Win32 lines leave out their last point.
        QPoint to(x, y);
        QPoint d = to - m_pos;
        QPoint end = to;
        if (d.x() != 0 || d.y() != 0) {
            // Goes back one pixel along the line: from (0, 0), a target of (10, 0) gives (9, 0)
            // and (10, 10) gives (9, 9).
            end = to - QPoint(d.x() > 0 ? 1 : (d.x() < 0 ? -1 : 0),
                              d.y() > 0 ? 1 : (d.y() < 0 ? -1 : 0));
            // Other slopes keep the full end point, as one step back on both axes would bend the
            // line: (10, 5) would become (9, 4).
            if (std::abs(d.x()) != std::abs(d.y()) && d.x() != 0 && d.y() != 0) {
                end = to;
            }
        }
        QPen p = m_painter->pen();
        if (p.width() <= 1) {
            p.setCapStyle(Qt::FlatCap);
            m_painter->setPen(p);
            m_painter->drawLine(m_pos, end);
        } else {
            m_painter->drawLine(m_pos, to);
        }
    }
    // The position moves even without a painter, so the next LineTo starts from here.
    m_pos = QPoint(x, y);
}

void CDC::SetPixel(int x, int y, COLORREF c) {
    if (m_painter) {
        m_painter->fillRect(QRect(x, y, 1, 1), ColorRefToQColor(c));
    }
}

COLORREF CDC::GetPixel(int x, int y) const {
    // Reads from a selected bitmap only; a DC without one gives 0, which is also the value of
    // black.
    return m_pBitmap ? m_pBitmap->GetPixel(x, y) : 0;
}

int CDC::DrawText(const char* text, RECT* r, UINT flags) {
    if (!r) {
        return 0;
    }
    QString s = AnsiToQString(text ? text : "");
    QFont f = m_painter ? m_painter->font() : QFont();
    // The selected font wins over the painter's. GetTextExtent chooses in the same order, so
    // measured and drawn text agree.
    if (m_pFont && !m_pFont->IsNull()) {
        f = m_pFont->GetQFont();
    }
    QFontMetrics fm(f);
    int qflags = 0;
    qflags |= (flags & DT_CENTER) ? Qt::AlignHCenter
              : (flags & DT_RIGHT) ? Qt::AlignRight
                                   : Qt::AlignLeft;
    // DT_VCENTER and DT_BOTTOM count only for single-line text; other text starts at the top.
    if (flags & DT_SINGLELINE) {
        qflags |= (flags & DT_VCENTER) ? Qt::AlignVCenter
                  : (flags & DT_BOTTOM) ? Qt::AlignBottom
                                        : Qt::AlignTop;
        qflags |= Qt::TextSingleLine;
    } else {
        qflags |= Qt::AlignTop;
        if (flags & DT_WORDBREAK) {
            qflags |= Qt::TextWordWrap;
        }
    }
    // Unless DT_NOPREFIX is given, "&" marks a mnemonic: "&Open" shows an underlined O and no
    // ampersand.
    if (!(flags & DT_NOPREFIX)) {
        qflags |= Qt::TextShowMnemonic;
    }
    QRect qr = RectToQRect(*r);
    if (flags & DT_CALCRECT) {
        // Measuring needs no painter and draws nothing. Only with DT_WORDBREAK does the caller's
        // width, at least 1, limit the lines; otherwise the box is 100000 wide. Left and top of
        // the rectangle are kept.
        QRect b = fm.boundingRect(QRect(qr.x(), qr.y(),
                                        (flags & DT_WORDBREAK) ? std::max(qr.width(), 1) : 100000,
                                        100000),
                                  qflags, s);
        r->right = r->left + b.width();
        r->bottom = r->top + b.height();
        return b.height();
    }
    if (!m_painter) {
        return 0;
    }
    if ((flags & DT_END_ELLIPSIS) && (flags & DT_SINGLELINE)) {
        // Shortened before the background is measured, so an opaque fill fits the text that is
        // really drawn.
        s = fm.elidedText(s, Qt::ElideRight, qr.width());
    }
    m_painter->setFont(f);
    if (m_bkMode == OPAQUE) {
        QRect b = fm.boundingRect(qr, qflags, s);
        m_painter->fillRect(b, ColorRefToQColor(m_bkColor));
    }
    m_painter->setPen(ColorRefToQColor(m_textColor));
    QRect bounding;
    m_painter->drawText(qr, qflags | ((flags & DT_NOCLIP) ? Qt::TextDontClip : 0), s,
                        &bounding);
    return bounding.height();
}

BOOL CDC::TextOut(int x, int y, const char* text) {
    if (!m_painter) {
        return FALSE;
    }
    CSize sz = GetTextExtent(text);
    RECT r{x, y, x + sz.cx + 1, y + sz.cy};
    // DT_NOPREFIX draws "&" as it stands, matching the width GetTextExtent measured, and DT_NOCLIP
    // lets glyphs reach past the box.
    DrawText(text, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    return TRUE;
}

CSize CDC::GetTextExtent(const char* text) const {
    QFont f = m_painter ? m_painter->font() : QFont();
    if (m_pFont && !m_pFont->IsNull()) {
        f = m_pFont->GetQFont();
    }
    QFontMetrics fm(f);
    QString s = AnsiToQString(text ? text : "");
    return CSize(fm.horizontalAdvance(s), fm.height());
}

// Takes the selected bitmap first, else the image or widget the source painter works on. Another
// kind of device gives a null image, which makes the blits return FALSE. The result is a copy, so
// drawing it does not disturb the pixels being read.
QImage CDC::SourceImage(CDC* src, int sx, int sy, int sw, int sh) const {
    if (!src) {
        return QImage();
    }
    if (src->m_pBitmap && !src->m_pBitmap->IsNull()) {
        return src->m_pBitmap->GetImage().copy(sx, sy, sw, sh);
    }
    if (src->m_painter && src->m_painter->device()) {
        QPaintDevice* dev = src->m_painter->device();
        if (dev->devType() == QInternal::Image) {
            return static_cast<QImage*>(dev)->copy(sx, sy, sw, sh);
        }
        if (dev->devType() == QInternal::Widget) {
            // A widget is no pixel buffer to copy from; grab renders it afresh into a pixmap.
            return static_cast<QWidget*>(dev)->grab(QRect(sx, sy, sw, sh)).toImage();
        }
    }
    return QImage();
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD) {
    // Equal source and target sizes mean no scaling; the size and source checks are those of
    // StretchBlt.
    return StretchBlt(x, y, w, h, src, sx, sy, w, h);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                     DWORD) {
    if (!m_painter || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
        return FALSE;
    }
    QImage img = SourceImage(src, sx, sy, sw, sh);
    if (img.isNull()) {
        return FALSE;
    }
    m_painter->drawImage(QRect(x, y, w, h), img);
    return TRUE;
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                         COLORREF key) {
    if (!m_painter) {
        return FALSE;
    }
    QImage img = SourceImage(src, sx, sy, sw, sh);
    if (img.isNull()) {
        return FALSE;
    }
    CBitmap tmp;
    tmp.m_image = img;
    // SourceImage has already cut the part out, so the offset into tmp is 0, 0.
    DrawTransBitmap(x, y, w, h, tmp, 0, 0, img.width(), img.height(), key);
    return TRUE;
}

void CDC::DrawBitmap(int x, int y, int w, int h, const CBitmap& bmp, int sx, int sy, int sw,
                     int sh) {
    if (!m_painter || bmp.IsNull() || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
        return;
    }
    m_painter->drawImage(QRect(x, y, w, h), bmp.GetImage(), QRect(sx, sy, sw, sh));
}

void CDC::DrawTransBitmap(int x, int y, int w, int h, const CBitmap& bmp, int sx, int sy,
                          int sw, int sh, COLORREF key) {
    if (!m_painter || bmp.IsNull() || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
        return;
    }
    // Scale first without smoothing (key pixels must stay exact), then turn key pixels
    // fully transparent.
    QImage part = bmp.GetImage().copy(sx, sy, sw, sh);
    if (part.width() != w || part.height() != h) {
        part = part.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // One 32-bit value per pixel, with an alpha channel to clear, whatever format the bitmap had.
    QImage argb = part.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off on both sides, so a key of 0xFF00FF matches the opaque pixel 0xFFFF00FF.
    const QRgb k = ColorRefToQRgb(key) & 0xFFFFFF;
    for (int yy = 0; yy < argb.height(); ++yy) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(yy));
        for (int xx = 0; xx < argb.width(); ++xx) {
            if ((line[xx] & 0xFFFFFF) == k) {
                line[xx] = 0;
            }
        }
    }
    m_painter->drawImage(QPoint(x, y), argb);
}

BOOL CDC::GradientFill(const TRIVERTEX* v, UINT nVertices, const GRADIENT_RECT* rects,
                       UINT nRects, DWORD mode) {
    if (!m_painter || !v || !rects) {
        return FALSE;
    }
    for (UINT i = 0; i < nRects; ++i) {
        // Checked one rectangle at a time: a bad index returns FALSE with the rectangles before it
        // already painted.
        if (rects[i].UpperLeft >= nVertices || rects[i].LowerRight >= nVertices) {
            return FALSE;
        }
        const TRIVERTEX& a = v[rects[i].UpperLeft];
        const TRIVERTEX& b = v[rects[i].LowerRight];
        // The second vertex is exclusive: (0, 0) to (10, 5) fills columns 0 to 9 and rows 0 to 4.
        // The stop point adds the pixel back, so the gradient runs to 10 or to 5.
        QRect r = QRect(QPoint(a.x, a.y), QPoint(b.x - 1, b.y - 1)).normalized();
        QPointF start = r.topLeft();
        QPointF stop = mode == GRADIENT_FILL_RECT_V ? QPointF(r.left(), r.bottom() + 1)
                                                     : QPointF(r.right() + 1, r.top());
        QLinearGradient g(start, stop);
        // Vertex channels are 16 bits wide and the high byte is the 8-bit colour: 0xFF00 becomes
        // 255.
        g.setColorAt(0, QColor(a.Red >> 8, a.Green >> 8, a.Blue >> 8));
        g.setColorAt(1, QColor(b.Red >> 8, b.Green >> 8, b.Blue >> 8));
        m_painter->fillRect(r, g);
    }
    return TRUE;
}

void CDC::SelectClipRgn(const CRgn* rgn) {
    if (!m_painter) {
        return;
    }
    // A null region lifts the clipping, so drawing reaches the whole device again.
    if (rgn) {
        m_painter->setClipRegion(rgn->GetRegion());
    } else {
        m_painter->setClipping(false);
    }
}

CPaintDC::CPaintDC(CWnd* wnd) {
    QPainter* p = wnd && wnd->m_bridge ? wnd->m_bridge->m_pPaintPainter : nullptr;
    if (p) {
        // Borrowed, so destroying this DC leaves the painter running for the rest of the paint
        // event.
        AttachPainter(p);
    } else {
        // Outside a paint event: paint into nothing, as a paint DC over an empty update
        // region does.
        CreateCompatibleDC(nullptr);
    }
}

// The handle is kept rather than the pointer, because the destructor looks the window up again and
// copes with finding none.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : 0) {
    QWidget* w = wnd ? wnd->GetWidget() : nullptr;
    // Makes the owned painter that SelectObject needs to accept a bitmap. With no widget, or one
    // of zero size, the DC stays on the scratch image and the destructor shows nothing.
    CreateCompatibleDC(nullptr);
    if (w && w->width() > 0 && w->height() > 0) {
        m_surface.m_image = QImage(w->size(), QImage::Format_ARGB32_Premultiplied);
        // Starts transparent so that only what is drawn covers the window's own painting.
        m_surface.m_image->fill(Qt::transparent);
        SelectObject(&m_surface);
    }
}

CClientDC::~CClientDC() {
    // Ends the painter while m_surface still exists: members of this class are destroyed before
    // the base destructor runs, and its DeleteDC would come too late.
    DeleteDC();
    CWnd* wnd = CWnd::FromHandle(m_hWnd);
    if (wnd && wnd->m_bridge && !m_surface.IsNull()) {
        // Shown over the window's own painting at once.
        wnd->m_bridge->m_overlay = *m_surface.m_image;
        if (QWidget* w = wnd->GetWidget()) {
            w->repaint();
        }
    }
}
