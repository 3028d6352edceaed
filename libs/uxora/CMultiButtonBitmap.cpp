/*
 * Draws bitmap buttons inside a parent window and turns the mouse messages the parent relays into
 * hover and pressed state, repaints and a posted message per click. Loading, moving and state
 * changes only invalidate the button's rectangle in the parent; the parent's later Draw picks the
 * bitmap from the state held at that time. The row class takes both its geometry and its number of
 * buttons from the width list, while the single button takes its size from its normal background,
 * or from the icon when there is none.
 */
#include "libs/uxora/CMultiButtonBitmap.h"

#include <numeric>

#include "platform/window/CDC.h"

// ---- CMultiButtonBitmap ----------------------------------------------------------------

CMultiButtonBitmap::CMultiButtonBitmap() = default;
CMultiButtonBitmap::~CMultiButtonBitmap() = default;

BOOL CMultiButtonBitmap::LoadState(int state, const char* name) {
    BOOL ok = m_states[state].LoadFromAsset(name);
    // Only the first normal bitmap sets up the default single button. Widths that already exist
    // are kept, so a bitmap loaded later does not resize the buttons, and widths of 0 from a
    // SetButtonCount call made before the load stay 0.
    if (ok && state == 0 && m_widths.empty()) {
        m_widths.assign(1, m_states[0].Width());
        m_disabled.assign(1, false);
    }
    InvalidateParent();
    return ok;
}

BOOL CMultiButtonBitmap::SetButtonBitmapFile1(const char* name) { return LoadState(0, name); }
BOOL CMultiButtonBitmap::SetButtonBitmapFile2(const char* name) { return LoadState(1, name); }
BOOL CMultiButtonBitmap::SetButtonBitmapFile3(const char* name) { return LoadState(2, name); }
BOOL CMultiButtonBitmap::SetButtonBitmapFile4(const char* name) { return LoadState(3, name); }

void CMultiButtonBitmap::SetButtonParent(CWnd* parent) {
    m_hParent = parent ? parent->GetSafeHwnd() : 0;
}

void CMultiButtonBitmap::SetButtonDrawPoint(POINT p) {
    // The first call marks the old place for repainting and the second the new one, because
    // GetRect depends on m_drawPoint.
    InvalidateParent();
    m_drawPoint = p;
    InvalidateParent();
}

void CMultiButtonBitmap::SetButtonCount(int count) {
    if (count < 1) {
        count = 1;
    }
    // Without widths of its own, each button gets an equal share of the bitmap.
    int share = m_states[0].IsNull() ? 0 : m_states[0].Width() / count;
    // The share is rounded down: a bitmap 100 wide with 3 buttons gives 33 each, and its last
    // pixel column belongs to no button. A new count also enables every button and drops any hover
    // or press, whose index might no longer exist.
    m_widths.assign(count, share);
    m_disabled.assign(count, false);
    m_nHover = m_nPressed = -1;
}

void CMultiButtonBitmap::SetButtonWidth(int index, int width) {
    if (index >= 0 && index < GetButtonCount()) {
        // Buttons further right shift with this width, on screen and in the source bitmap alike,
        // since both offsets are sums of the widths before them.
        m_widths[index] = std::max(width, 0);
    }
}

void CMultiButtonBitmap::SetButtonWidths(const int* widths, int count) {
    // This resets the enabled flags as well, so EnableButton calls belong after it. A count below
    // 1 leaves one button with the whole bitmap's width.
    SetButtonCount(count);
    for (int i = 0; i < count; ++i) {
        SetButtonWidth(i, widths[i]);
    }
}

void CMultiButtonBitmap::EnableButton(int index, BOOL enable) {
    if (index >= 0 && index < GetButtonCount()) {
        m_disabled[index] = !enable;
        InvalidateParent();
    }
}

// Sums the widths before index and leaves out its own: with widths 20, 30 and 40, button 2 starts
// at 50. The index must lie within the list.
int CMultiButtonBitmap::ButtonLeft(int index) const {
    return std::accumulate(m_widths.begin(), m_widths.begin() + index, 0);
}

