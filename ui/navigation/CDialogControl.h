#pragma once
// The action bar along the bottom of the navigation pane: five buttons that act on the item
// last selected in a view (call or hang up a user; open, close, mute or broadcast a device
// channel; a meeting member's video, floor and control; the channel control; a snapshot).
// Its texts and enable states come from plain rules (core/ActionBarRules.h) over the state
// the bar gathers from the session and the layers; it refreshes after every action, after
// SetTarget and every second. Keyboard pane slot 3.
//
// UI thread only.

#include "framework/window/CHotkeyDialog.h"
#include "framework/window/CZRButton2.h"
#include "ui/navigation/core/ActionBarRules.h"

class CDialogMainTree;
class INavigationHost;

constexpr UINT IDD_ACTION_BAR = 17067;
constexpr UINT IDC_BAR_FIRST = 1087;
constexpr UINT IDC_BAR_SECOND = 1088;
constexpr UINT IDC_BAR_THIRD = 1089;
constexpr UINT IDC_BAR_FOURTH = 1090;
constexpr UINT IDC_BAR_SNAPSHOT = 1091;

class CDialogControl : public CHotkeyDialog {
public:
    explicit CDialogControl(CDialogMainTree* pane);
    ~CDialogControl() override;

    void SetTarget(int kind, DWORD id, int sub);
    void RefreshButtons();
    // The button of an id (1087..1091), null for another.
    CZRButton2* Button(UINT id);
    // The button's action, as a click runs it.
    void PressButton(UINT id);
    // What the refresh rules are given now.
    tag_ACTION_BAR_STATE GatherState();

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void LayoutControls() override;
    void PressControl(int index) override;
    void OnHotkey(int slot, UINT key) override;
    BOOL DestroyWindow() override;

    // In the member order: 1091, 1090, 1089, 1088, 1087.
    CZRButton2 m_btnSnapshot, m_btnFourth, m_btnThird, m_btnSecond, m_btnFirst;
    // Borrowed; set by the pane before the window is created.
    INavigationHost* m_pMainWnd = nullptr;
    CDialogMainTree* m_pPane = nullptr;
    int m_nKind = TSK_NONE;
    DWORD m_dwId = 0;
    int m_nSub = 0;

private:
    void ActFirst();
    void ActSecond();
    void ActThird();
    void ActFourth();
    void ActSnapshot();
    tag_ACTION_BAR_VIEW m_View;
};
