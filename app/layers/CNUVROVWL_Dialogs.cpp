// The dialogs of the video-wall layer that work on a cell (PTZ bar, channel control panel,
// move-to dialog, layout settings), their shortcuts, and the selection report.

#include "app/layers/CNUVROVWL.h"

#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/CDialog.h"
#include "ui/dialogs/CDialogPTZControlBar.h"
#include "ui/dialogs/CDialogVideoChannelControl.h"
#include "ui/dialogs/CDialogVideoMoveTo.h"
#include "ui/dialogs/VideoLayoutSetting.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/trees/CMeetingUserTreeCtrl.h"

namespace {

constexpr int kLayoutHotkeySlot = 10;

}  // namespace

// The ids here must pair with the classes NewCellDialog builds for the same number; a new dialog
// needs an entry in both switches. An unknown number gives 0.
UINT VwlDialogTemplate(int which) {
    switch (which) {
    case VWL_DIALOG_PTZ_BAR: return 17078;
    case VWL_DIALOG_CHANNEL_CONTROL: return 17107;
    case VWL_DIALOG_MOVE_TO: return 17108;
    case VWL_DIALOG_LAYOUT_SETTING: return 17100;
    default: return 0;
    }
}

// Only constructs the object. Its window is made afterwards by CreateCellDialog, which also takes
// the null for an unknown number as failure.
std::unique_ptr<CDialog> CNUVROVWL::NewCellDialog(int which) {
    switch (which) {
    case VWL_DIALOG_PTZ_BAR: return std::make_unique<CDialogPTZControlBar>(m_pMainWnd, this);
    case VWL_DIALOG_CHANNEL_CONTROL: return std::make_unique<CDialogVideoChannelControl>(m_pMainWnd, this);
    case VWL_DIALOG_MOVE_TO: return std::make_unique<CDialogVideoMoveTo>(m_pMainWnd, this);
    case VWL_DIALOG_LAYOUT_SETTING: return std::make_unique<VideoLayoutSetting>(m_pMainWnd, this);
    default: return nullptr;
    }
}

// The pointer is borrowed: m_pDialogs keeps ownership and CloseCellDialog ends it. Null means a
// number out of range or a dialog that is not there.
CDialog* CNUVROVWL::GetCellDialog(int which) const {
    return which >= 0 && which < VWL_DIALOG_COUNT ? m_pDialogs[which].get() : nullptr;
}

void CNUVROVWL::SetDialogCell(int which, VideoLayoutWindow* cell) {
    if (which < 0 || which >= VWL_DIALOG_COUNT) {
        return;
    }
    // The cell is kept here and also passed to the dialog through its own setter. The layout
    // settings match none of the casts, so for them only this reference changes. The cell may be
    // null, as when nothing is selected.
    m_DialogCells[which] = CWndRef(cell);
    if (auto* bar = dynamic_cast<CDialogPTZControlBar*>(m_pDialogs[which].get())) {
        bar->SetVideoWindow(cell);
    } else if (auto* panel = dynamic_cast<CDialogVideoChannelControl*>(m_pDialogs[which].get())) {
        panel->SetVideoWindow(cell);
    } else if (auto* moveTo = dynamic_cast<CDialogVideoMoveTo*>(m_pDialogs[which].get())) {
        moveTo->SetVideoWindow(cell);
    }
}

bool CNUVROVWL::CreateCellDialog(int which) {
    if (which < 0 || which >= VWL_DIALOG_COUNT) {
        return false;
    }
    // A filled slot means the dialog already exists, so repeated calls succeed without building a
    // second one.
    if (m_pDialogs[which]) {
        return true;
    }
    std::unique_ptr<CDialog> dialog = NewCellDialog(which);
    if (!dialog) {
        return false;
    }
    bool created;
    {
        // The inner block ends the guard as soon as Create returns, before the result is handled.
        CZRDllAutolockRes guard;
        created = dialog->Create(VwlDialogTemplate(which), m_pMainWnd) != FALSE;
    }
    if (!created) {
        dialog->DestroyWindow();
        return false;
    }
    // The slot is filled only after the window was created, so a failed dialog never shows up in
    // m_pDialogs; its object dies with the local pointer.
    m_pDialogs[which] = std::move(dialog);
    return true;
}

