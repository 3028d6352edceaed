// The main window's geometry: the video area, the layout of its panels and screens, centring
// over the video area, and full screen.
#include "app/layers/CNUVRODlg.h"

#include "app/layers/MainGeometry.h"
#include "app/wall/VideoLayoutManager.h"
#include "ui/navigation/CDialogMainTree.h"

namespace {

// Turns the window's size and panel flags into rectangles and applies them to the panels, the
// screens and centred dialogs. StateOf takes a snapshot that both MainVideoArea and MainLayout
// work from, so centring and layout rest on the same inputs. Methods that change the tree or
// full-screen flag store it first and then run LayoutSkin, because the rectangles are computed
// from the stored flags.
constexpr int kPTZBarHeight = 35;

tag_MAIN_GEOMETRY_STATE StateOf(CNUVRODlg& dlg, bool fullScreen, bool tree, bool bar) {
    RECT client;
    dlg.GetClientRect(&client);
    tag_MAIN_GEOMETRY_STATE s;
    s.clientWidth = client.right - client.left;
    s.clientHeight = client.bottom - client.top;
    s.fullScreen = fullScreen;
    s.treeShown = tree;
    s.bottomBarShown = bar;
    // A closed PTZ bar takes no height: 35 when open, 0 otherwise.
    s.ptzBarHeight = dlg.IsPTZBarOpen() ? kPTZBarHeight : 0;
    return s;
}

}  // namespace

// The rectangle is in the main window's client coordinates, so callers placing top-level windows
// must convert it. A null pointer is ignored.
void CNUVRODlg::GetVideoAreaRect(RECT* out) {
    if (out == nullptr) {
        return;
    }
    *out = MainVideoArea(StateOf(*this, m_bFullScreen != 0, m_bShowMainTree != 0, IsBottomBarShown()));
}

void CNUVRODlg::LayoutControls() {
    const tag_MAIN_GEOMETRY g =
        MainLayout(StateOf(*this, m_bFullScreen != 0, m_bShowMainTree != 0, IsBottomBarShown()));
    // The PTZ bar is a pop-up: its rectangle goes to screen coordinates.
    if (CDialog* bar = GetCellDialog(VWL_DIALOG_PTZ_BAR); bar != nullptr && g.ptzBar.right > g.ptzBar.left) {
        RECT r = g.ptzBar;
        ClientToScreen(&r);
        bar->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    if (m_pMainTreeDlg) {
        // The tree needs both its flag and a non-empty rectangle; otherwise it is hidden without
        // being moved and keeps its last position.
        const bool shown = m_bShowMainTree != 0 && g.tree.right > g.tree.left && g.tree.bottom > g.tree.top;
        if (shown) {
            m_pMainTreeDlg->MoveWindow(g.tree.left, g.tree.top, g.tree.right - g.tree.left,
                                       g.tree.bottom - g.tree.top);
        }
        m_pMainTreeDlg->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    }
    LayoutScreens();
    m_btnClose.SetButtonDrawPoint(g.titleButtons);
    PlaceToolButtons(g.settingsButton, g.hangUpButton);
    Redraw();
}

void CNUVRODlg::LayoutSkin() {
    // The background is rebuilt first because LayoutControls ends with the redraw.
    BuildBackground();
    LayoutControls();
}

void CNUVRODlg::RecalcMainLayout() { LayoutControls(); }

void CNUVRODlg::CenterInVideoArea(CWnd* wnd) {
    if (wnd == nullptr || wnd->GetSafeHwnd() == 0) {
        return;
    }
    RECT area, rc;
    GetVideoAreaRect(&area);
    ClientToScreen(&area);
    wnd->GetWindowRect(&rc);
    const POINT p = CenterInArea(area, rc.right - rc.left, rc.bottom - rc.top);
    // A child window is placed in its parent's client coordinates.
    POINT place = p;
    if ((wnd->GetStyle() & WS_CHILD) != 0 && wnd->GetParent() != nullptr) {
        wnd->GetParent()->ScreenToClient(&place);
    }
    // Width and height are ignored under SWP_NOSIZE, and the window is shown even if it was
    // hidden.
    wnd->SetWindowPos(0, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

// Changes only the live state; ShowRoomControls and OnMeetingState write the ini value themselves
// before calling it.
void CNUVRODlg::SetShowMainTree(BYTE show) {
    m_bShowMainTree = show != 0 ? 1 : 0;
    LayoutSkin();
}

void CNUVRODlg::ShowMainWindows(BYTE show) {
    ShowWindow(show != 0 ? SW_SHOW : SW_HIDE);
    // Starts at 1, leaving out screen 0. Screens that are children of another window are skipped,
    // as they appear and vanish with their parent.
    for (int i = 1; i < VWL_MAX_SCREENS; ++i) {
        VideoLayoutManager* screen = GetScreen(i);
        if (screen != nullptr && !screen->IsChild() && screen->GetSafeHwnd() != 0) {
            screen->ShowWindow(show != 0 ? SW_SHOW : SW_HIDE);
        }
    }
}

void CNUVRODlg::EnterFullScreen(bool syncMeeting) {
    m_bFullScreen = 1;
    LayoutSkin();
    // If the button cannot be created, full screen still goes ahead without it.
    if (CreateFullScreenButton()) {
        RECT rc;
        GetWindowRect(&rc);
        const RECT b = FullScreenButtonRect(rc);
        m_pFullScreenBtn->SetWindowPos(0, b.left, b.top, b.right - b.left, b.bottom - b.top,
                                       SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    // The meeting is told only on request and only in meeting state 2. OnCancel asks for this when
    // leaving, while the title button does not when entering.
    if (syncMeeting && GetMeetingState() == 2) {
        SetFullScreen(1);
    }
}

void CNUVRODlg::LeaveFullScreen(bool syncMeeting) {
    DestroyFullScreenButton();
    m_bFullScreen = 0;
    LayoutSkin();
    if (syncMeeting && GetMeetingState() == 2) {
        SetFullScreen(0);
    }
}

void CNUVRODlg::DestroyFullScreenButton() {
    if (!m_pFullScreenBtn) {
        return;
    }
    m_pFullScreenBtn->DestroyWindow();
    // Called from the button's own click and Esc handlers: the object goes once they return.
    m_pFullScreenBtn.release()->DeleteLater();
}