int CMultiButtonBitmap::RowHeight() const {
    // The first loaded bitmap, in state order, gives the height for the whole row, so the state
    // bitmaps are expected to be equally high.
    for (const CBitmap& b : m_states) {
        if (!b.IsNull()) {
            return b.Height();
        }
    }
    return 0;
}

RECT CMultiButtonBitmap::GetRect() const {
    int w = std::accumulate(m_widths.begin(), m_widths.end(), 0);
    return RECT{m_drawPoint.x, m_drawPoint.y, m_drawPoint.x + w, m_drawPoint.y + RowHeight()};
}

RECT CMultiButtonBitmap::GetButtonRect(int index) const {
    if (index < 0 || index >= GetButtonCount()) {
        return RECT{0, 0, 0, 0};
    }
    int l = m_drawPoint.x + ButtonLeft(index);
    return RECT{l, m_drawPoint.y, l + m_widths[index], m_drawPoint.y + RowHeight()};
}

int CMultiButtonBitmap::PtInRect(POINT p) const {
    for (int i = 0; i < GetButtonCount(); ++i) {
        if (CRect(GetButtonRect(i)).PtInRect(p)) {
            return i;
        }
    }
    return -1;
}

void CMultiButtonBitmap::InvalidateParent() {
    if (CWnd* p = CWnd::FromHandle(m_hParent)) {
        RECT r = GetRect();
        p->InvalidateRect(&r, FALSE);
    }
}