// Does nothing for an empty slot, so callers may close without asking first.
void CNUVROVWL::CloseCellDialog(int which) {
    if (which < 0 || which >= VWL_DIALOG_COUNT || !m_pDialogs[which]) {
        return;
    }
    // The cell is dropped before the window goes. The slot itself is emptied last, so handlers run
    // by DestroyWindow can still find the dialog.
    m_DialogCells[which] = CWndRef();
    m_pDialogs[which]->DestroyWindow();
    // The dialog may be closing from inside one of its own handlers.
    m_pDialogs[which].release()->DeleteLater();
}

VideoLayoutWindow* CNUVROVWL::GetFocusedSelectedWindow() const {
    ZR_ASSERT_UI_THREAD();
    // A negative focused screen means none has the focus yet, and screen 0 stands in for it.
    VideoLayoutManager* screen = GetScreen(m_nFocusedScreen < 0 ? 0 : m_nFocusedScreen);
    return screen != nullptr ? screen->GetSelectedWindow() : nullptr;
}

// ---- the PTZ bar -----------------------------------------------------------------------

bool CNUVROVWL::ShowPTZBarDialog() {
    ZR_ASSERT_UI_THREAD();
    if (IsPTZBarOpen()) {
        return true;
    }
    if (!CreateCellDialog(VWL_DIALOG_PTZ_BAR)) {
        return false;
    }
    // The bar gets its cell before it is shown, so it never appears without its target.
    SetDialogCell(VWL_DIALOG_PTZ_BAR, GetFocusedSelectedWindow());
    // SW_SHOWNA shows the window without activating it, so opening the bar does not take the focus
    // away from the wall.
    m_pDialogs[VWL_DIALOG_PTZ_BAR]->ShowWindow(SW_SHOWNA);
    return true;
}

void CNUVROVWL::ClosePTZBarDialog() {
    ZR_ASSERT_UI_THREAD();
    CloseCellDialog(VWL_DIALOG_PTZ_BAR);
}

void CNUVROVWL::ShowPTZBar(bool on) {
    ZR_ASSERT_UI_THREAD();
    if (on) {
        ShowPTZBarDialog();
    } else {
        ClosePTZBarDialog();
    }
    // The layout is worked out after the bar has been created or destroyed, so that it reflects
    // the new state. ShowPTZBarDialog and ClosePTZBarDialog do not do this when called directly.
    RecalcMainLayout();
}

// ---- the channel control panel and the move-to dialog ---------------------------------

void CNUVROVWL::ShowChannelControlDialog(VideoLayoutWindow* cell) {
    ZR_ASSERT_UI_THREAD();
    // An open panel keeps its current cell even if another one is passed; OnWindowSelected is what
    // changes the cell of an open panel.
    if (IsChannelControlOpen()) {
        return;
    }
    if (!CreateCellDialog(VWL_DIALOG_CHANNEL_CONTROL)) {
        return;
    }
    SetDialogCell(VWL_DIALOG_CHANNEL_CONTROL, cell != nullptr ? cell : GetFocusedSelectedWindow());
    m_pDialogs[VWL_DIALOG_CHANNEL_CONTROL]->SetFocus();
}

void CNUVROVWL::CloseChannelControlDialog() {
    ZR_ASSERT_UI_THREAD();
    CloseCellDialog(VWL_DIALOG_CHANNEL_CONTROL);
    // The move-to dialog goes with the panel. The panel's slot is already empty here, so
    // CloseMoveToDialog finds no panel to reset.
    CloseMoveToDialog();
}

