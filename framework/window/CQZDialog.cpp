/*
 * Sorts a left press into close button, tab or bare face. A tab press is remembered and captured
 * until the release, which reports the click. A face press is posted as a caption press;
 * WindowProc then asks the window system to move the window or, failing that, starts a drag that
 * OnMouseMove carries on.
 */
#include "framework/window/CQZDialog.h"

#include <QWidget>
#include <QWindow>

CQZDialog::CQZDialog(UINT templateId, CWnd* parent) : CZRSkinDialog(templateId, parent) {}

void CQZDialog::DrawContent(CDC* /*pDC*/) {}

void CQZDialog::OnTabClick(int /*index*/) {}

int CQZDialog::TabFromPoint(int x, int y) {
    int count = m_nTabCount < kMaxTabs ? m_nTabCount : kMaxTabs;
    for (int i = 0; i < count; ++i) {
        if (CRect(m_rcTabs[i]).PtInRect(POINT{x, y})) {
            return i;
        }
    }
    return -1;
}

BOOL CQZDialog::OnInitDialog() {
    CZRSkinDialog::OnInitDialog();
    LayoutSkin();
    return TRUE;
}

void CQZDialog::OnOK() { CZRSkinDialog::OnOK(); }

void CQZDialog::OnCancel() { CZRSkinDialog::OnCancel(); }

BOOL CQZDialog::DestroyWindow() { return CZRSkinDialog::DestroyWindow(); }

void CQZDialog::OnDraw(CDC* pDC) {
    CZRSkinDialog::OnDraw(pDC);
    DrawContent(pDC);
}

void CQZDialog::OnLButtonDown(UINT flags, CPoint point) {
    CZRSkinDialog::OnLButtonDown(flags, point);
    // The base has already seen this press, so a hit on the close button must not start a move as
    // well.
    if (m_bShowTitle != 0 && m_btnClose.PtInRect(point) >= 0) {
        return;
    }
    int tab = TabFromPoint(point.x, point.y);
    if (tab < 0) {
        // The point is sent in client coordinates, and WindowProc converts it to the screen. Win32
        // itself sends screen coordinates with this message, so keep both ends in step.
        PostMessage(WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION),
                    MAKELPARAM(point.x, point.y));
        return;
    }
    if (tab != m_nPressedTab) {
        m_nPressedTab = tab;
        Redraw();
        SetCapture();
    }
}

void CQZDialog::OnLButtonUp(UINT flags, CPoint point) {
    CZRSkinDialog::OnLButtonUp(flags, point);
    m_bFaceDrag = false;
    ReleaseCapture();
    if (m_nPressedTab >= 0) {
        int tab = m_nPressedTab;
        // Cleared before the repaint and the callback, so OnTabClick already sees no pressed tab.
        // The callback comes last, and no member is touched after it.
        m_nPressedTab = -1;
        Redraw();
        OnTabClick(tab);
    }
}

void CQZDialog::OnMouseMove(UINT flags, CPoint point) {
    CZRSkinDialog::OnMouseMove(flags, point);
    if (!m_bFaceDrag) {
        return;
    }
    if ((flags & MK_LBUTTON) == 0) {
        // The button went up before the move began.
        m_bFaceDrag = false;
        ReleaseCapture();
        return;
    }
    POINT now = point;
    ClientToScreen(&now);
    // Measured from the press and not from the previous move, so errors do not add up: a press at
    // (300,200) dragged to (340,190) takes a window from (100,100) to (140,90).
    int dx = now.x - m_ptDragStart.x, dy = now.y - m_ptDragStart.y;
    const CRect r(m_rcDragStart);
    MoveWindow(r.left + dx, r.top + dy, r.Width(), r.Height(), TRUE);
}

LRESULT CQZDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCLBUTTONDOWN && wParam == static_cast<WPARAM>(HTCAPTION)) {
        QWidget* w = GetWidget();
        QWindow* win = w != nullptr ? w->window()->windowHandle() : nullptr;
        if (win != nullptr && win->startSystemMove()) {
            return 0;
        }
        // No window-system move (no window manager, or a platform without one): follow the
        // mouse until the button goes up.
        m_ptDragStart = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(&m_ptDragStart);
        GetWindowRect(&m_rcDragStart);
        m_bFaceDrag = true;
        SetCapture();
        return 0;
    }
    return CZRSkinDialog::WindowProc(msg, wParam, lParam);
}
