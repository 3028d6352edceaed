/*
 * Shows one of several stacked views below a strip of tabs, with an optional action bar at the
 * bottom. Tab changes pass through ApplyTab, which closes the bar, stores the index, switches the
 * visible view and lays the pane out again. The last tab serves calls and meetings alike, and the
 * session decides which tree stands behind it. Keyboard input is shared between strip and view
 * through m_byKeyboardOnTabs: OnHotkey offers a key to the view first, then moves between tabs,
 * strip, view and neighbouring panes.
 */
#include "ui/navigation/CDialogMainTree.h"

#include <QWidget>

#include "cms/CCMSSessionMgr.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/UxoraDraw.h"
#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/window/CDC.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/QtConvert.h"
#include "ui/navigation/CDialogControl.h"
#include "ui/navigation/INavigationHost.h"
#include "ui/trees/TreeImages.h"

namespace {

constexpr int kStripHeight = 40;
constexpr int kBarHeight = 40;
constexpr COLORREF kStripColour = 0xE9E9E9;
constexpr COLORREF kSeparatorColour = 0xCCCCCC;
// A COLORREF holds blue in its high byte, so this is red 255, green 255 and blue 217, a pale
// yellow.
constexpr COLORREF kViewColour = 0xD9FFFF;
constexpr COLORREF kIconKey = 0xFF00FF;
constexpr COLORREF kFrameOnStrip = RGB(255, 0, 0);
constexpr COLORREF kFrameInView = RGB(255, 255, 0);
constexpr const char* kIniFile = "data\\nuvro.ini";

void PaneTemplate(DialogTemplate& t) {
    t.width = 260;
    t.height = 600;
    t.style = WS_CHILD;
}
const DialogTemplateRegistrar kPaneTemplate(IDD_MAIN_TREE, PaneTemplate);

const char* TabIcon(int kind) {
    switch (kind) {
    case MTT_USER:
        return "skin\\kwo\\tab_btn_user.bmp";
    case MTT_DEVICE:
        return "skin\\kwo\\tab_btn_device.bmp";
    case MTT_RECENT:
        return "skin\\kwo\\tab_btn_recent.bmp";
    case MTT_CALL:
        return "skin\\kwo\\tab_btn_call_session.bmp";
    case MTT_MEETING:
        return "skin\\kwo\\tab_btn_meeting.bmp";
    default:
        return nullptr;
    }
}

const char* TabToolTipKey(int kind) {
    switch (kind) {
    case MTT_USER:
        return "tree_type_user";
    case MTT_DEVICE:
        return "tree_type_monitor";
    case MTT_RECENT:
        return "tree_type_recent";
    case MTT_CALL:
        return "tree_type_call";
    case MTT_MEETING:
        return "tree_type_meeting";
    default:
        return nullptr;
    }
}

}  // namespace

CDialogMainTree::CDialogMainTree(INavigationHost* mainWnd)
    : CDialog(IDD_MAIN_TREE, nullptr), m_pMainWnd(mainWnd) {}

CDialogMainTree::~CDialogMainTree() {
    if (GetSafeHwnd() != 0) {
        DestroyWindow();
    }
}

BOOL CDialogMainTree::OnInitDialog() {
    CDialog::OnInitDialog();
    // Keeps the pane's own painting from drawing over the child views.
    ModifyStyle(0, WS_CLIPCHILDREN);
    const DWORD treeStyle = WS_CHILD | TVS_HASBUTTONS | TVS_LINESATROOT;
    const RECT none{0, 0, 0, 0};
    // The views are created empty and without WS_VISIBLE; SelectTab below shows the right one and
    // gives them their size.
    m_UserTree.Create(treeStyle, none, this, IDC_TREE_USER);
    m_NodeTree.Create(treeStyle, none, this, IDC_TREE_DEVICE);
    m_RecentList.Create(WS_CHILD, none, this, IDC_LIST_RECENT);
    m_GroupTree.Create(treeStyle, none, this, IDC_TREE_GROUP);
    m_MeetingTree.Create(treeStyle, none, this, IDC_TREE_MEETING);
    m_UserTree.Attach(m_pMainWnd, this);
    m_NodeTree.Attach(m_pMainWnd, this);
    m_MeetingTree.Attach(m_pMainWnd, this);
    m_MeetingTree.ResetTree();
    // The recent list is given the user and device trees, so it is attached after both of them
    // have been created and attached.
    m_RecentList.Attach(m_pMainWnd, this, &m_UserTree, &m_NodeTree);
    m_GroupTree.Attach(m_pMainWnd, this);
    for (CZRTreeCtrl* t : {static_cast<CZRTreeCtrl*>(&m_UserTree),
                           static_cast<CZRTreeCtrl*>(&m_NodeTree), static_cast<CZRTreeCtrl*>(&m_GroupTree), static_cast<CZRTreeCtrl*>(&m_MeetingTree)}) {
        t->SetBkColor(kViewColour);
    }
    m_RecentList.SetBackgroundColor(kViewColour);
    int index = IniReadInt(ResolvePath(kIniFile), "MainTree", "index", 0);
    // A stored index that names no tab shows the first tab.
    if (index < 0 || index >= m_nTabCount) {
        index = 0;
    }
    SelectTab(index);
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_MAIN_TREE, this);
    }
    return TRUE;
}