BOOL CMultiButtonBitmap::RelayEvent(UINT msg, WPARAM, LPARAM lParam) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_MOUSEMOVE: {
        int i = PtInRect(pt);
        // Repaints only when the pointer changes buttons or enters or leaves the row, not on each
        // move.
        if (i != m_nHover) {
            m_nHover = i;
            InvalidateParent();
        }
        return i >= 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        int i = PtInRect(pt);
        // A disabled button still claims the press, so the parent does not treat it as a click on
        // its own area, but it never becomes pressed.
        if (i < 0 || m_disabled[i]) {
            return i >= 0;
        }
        m_nPressed = i;
        m_nHover = i;
        InvalidateParent();
        return TRUE;
    }
    case WM_LBUTTONUP: {
        if (m_nPressed < 0) {
            return PtInRect(pt) >= 0;
        }
        int was = m_nPressed;
        m_nPressed = -1;
        InvalidateParent();
        // Releasing elsewhere cancels the click: pressed on 1 and released on 2, nothing is
        // posted, though the message still counts as handled. The post is queued with this
        // object's address, so the object must live until the parent has handled it.
        if (PtInRect(pt) == was && m_nNotifyId != 0) {
            PostMessage(m_hParent, m_nNotifyId, reinterpret_cast<WPARAM>(this), was);
        }
        return TRUE;
    }
    case WM_MOUSELEAVE:
        // The pressed index is kept, so a press that leaves the window shows again when the
        // pointer returns to the button.
        if (m_nHover >= 0) {
            m_nHover = -1;
            InvalidateParent();
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void CMultiButtonBitmap::Draw(CDC* pDC) {
    if (!pDC) {
        return;
    }
    const int h = RowHeight();
    for (int i = 0; i < GetButtonCount(); ++i) {
        // Disabled wins over the rest. While a press is held, no other button lights up: with 0
        // pressed and the pointer on 1, both are drawn normal, and 0 looks pressed again once the
        // pointer is back on it.
        int state = m_disabled[i]                           ? 3
                    : (m_nPressed == i && m_nHover == i)    ? 2
                    : (m_nHover == i && m_nPressed < 0)     ? 1
                                                            : 0;
        // A state without a bitmap falls back to the normal one; a button is skipped only when
        // that is empty too.
        const CBitmap* bmp = m_states[state].IsNull() ? &m_states[0] : &m_states[state];
        if (bmp->IsNull()) {
            continue;
        }
        int left = ButtonLeft(i);
        // The same left offset serves the target and the source, as the bitmap is laid out exactly
        // like the row.
        pDC->DrawTransBitmap(m_drawPoint.x + left, m_drawPoint.y, m_widths[i], h, *bmp, left, 0,
                             m_widths[i], h, m_transColor);
    }
}

// ---- CZRButtonBitmap7 -------------------------------------------------------------------

CZRButtonBitmap7::CZRButtonBitmap7() = default;
CZRButtonBitmap7::~CZRButtonBitmap7() = default;

BOOL CZRButtonBitmap7::SetButtonBitmapFile(const char* name) {
    BOOL ok = m_icon.LoadFromAsset(name);
    InvalidateParent();
    return ok;
}

BOOL CZRButtonBitmap7::SetBackBitmapFile1(const char* name) {
    BOOL ok = m_back1.LoadFromAsset(name);
    InvalidateParent();
    return ok;
}

BOOL CZRButtonBitmap7::SetBackBitmapFile2(const char* name) {
    BOOL ok = m_back2.LoadFromAsset(name);
    InvalidateParent();
    return ok;
}

void CZRButtonBitmap7::SetButtonParent(CWnd* parent) {
    m_hParent = parent ? parent->GetSafeHwnd() : 0;
}

void CZRButtonBitmap7::SetButtonDrawPoint(POINT p) {
    InvalidateParent();
    m_drawPoint = p;
    InvalidateParent();
}

SIZE CZRButtonBitmap7::ButtonSize() const {
    // The second background never decides the size, so hovering cannot change the button's
    // rectangle.
    const CBitmap& b = !m_back1.IsNull() ? m_back1 : m_icon;
    return SIZE{b.Width(), b.Height()};
}

RECT CZRButtonBitmap7::GetRect() const {
    SIZE s = ButtonSize();
    return RECT{m_drawPoint.x, m_drawPoint.y, m_drawPoint.x + s.cx, m_drawPoint.y + s.cy};
}

int CZRButtonBitmap7::PtInRect(POINT p) const { return CRect(GetRect()).PtInRect(p) ? 0 : -1; }

void CZRButtonBitmap7::InvalidateParent() {
    if (CWnd* p = CWnd::FromHandle(m_hParent)) {
        RECT r = GetRect();
        p->InvalidateRect(&r, FALSE);
    }
}

BOOL CZRButtonBitmap7::RelayEvent(UINT msg, WPARAM, LPARAM lParam) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const bool over = PtInRect(pt) == 0;
    switch (msg) {
    case WM_MOUSEMOVE:
        if (over != m_bHover) {
            m_bHover = over;
            InvalidateParent();
        }
        return over;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (over) {
            m_bPressed = true;
            InvalidateParent();
        }
        return over;
    case WM_LBUTTONUP:
        if (!m_bPressed) {
            return over;
        }
        m_bPressed = false;
        InvalidateParent();
        // The flag is cleared before this test, so a release off the button ends the press without
        // a notification.
        if (over && m_nNotifyId != 0) {
            PostMessage(m_hParent, m_nNotifyId, reinterpret_cast<WPARAM>(this), 1);
        }
        return TRUE;
    case WM_MOUSELEAVE:
        if (m_bHover) {
            m_bHover = false;
            InvalidateParent();
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void CZRButtonBitmap7::Draw(CDC* pDC) {
    if (!pDC) {
        return;
    }
    RECT r = GetRect();
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (w <= 0 || h <= 0) {
        return;
    }
    // The fill comes first so that the colour shows wherever the bitmaps are transparent.
    pDC->FillSolidRect(r, m_color);
    // Unlike in the row, a held press keeps the second background even when the pointer has moved
    // off the button. Without a second background the normal one stays.
    const CBitmap& back = (m_bHover || m_bPressed) && !m_back2.IsNull() ? m_back2 : m_back1;
    if (!back.IsNull()) {
        pDC->DrawTransBitmap(r.left, r.top, w, h, back, 0, 0, back.Width(), back.Height(),
                             m_transColor);
    }
    if (!m_icon.IsNull()) {
        // Centred; a pressed button sinks by one pixel.
        int off = m_bPressed ? 1 : 0;
        // A 16 pixel icon on a 40 pixel button starts at 12, or at 13 while pressed.
        int x = r.left + (w - m_icon.Width()) / 2 + off;
        int y = r.top + (h - m_icon.Height()) / 2 + off;
        pDC->DrawTransBitmap(x, y, m_icon.Width(), m_icon.Height(), m_icon, 0, 0, m_icon.Width(),
                             m_icon.Height(), m_transColor);
    }
}
