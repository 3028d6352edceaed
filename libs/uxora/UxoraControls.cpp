/*
 * Paints a push button and a volume slider through the owner-draw path, and gives a static label
 * chainable setters for colour and font. The setters store a value and then ask for a repaint or
 * rebuild the font, while the DrawItem methods read the stored values together with the widget's
 * current state. Both DrawItem methods do nothing without a painter.
 */
#include "libs/uxora/UxoraControls.h"

#include <QLabel>
#include <QPainter>
#include <QSlider>

#include "platform/window/CDC.h"
#include "platform/window/QtConvert.h"

// ---- CXPButton --------------------------------------------------------------------------

BOOL CXPButton::Create(const char* textAnsi, DWORD style, const RECT& rect, CWnd* parent,
                       UINT id) {
    m_bOwnerDraw = true;
    // The button type bits are cleared first, because BS_OWNERDRAW is itself a value of that field
    // and would mix with another type.
    return CButton::Create(textAnsi, (style & ~BS_TYPEMASK) | BS_OWNERDRAW, rect, parent, id);
}

void CXPButton::DrawItem(DRAWITEMSTRUCT* dis) {
    CDC* dc = dis->pDC;
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (!p) {
        return;
    }
    const QRect r = RectToQRect(dis->rcItem).adjusted(0, 0, -1, -1);
    const bool pressed = (dis->itemState & ODS_SELECTED) != 0;
    const bool disabled = (dis->itemState & ODS_DISABLED) != 0;
    QColor face = ColorRefToQColor(m_face);
    if (pressed) {
        face = face.darker(120);
    }
    p->setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, face.lighter(108));
    g.setColorAt(1, face.darker(108));
    p->setBrush(g);
    p->setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps its straight
    // edges sharp under antialiasing.
    p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    if (dis->itemState & ODS_FOCUS) {
        p->setPen(QPen(QColor(0x33, 0x66, 0xCC), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(r).adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
    }
    // The painter belongs to the device context, so the hint is switched back before the text is
    // drawn.
    p->setRenderHint(QPainter::Antialiasing, false);
    if (QWidget* w = GetWidget()) {
        p->setFont(w->font());
    }
    p->setPen(disabled ? QColor(0x99, 0x99, 0x99) : QColor(Qt::black));
    // The text moves one pixel right and down while pressed, along with the darker face.
    p->drawText(r.translated(pressed ? 1 : 0, pressed ? 1 : 0), Qt::AlignCenter,
                AnsiToQString(GetWindowTextString()));
}

// ---- CLabel -----------------------------------------------------------------------------

CLabel& CLabel::SetText(const char* textAnsi) {
    SetWindowText(textAnsi);
    return *this;
}

CLabel& CLabel::SetTextColor(COLORREF c) {
    m_text = c;
    CStatic::SetTextColor(c);
    return *this;
}

CLabel& CLabel::SetBkColor(COLORREF c) {
    if (QWidget* w = GetWidget()) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, ColorRefToQColor(c));
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    return *this;
}

CLabel& CLabel::SetFontBold(BOOL bold) {
    m_bBold = bold != FALSE;
    ApplyFont();
    return *this;
}

CLabel& CLabel::SetFontSize(int points) {
    // Zero or a negative size falls back to 9 points.
    m_nPoints = points > 0 ? points : 9;
    ApplyFont();
    return *this;
}

CLabel& CLabel::SetFontName(const char* faceAnsi) {
    m_face = faceAnsi ? AnsiToQString(faceAnsi).toStdString() : std::string();
    ApplyFont();
    return *this;
}

// Rebuilds the font from all the stored settings, so the setters can be called in any order. The
// negative height asks for character height rather than cell height: 9 points give (864 + 36) / 72
// = 12 pixels.
void CLabel::ApplyFont() {
    // The face is kept as UTF-8 here and handed to the font as ANSI.
    m_font.CreateFont(-PointsToPixelsLabel(m_nPoints), m_bBold ? FW_BOLD : FW_NORMAL, false,
                      false, QStringToAnsi(QString::fromStdString(m_face)).c_str());
    SetFont(&m_font);
}

// ---- CMacSliderCtrl ---------------------------------------------------------------------

CMacSliderCtrl::CMacSliderCtrl() { m_bOwnerDraw = true; }

BOOL CMacSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    m_bOwnerDraw = true;
    if (!CSliderCtrl::Create(style, rect, parent, id)) {
        return FALSE;
    }
    // The range is set before the position, so that 50 already lies inside it.
    SetRange(1, 100);
    SetPos(50);
    return TRUE;
}

void CMacSliderCtrl::SetSliderID(UINT id) { SetDlgCtrlID(id); }

void CMacSliderCtrl::SetVolumn(int level) {
    level = std::clamp(level, 0, 32768);
    // The division rounds down: 16384 gives 50, 327 gives 0 and 328 gives 1. Meter changes within
    // the same percent cause no repaint.
    int v = level * 100 / 32768;
    if (v != m_nVolume) {
        m_nVolume = v;
        Invalidate(FALSE);
    }
}

void CMacSliderCtrl::SetColor(COLORREF c) {
    m_color = c;
    Invalidate(FALSE);
}

void CMacSliderCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
    CDC* dc = dis->pDC;
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    auto* s = qobject_cast<QSlider*>(GetWidget());
    if (!p || !s) {
        return;
    }
    const QRect r = RectToQRect(dis->rcItem);
    p->fillRect(r, ColorRefToQColor(m_color));
    const int grooveH = 4;
    // The margin of 6 pixels on each side leaves room for the knob's radius of 5.5 at both ends.
    const QRect groove(r.left() + 6, r.center().y() - grooveH / 2, r.width() - 12, grooveH);
    p->fillRect(groove, QColor(0x20, 0x20, 0x20));
    // The level meter behind the groove.
    QRect level = groove;
    level.setWidth(groove.width() * m_nVolume / 100);
    p->fillRect(level, QColor(0x2E, 0xCB, 0x79));
    // At least 1, so an empty range does not divide by zero. With range 1..100, position 50 and a
    // groove 100 pixels wide, the knob sits 49 * 100 / 99 = 49 pixels from the left end.
    const int span = std::max(1, s->maximum() - s->minimum());
    const int x = groove.left() + (s->value() - s->minimum()) * groove.width() / span;
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setBrush(QColor(0xE0, 0xE0, 0xE0));
    p->setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    p->drawEllipse(QPointF(x, r.center().y() + 0.5), 5.5, 5.5);
    p->setRenderHint(QPainter::Antialiasing, false);
}