// The order matters: the pane leaves the hotkey manager first, the bar goes while its parent still
// exists, and the recent list is saved before the base class destroys the child windows.
BOOL CDialogMainTree::DestroyWindow() {
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->UnregisterWindow(this);
    }
    if (m_pControlBar) {
        // Destroyed directly, unlike in CloseControlBar, because the bar cannot outlive the pane
        // that is its parent window.
        m_pControlBar->DestroyWindow();
        m_pControlBar.reset();
    }
    m_bControlBarShown = 0;
    // The recent calls are kept for the next run.
    if (m_RecentList.GetSafeHwnd() != 0) {
        m_RecentList.Save();
    }
    m_NodeTree.DeleteAllItems();
    return CDialog::DestroyWindow();
}

// The base class is not called, so Escape reaches the main window and does not close the pane by
// itself.
void CDialogMainTree::OnCancel() {
    if (m_pMainWnd != nullptr) {
        m_pMainWnd->OnMainCancel();
    }
}

CWnd* CDialogMainTree::ViewOfKind(int kind) {
    switch (kind) {
    case MTT_USER:
        return &m_UserTree;
    case MTT_DEVICE:
        return &m_NodeTree;
    case MTT_RECENT:
        return &m_RecentList;
    case MTT_CALL:
    case MTT_MEETING: {
        CCMSSessionMgr* s = m_pMainWnd != nullptr ? m_pMainWnd->GetSession() : nullptr;
        // Both kinds follow the live session and not the kind asked for, so the view changes as
        // soon as a meeting starts or ends, even before the tab's kind is updated.
        return s != nullptr && s->IsInMeeting() ? static_cast<CWnd*>(&m_MeetingTree)
                                                : static_cast<CWnd*>(&m_GroupTree);
    }
    default:
        return nullptr;
    }
}

CZRTreeCtrl* CDialogMainTree::CurrentTree() {
    if (m_nCurrentTab < 0) {
        return nullptr;
    }
    // The cast gives null for a view that is not a tree, so callers must handle null even when a
    // tab is selected.
    return dynamic_cast<CZRTreeCtrl*>(ViewOfKind(m_nTabKinds[m_nCurrentTab]));
}

// Selecting the current tab again does nothing, which keeps its action bar open. Code that must
// rebuild the same tab calls ApplyTab directly.
void CDialogMainTree::SelectTab(int index) {
    if (m_pMainWnd == nullptr || index == m_nCurrentTab) {
        return;
    }
    ApplyTab(index);
}

void CDialogMainTree::ApplyTab(int index) {
    if (index < 0 || index >= m_nTabCount) {
        return;
    }
    // The bar acts on an item of the view being left, so it closes before the switch.
    // m_nCurrentTab must be set before ShowCurrentView, which reads it.
    CloseControlBar();
    IniWriteInt(ResolvePath(kIniFile), "MainTree", "index", index);
    m_nCurrentTab = index;
    ShowCurrentView();
    LayoutViews();
}

void CDialogMainTree::ShowCurrentView() {
    CWnd* current = m_nCurrentTab >= 0 ? ViewOfKind(m_nTabKinds[m_nCurrentTab]) : nullptr;
    for (CWnd* v : {static_cast<CWnd*>(&m_UserTree), static_cast<CWnd*>(&m_NodeTree),
                    static_cast<CWnd*>(&m_RecentList), static_cast<CWnd*>(&m_GroupTree),
                    static_cast<CWnd*>(&m_MeetingTree)}) {
        if (v->GetSafeHwnd() != 0) {
            v->ShowWindow(v == current ? SW_SHOW : SW_HIDE);
        }
    }
}