void CNUVROVWL::ShowMoveToDialog(VideoLayoutWindow* cell) {
    ZR_ASSERT_UI_THREAD();
    // There is no fallback to the selection here, unlike in ShowChannelControlDialog: without a
    // cell there is nothing to move.
    if (cell == nullptr || IsMoveToOpen()) {
        return;
    }
    if (!CreateCellDialog(VWL_DIALOG_MOVE_TO)) {
        return;
    }
    SetDialogCell(VWL_DIALOG_MOVE_TO, cell);
    // If the panel is open, it is given a plain pointer to the new dialog, which CloseMoveToDialog
    // must take back.
    if (auto* panel = dynamic_cast<CDialogVideoChannelControl*>(GetCellDialog(VWL_DIALOG_CHANNEL_CONTROL))) {
        panel->SetMoveToDialog(m_pDialogs[VWL_DIALOG_MOVE_TO].get());
    }
}

void CNUVROVWL::CloseMoveToDialog() {
    ZR_ASSERT_UI_THREAD();
    // Read before closing, because the slot is empty afterwards. The reset below keeps the panel
    // from holding a pointer to a dialog that is about to be deleted.
    const bool wasOpen = IsMoveToOpen();
    CloseCellDialog(VWL_DIALOG_MOVE_TO);
    auto* panel = dynamic_cast<CDialogVideoChannelControl*>(GetCellDialog(VWL_DIALOG_CHANNEL_CONTROL));
    if (wasOpen && panel != nullptr) {
        panel->SetMoveToDialog(nullptr);
    }
}

void CNUVROVWL::ToggleMoveToDialog() {
    ZR_ASSERT_UI_THREAD();
    if (IsMoveToOpen()) {
        CloseMoveToDialog();
    } else {
        // With nothing selected the cell is null and no dialog opens.
        ShowMoveToDialog(GetFocusedSelectedWindow());
    }
}

void CNUVROVWL::ToggleChannelControlDialog() {
    ZR_ASSERT_UI_THREAD();
    if (IsChannelControlOpen()) {
        CloseChannelControlDialog();
    } else {
        ShowChannelControlDialog(GetFocusedSelectedWindow());
    }
}

void CNUVROVWL::ShowChannelControlFor(int itemKind, DWORD id, DWORD camera) {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutWindow* cell = nullptr;
    // Finds the cell that shows the item. Kind 1 ignores the camera argument and looks for camera
    // 0, while kind 5 uses it: id 42 with camera 2 searches (VWK_USER, 42, 2), or (VWK_LOCAL, 0,
    // 2) if 42 is the own member.
    switch (itemKind) {
    case 1:
        cell = IsSelf(id) ? FindVideoWindow(VWK_LOCAL, 0, 0) : FindVideoWindow(VWK_USER, id, 0);
        break;
    case 3:
        cell = FindVideoWindow(VWK_DEVICE, id, 0);
        break;
    case 5:
        cell = IsOwnMember(id) ? FindVideoWindow(VWK_LOCAL, 0, camera) : FindVideoWindow(VWK_USER, id, camera);
        break;
    default:
        return;
    }
    // A visible panel is closed, even when the item belongs to another cell, so it takes a second
    // call to open it for that one.
    if (IsChannelControlOpen() && m_pDialogs[VWL_DIALOG_CHANNEL_CONTROL]->IsWindowVisible()) {
        CloseChannelControlDialog();
        return;
    }
    // Without this test a null cell would make ShowChannelControlDialog fall back to the focused
    // selection and open the panel for unrelated content.
    if (cell != nullptr) {
        ShowChannelControlDialog(cell);
    }
}

// ---- the layout settings ---------------------------------------------------------------

bool CNUVROVWL::CreateLayoutSettingDialog() {
    ZR_ASSERT_UI_THREAD();
    const bool wasOpen = IsLayoutSettingOpen();
    if (!CreateCellDialog(VWL_DIALOG_LAYOUT_SETTING)) {
        return false;
    }
    // Only a newly created dialog is centred; one that was already open stays where the user put
    // it.
    if (!wasOpen) {
        CenterInVideoArea(m_pDialogs[VWL_DIALOG_LAYOUT_SETTING].get());
    }
    return true;
}

