#pragma once
// The navigation pane on the left of the main window: a strip of four icon tabs along its
// top and, below it, one of five views (user tree, device tree, recent-call list, group tree,
// meeting tree); the selected tab is kept in "data\nuvro.ini" [MainTree] index. While the
// terminal is in a meeting the fourth tab shows the meeting tree. It hosts the action bar
// (CDialogControl) along its bottom edge. Keyboard pane slot 2.
//
// UI thread only.

#include <memory>
#include <string>

#include "framework/window/CZRTreeCtrl.h"
#include "framework/window/core/HotkeyWindow.h"
#include "platform/window/CDialog.h"
#include "platform/window/ListControls.h"
#include "ui/navigation/INavigationPane.h"
#include "ui/trees/CGroupTreeCtrl.h"
#include "ui/trees/CMeetingUserTreeCtrl.h"
#include "ui/trees/CNodeTreeCtrl.h"
#include "ui/trees/CRecentListCtrl.h"
#include "ui/trees/CUserTreeCtrl.h"

class CDialogControl;
class INavigationHost;

constexpr UINT IDD_MAIN_TREE = 17099;
constexpr UINT IDC_TREE_DEVICE = 1001;
constexpr UINT IDC_TREE_USER = 1002;
constexpr UINT IDC_TREE_GROUP = 1003;
constexpr UINT IDC_TREE_MEETING = 1004;
constexpr UINT IDC_LIST_RECENT = 1040;

enum MAIN_TREE_TAB : int {
    MTT_USER = 1,
    MTT_DEVICE = 2,
    MTT_RECENT = 3,
    MTT_CALL = 4,     // the group tree, or the meeting tree while in a meeting
    MTT_MEETING = 5,  // as 4
};

class CDialogMainTree : public CDialog, public CHotkeyWindow, public INavigationPane {
public:
    explicit CDialogMainTree(INavigationHost* mainWnd);
    ~CDialogMainTree() override;

    // Selects a tab (0..3): closes the bar, shows its view, writes [MainTree] index. Nothing
    // without a main window or when the tab is already current.
    void SelectTab(int index);
    // The meeting layer: the terminal entered or left a meeting.
    void OnMeetingStateChanged();
    // INavigationPane
    void ShowControlBar(int kind, DWORD id, int sub) override;
    void CloseControlBar() override;
    void ActivatePane(BYTE onTabStrip) override;
    void RedrawTabs();
    // The tab whose cell holds the client point (within the top 40 pixels), or -1.
    int TabFromPoint(POINT point) const;
    void DrawTabs(CDC* pDC);
    // The tool tip key's text of the tab under a client point ("" outside every tab).
    std::string ToolTipAt(POINT point) const;
    // Hands a key to the view; true when the key is used up.
    bool ForwardKeyToView(UINT key);

    int GetCurrentTab() const { return m_nCurrentTab; }
    int GetTabKind(int index) const { return index >= 0 && index < 4 ? m_nTabKinds[index] : 0; }
    bool IsKeyboardOnTabs() const { return m_byKeyboardOnTabs != 0; }
    CDialogControl* GetControlBar() const { return m_pControlBar.get(); }
    bool IsControlBarShown() const { return m_bControlBarShown != 0; }
    // The view shown for a tab kind now.
    CWnd* ViewOfKind(int kind);

    // The meeting view (control 1004), filled by the meeting layer.
    CMeetingUserTreeCtrl* GetMeetingTree() { return &m_MeetingTree; }

    // CHotkeyWindow
    void OnActivate(int slot, UINT direction) override;
    void OnDeactivate(int slot) override;
    void OnHotkey(int slot, UINT key) override;

    // CDialog / CWnd
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

    // Members in order: the five views, the main window, the tabs, the bar, the tool tip,
    // the keyboard.
    CMeetingUserTreeCtrl m_MeetingTree;
    CGroupTreeCtrl m_GroupTree;
    CRecentListCtrl m_RecentList;
    CUserTreeCtrl m_UserTree;
    CNodeTreeCtrl m_NodeTree;
    INavigationHost* m_pMainWnd = nullptr;  // borrowed; set before Create

private:
    void LayoutViews();
    void ShowCurrentView();
    // Selects through SelectTab's path even when the tab is current.
    void ApplyTab(int index);
    void SampleViewFlags();
    bool ViewHandlesKey(UINT key);
    CZRTreeCtrl* CurrentTree();

    int m_nTabKinds[4] = {MTT_USER, MTT_DEVICE, MTT_RECENT, MTT_CALL};
    int m_nTabCount = 4;
    int m_nCurrentTab = -1;
    int m_bControlBarShown = 0;
    std::unique_ptr<CDialogControl> m_pControlBar;
    std::string m_strToolTip;
    BYTE m_byKeyboardOnTabs = 1;
    BYTE m_byViewAtTop = 0;
    BYTE m_byViewAtBottom = 0;
};