void CDialogMainTree::OnMeetingStateChanged() {
    CCMSSessionMgr* s = m_pMainWnd != nullptr ? m_pMainWnd->GetSession() : nullptr;
    if (s != nullptr && s->IsInMeeting()) {
        // The kind picks the icon and tooltip of the tab. ApplyTab is used because tab 3 may
        // already be current while the tree behind it has changed, a case SelectTab would skip.
        m_nTabKinds[3] = MTT_MEETING;
        ApplyTab(3);
    } else {
        m_nTabKinds[3] = MTT_CALL;
        ApplyTab(0);
        // The meeting tree is emptied after ApplyTab has hidden it, so the user does not see it
        // being cleared.
        m_MeetingTree.ResetTree();
    }
    RedrawTabs();
}

void CDialogMainTree::ShowControlBar(int kind, DWORD id, int sub) {
    if (!m_pControlBar) {
        CZRDllAutolockRes guard;
        auto bar = std::make_unique<CDialogControl>(this);
        // The host is set before Create because OnInitDialog refreshes the buttons, and that asks
        // the host for its session.
        bar->m_pMainWnd = m_pMainWnd;
        bar->m_pPane = this;
        if (!bar->Create(IDD_ACTION_BAR, this)) {
            // m_pControlBar is still null here, so a failed creation leaves no half-made bar and
            // the next call tries again.
            bar->DestroyWindow();
            return;
        }
        m_pControlBar = std::move(bar);
    }
    m_pControlBar->SetTarget(kind, id, sub);
    m_bControlBarShown = 1;
    LayoutViews();
}

void CDialogMainTree::CloseControlBar() {
    // Cleared before LayoutViews so that the views regain the bar's height. Once the pointer is
    // released, the next ShowControlBar builds a new bar even if the old one is still waiting to
    // be deleted.
    m_bControlBarShown = 0;
    if (m_pControlBar) {
        // The bar may be inside one of its own handlers: it goes once none runs.
        m_pControlBar.release()->DeleteLater();
    }
    LayoutViews();
}

void CDialogMainTree::ActivatePane(BYTE onTabStrip) {
    m_byKeyboardOnTabs = onTabStrip;
    Activate();
}

void CDialogMainTree::LayoutViews() {
    if (GetSafeHwnd() == 0) {
        return;
    }
    RECT rc;
    GetClientRect(&rc);
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    // For a pane 600 high the views get 600 - 40 - 40 = 520 with the bar shown, which then starts
    // at 560, and 560 without it.
    const int viewHeight = height - kStripHeight - (m_bControlBarShown ? kBarHeight : 0);
    for (CWnd* v : {static_cast<CWnd*>(&m_UserTree), static_cast<CWnd*>(&m_NodeTree),
                    static_cast<CWnd*>(&m_RecentList), static_cast<CWnd*>(&m_GroupTree),
                    static_cast<CWnd*>(&m_MeetingTree)}) {
        if (v->GetSafeHwnd() != 0) {
            // Hidden views are sized too, so showing one later needs no extra layout. The height
            // is held at 0 when the pane is lower than strip and bar together.
            v->MoveWindow(0, kStripHeight, width, viewHeight > 0 ? viewHeight : 0);
        }
    }
    if (m_bControlBarShown && m_pControlBar && m_pControlBar->GetSafeHwnd() != 0) {
        m_pControlBar->MoveWindow(0, height - kBarHeight, width, kBarHeight);
        m_pControlBar->ShowWindow(SW_SHOW);
    }
    Invalidate(FALSE);
}

void CDialogMainTree::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutViews();
}

void CDialogMainTree::RedrawTabs() {
    if (GetSafeHwnd() == 0) {
        return;
    }
    // The width merely has to exceed any pane; Windows clips it. UpdateWindow then paints at once
    // instead of waiting for the queue to empty.
    const RECT strip{0, 0, 10000, kStripHeight};
    InvalidateRect(&strip, FALSE);
    UpdateWindow();
}

int CDialogMainTree::TabFromPoint(POINT point) const {
    RECT rc;
    GetClientRect(&rc);
    // Rounding down can leave a few pixels at the right that belong to no tab. If four tabs share
    // 262 pixels, a cell is 65 wide, and x = 261 gives 261 / 65 = 4, which is past the last tab
    // and returns -1.
    const int cell = (rc.right - rc.left) / m_nTabCount;
    if (cell <= 0 || point.y < 0 || point.y >= kStripHeight || point.x < 0) {
        return -1;
    }
    const int tab = point.x / cell;
    return tab < m_nTabCount ? tab : -1;
}

std::string CDialogMainTree::ToolTipAt(POINT point) const {
    const int tab = TabFromPoint(point);
    const char* key = tab >= 0 ? TabToolTipKey(m_nTabKinds[tab]) : nullptr;
    return key != nullptr ? GetLanguageString("NUVRO", key) : "";
}