void CNUVROVWL::CloseLayoutSettingDialog() {
    ZR_ASSERT_UI_THREAD();
    // Read before closing, so the hotkey slot is touched only when a dialog really went away and
    // not on a needless close.
    const bool wasOpen = IsLayoutSettingOpen();
    CloseCellDialog(VWL_DIALOG_LAYOUT_SETTING);
    if (wasOpen && g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->ActivateSlot(kLayoutHotkeySlot, 0);
    }
}

void CNUVROVWL::ShowRemoteSettingDialog(int, DWORD, DWORD) {
    ZR_ASSERT_UI_THREAD();
    // The remote-settings host belongs to the main window, which overrides this.
}

void CNUVROVWL::ShowMeetingChannelManager(DWORD) {
    ZR_ASSERT_UI_THREAD();
    // The meeting channel manager belongs to the main window, which overrides this.
}

// ---- the selection report --------------------------------------------------------------

void CNUVROVWL::OnWindowSelected(VideoLayoutWindow* cell, int kind, DWORD firstId, DWORD secondId) {
    ZR_ASSERT_UI_THREAD();
    // The dialogs that work on a cell follow the selection.
    if (IsPTZBarOpen()) {
        SetDialogCell(VWL_DIALOG_PTZ_BAR, cell);
    }
    // With the panel open, this method hands the new cell to the panel alone; the move-to dialog
    // gets it directly only when the panel is closed.
    if (IsChannelControlOpen()) {
        SetDialogCell(VWL_DIALOG_CHANNEL_CONTROL, cell);
    } else if (IsMoveToOpen()) {
        SetDialogCell(VWL_DIALOG_MOVE_TO, cell);
    }
    // The dialogs are updated before this point, so they follow the selection even without a
    // navigation pane.
    CDialogMainTree* pane = GetNavigationPane();
    if (pane == nullptr) {
        return;
    }
    // Then the content's item in the navigation pane.
    constexpr int kUserTab = 0;
    constexpr int kDeviceTab = 1;
    constexpr int kMeetingTab = 3;
    switch (kind) {
    case VWK_DEVICE:
        pane->SelectTab(kDeviceTab);
        pane->m_NodeTree.SelectChannelItem(firstId);
        break;
    case VWK_RELAY_STATION:
        pane->SelectTab(kDeviceTab);
        pane->m_NodeTree.SelectDeviceItem(firstId);
        break;
    case VWK_MEETING:
        pane->SelectTab(kMeetingTab);
        // The tab is switched even when the tree is not there; only the item selection is left
        // out.
        if (CMeetingUserTreeCtrl* tree = pane->GetMeetingTree()) {
            tree->SelectMeetingChannelItem(secondId);
        }
        break;
    case VWK_GATEWAY:
        // The tree lists endpoints (by their id), not their channels.
        pane->SelectTab(kMeetingTab);
        if (CMeetingUserTreeCtrl* tree = pane->GetMeetingTree()) {
            tree->SelectGatewayItem(firstId);
        }
        break;
    case VWK_LOCAL:
    case VWK_USER:
    case VWK_WHITEBOARD:
        // The same content is found in different places. In a meeting, local camera 1, stored as
        // (0, 1), selects camera 1 of the own member. Outside one, its first id 0 is replaced by
        // the own terminal id and the camera plays no part.
        if (InMeetingRoom()) {
            pane->SelectTab(kMeetingTab);
            CMeetingUserTreeCtrl* tree = pane->GetMeetingTree();
            // The whiteboard belongs to no member, so it brings up the meeting tab without
            // selecting an item.
            if (tree != nullptr && kind != VWK_WHITEBOARD) {
                tree->SelectMemberCamera(kind == VWK_LOCAL ? GetOwnMemberId() : firstId, secondId);
            }
        } else {
            pane->SelectTab(kUserTab);
            pane->m_UserTree.SelectUserItem(firstId != 0 ? firstId : GetOwnTerminalID());
        }
        break;
    default:
        return;
    }
    // Reached only by the kinds handled above; for others the pane is left as it was.
    pane->RedrawTabs();
}