// Claims the background as erased to avoid flicker; DrawTabs fills the strip and the bar area, and
// the views cover the space between.
BOOL CDialogMainTree::OnEraseBkgnd(CDC* /*pDC*/) { return TRUE; }

void CDialogMainTree::OnPaint() {
    CPaintDC dc(this);
    RECT rc;
    GetClientRect(&rc);
    CMemDC2 mem(&dc, rc);
    DrawTabs(&mem);
}

void CDialogMainTree::DrawTabs(CDC* pDC) {
    RECT rc;
    GetClientRect(&rc);
    const int width = rc.right - rc.left;
    pDC->FillSolidRect(RECT{0, 0, width, kStripHeight}, kStripColour);
    if (m_bControlBarShown) {
        pDC->FillSolidRect(RECT{0, rc.bottom - kBarHeight, width, rc.bottom}, kStripColour);
    }
    const int cell = width / m_nTabCount;
    CBitmap selected;
    selected.LoadFromAsset("skin\\kwo\\tab_btn_sel.bmp");
    // The frame marks the keyboard position, so it is drawn only while this pane is the hotkey
    // manager's current slot.
    const bool framed = IsActive() && g_pHotkeyManager != nullptr &&
                        g_pHotkeyManager->GetCurrentSlot() == HOTKEY_SLOT_MAIN_TREE;
    for (int i = 0; i < m_nTabCount; ++i) {
        const int left = i * cell;
        if (i == m_nCurrentTab && !selected.GetImage().isNull()) {
            pDC->DrawBitmap(left, 0, cell, kStripHeight, selected, 0, 0, selected.GetImage().width(),
                            selected.GetImage().height());
        }
        if (i > 0) {
            CPen pen(PS_SOLID, 1, kSeparatorColour);
            CPen* old = pDC->SelectObject(&pen);
            pDC->MoveTo(left, 2);
            pDC->LineTo(left, 38);
            // The old pen goes back before the local one is destroyed, since a pen must not be
            // deleted while selected in a device context.
            pDC->SelectObject(old);
        }
        CBitmap icon;
        if (!icon.LoadFromAsset(TabIcon(m_nTabKinds[i]))) {
            continue;
        }
        const int w = icon.GetImage().width();
        const int h = icon.GetImage().height();
        const int x = left + (cell - w) / 2;
        const int y = (kStripHeight - h) / 2;
        pDC->DrawTransBitmap(x, y, w, h, icon, 0, 0, w, h, kIconKey);
        if (framed && i == GetItemIndex()) {
            // Red means the arrow keys move along the tabs, yellow that they are inside the view.
            // Two one-pixel frames, one within the other, give a line two pixels thick.
            CBrush frame(m_byKeyboardOnTabs ? kFrameOnStrip : kFrameInView);
            pDC->FrameRect(RECT{x - 2, y - 2, x + w + 2, y + h + 2}, &frame);
            pDC->FrameRect(RECT{x - 1, y - 1, x + w + 1, y + h + 1}, &frame);
        }
    }
}

void CDialogMainTree::OnLButtonUp(UINT flags, CPoint point) {
    const int tab = TabFromPoint(point);
    if (tab >= 0 && tab != m_nCurrentTab) {
        // The tab is selected before the slot is activated because OnActivate takes the item index
        // from m_nCurrentTab. The lines after it set the same keyboard state for when no manager
        // exists.
        SelectTab(tab);
        if (g_pHotkeyManager != nullptr) {
            g_pHotkeyManager->ActivateSlot(HOTKEY_SLOT_MAIN_TREE, 0);
        }
        m_byKeyboardOnTabs = 1;
        SetItemIndex(tab);
        RedrawTabs();
    }
    CDialog::OnLButtonUp(flags, point);
}

void CDialogMainTree::OnMouseMove(UINT flags, CPoint point) {
    const std::string text = ToolTipAt(point);
    // The mouse moves constantly, so the widget is touched only when the text differs from the
    // last one set.
    if (text != m_strToolTip) {
        m_strToolTip = text;
        if (QWidget* w = GetWidget()) {
            w->setToolTip(AnsiToQString(text.c_str()));
        }
    }
    CDialog::OnMouseMove(flags, point);
}

BOOL CDialogMainTree::PreTranslateMessage(MSG* pMsg) {
    // While the view has the keyboard, left and right belong to the pane, which uses them to leave
    // the view. Swallowing both the press and the release keeps a tree from also expanding or
    // collapsing on them.
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) && !m_byKeyboardOnTabs &&
        (pMsg->wParam == VK_LEFT || pMsg->wParam == VK_RIGHT)) {
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

bool CDialogMainTree::ViewHandlesKey(UINT key) {
    if (m_nCurrentTab >= 0 && ViewOfKind(m_nTabKinds[m_nCurrentTab]) == &m_RecentList) {
        m_RecentList.HandleKey(key);
        return true;
    }
    // This test comes before the general one because CurrentTree returns every tree as a
    // CZRTreeCtrl, and the branch below would take navigation trees too.
    if (CNavTreeCtrl* tree = dynamic_cast<CNavTreeCtrl*>(CurrentTree())) {
        tree->HandleViewKey(key);
        return true;
    }
    if (CZRTreeCtrl* tree = CurrentTree()) {
        tree->HandleKey(key);
        return true;
    }
    return false;
}

// True means the key is used up and OnHotkey stops; false lets it go on to move between strip,
// view and panes.
bool CDialogMainTree::ForwardKeyToView(UINT key) {
    if (!m_byKeyboardOnTabs) {
        if (key == HK_LEFT) {
            // Since false is returned, OnHotkey carries on with the flag already set and also
            // steps to the tab on the left, if there is one.
            m_byKeyboardOnTabs = 1;
            RedrawTabs();
            return false;
        }
        if (key == HK_RIGHT) {
            if (m_pManager != nullptr) {
                m_pManager->ActivateNext();
            }
            return true;
        }
    }
    ViewHandlesKey(key);
    return false;
}

// The flags are taken after a key has been dealt with, for use by the next one. If Up moves the
// selection from the second row to the first, the flag still says 0 and the keyboard stays in the
// view; only the next Up goes to the strip.
void CDialogMainTree::SampleViewFlags() {
    if (m_nCurrentTab >= 0 && ViewOfKind(m_nTabKinds[m_nCurrentTab]) == &m_RecentList) {
        m_byViewAtTop = m_RecentList.IsSelectionFirst() ? 1 : 0;
        m_byViewAtBottom = m_RecentList.IsSelectionLast() ? 1 : 0;
        return;
    }
    CZRTreeCtrl* tree = CurrentTree();
    m_byViewAtTop = tree != nullptr && tree->IsSelectionFirstVisible() ? 1 : 0;
    m_byViewAtBottom = tree != nullptr && tree->IsSelectionLastVisible() ? 1 : 0;
}

void CDialogMainTree::OnHotkey(int /*slot*/, UINT key) {
    if (m_bActive == 0 || m_pManager == nullptr) {
        return;
    }
    SetFocus();
    SetItemCount(m_nTabCount);
    if (ForwardKeyToView(key)) {
        return;
    }
    switch (key) {
    case HK_LEFT:
    case HK_RIGHT: {
        if (!m_byKeyboardOnTabs) {
            break;
        }
        const int step = key == HK_LEFT ? -1 : 1;
        const int tab = GetItemIndex() + step;
        // The tabs do not wrap round: a step past either end leaves the selection where it is.
        if (tab < 0 || tab >= m_nTabCount) {
            RedrawTabs();
            break;
        }
        SetItemIndex(tab);
        SelectTab(tab);
        RedrawTabs();
        break;
    }
    case HK_UP:
        if (m_byKeyboardOnTabs) {
            m_pManager->ActivatePrev();
        } else if (m_byViewAtTop) {
            m_byKeyboardOnTabs = 1;
            RedrawTabs();
        }
        SampleViewFlags();
        break;
    case HK_DOWN:
        // Down from the strip enters the view below it; from the view's last row it goes on to the
        // next pane.
        if (m_byKeyboardOnTabs) {
            m_byKeyboardOnTabs = 0;
            RedrawTabs();
        } else if (m_byViewAtBottom) {
            m_pManager->ActivateNext();
        }
        SampleViewFlags();
        break;
    default:
        break;
    }
}

void CDialogMainTree::OnActivate(int slot, UINT direction) {
    CHotkeyWindow::OnActivate(slot, direction);
    SetFocus();
    SetItemIndex(m_nCurrentTab < 0 ? 0 : m_nCurrentTab);
    // Direction 0, which a mouse click passes, puts the keyboard on the strip; any other direction
    // enters the view.
    m_byKeyboardOnTabs = direction == 0 ? 1 : 0;
    RedrawTabs();
}

void CDialogMainTree::OnDeactivate(int slot) {
    // The base class goes first so that DrawTabs, which asks IsActive, no longer draws the frame.
    CHotkeyWindow::OnDeactivate(slot);
    RedrawTabs();
}
