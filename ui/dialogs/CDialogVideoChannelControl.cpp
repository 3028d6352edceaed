/*
 * Runs the panel of switches for one video cell and keeps it in step with the cell, the meeting
 * and the PTZ bar. SetVideoWindow picks the cell; from then on a one-second timer gathers the
 * current state, lets UpdateChannelControls derive which buttons are enabled and checked, and
 * applies the result. Clicks and keyboard presses meet in OnButton, which either posts a window
 * command to the cell or calls the cell, the session or the host. The cell and the move-to dialog
 * are looked up through window references at each use, so that one that has gone is treated as
 * none.
 */
#include "ui/dialogs/CDialogVideoChannelControl.h"

#include <cstdio>
#include <iterator>

#include "app/NuvroMessages.h"
#include "app/wall/IVideoWallHost.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "cms/CCMSSessionMgr.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/CDialogVideoMoveTo.h"
#include "ui/dialogs/CellDialogTitle.h"

namespace {

// The panel polls: changes to the cell or the meeting made elsewhere show up at the next tick, at
// most about a second later.
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 1000;
// The kind alone does not identify a shared screen, since the silence and settings buttons also
// require it. The screen cases test for the camera CHANNEL_CONTROL_SCREEN_CAMERA as well.
constexpr int kSharedScreenKind = 3;
constexpr int kDefaultFpsItem = 24;  // 25 fps
constexpr int kDefaultKbpsItem = 1;

// The control of each button role (CHANNEL_CONTROL_BUTTON order).
constexpr UINT kRoleIds[CCB_COUNT] = {
    IDC_CC_MUTE,   IDC_CC_TITLE,   IDC_CC_FULL_SCREEN, IDC_CC_CLOSE,          IDC_CC_NETWORK_INFO,
    IDC_CC_ADJUST, IDC_CC_INPUT,   IDC_CC_FLIP,        IDC_CC_PTZ,            IDC_CC_MOVE_TO,
    IDC_CC_SILENCE, IDC_CC_VIDEO_SETTINGS, IDC_CC_AUDIO_SETTINGS, IDC_CC_REMOTE_CONTROL, IDC_CC_COLOUR,
};
// The keyboard's navigation order: the first eight roles, the buffer combo, then these.
constexpr int kNavigationCount = 14;
// Eight roles, the combo at index 8 and the five roles of kAfterBuffer make up the 14 positions.
// OnInitDialog and PressControl both rely on this layout, so a change to it has to reach both.
constexpr int kBufferPosition = 8;
constexpr int kAfterBuffer[] = {CCB_PTZ, CCB_MOVE_TO, CCB_SILENCE, CCB_VIDEO_SETTINGS, CCB_AUDIO_SETTINGS};
// The window command a button posts, and whether its check goes back off afterwards.
struct WindowCommand {
    int role;
    // Sent as the lParam of WM_VIDEO_WINDOW_COMMAND.
    LPARAM command;
    // True makes a check box act like a push button. False leaves the check alone until a refresh
    // sets it from the cell's state.
    bool uncheck;
};
// OnButton searches this table first. The roles in it need a cell but no host, and they never
// reach the switch below it.
constexpr WindowCommand kWindowCommands[] = {
    {CCB_TITLE, VWC_TOGGLE_TITLE, false},   {CCB_FULL_SCREEN, VWC_TOGGLE_MAXIMIZE, false},
    {CCB_MUTE, VWC_TOGGLE_MUTE, false},     {CCB_CLOSE, VWC_CLOSE, false},
    {CCB_ADJUST, VWC_VIDEO_ADJUST, true},   {CCB_INPUT, VWC_VIDEO_INPUT, true},
    {CCB_FLIP, VWC_VIDEO_FLIP, true},       {CCB_NETWORK_INFO, VWC_STREAM_LOG, true},
};

constexpr int kButtonWidth = 74;
constexpr int kButtonHeight = 22;
constexpr int kTop = 34;

// The step is the button size plus a gap of 4, so a column is 78 wide and a row 26 high. Cell(2,
// 1) gives x = 6 + 156 = 162 and y = 34 + 26 = 60, with the right edge at 236 and the bottom at
// 82.
RECT Cell(int column, int row) {
    const int x = 6 + column * (kButtonWidth + 4);
    const int y = kTop + row * (kButtonHeight + 4);
    return RECT{x, y, x + kButtonWidth, y + kButtonHeight};
}

void ChannelControlTemplate(DialogTemplate& t) {
    // Four columns and four rows come to 320 by 144, margins included.
    t.width = 6 + 4 * (kButtonWidth + 4) + 2;
    t.height = kTop + 4 * (kButtonHeight + 4) + 6;
    t.style = WS_POPUP;
    t.Control(IDC_CC_TITLE, CONTROL_CHECK, "显示标题", Cell(0, 0))
        .Control(IDC_CC_FULL_SCREEN, CONTROL_CHECK, "全屏", Cell(1, 0))
        .Control(IDC_CC_MUTE, CONTROL_CHECK, "静音", Cell(2, 0))
        .Control(IDC_CC_CLOSE, CONTROL_BUTTON, "关闭视频", Cell(3, 0))
        .Control(IDC_CC_ADJUST, CONTROL_CHECK, "视频调整", Cell(0, 1))
        .Control(IDC_CC_INPUT, CONTROL_CHECK, "视频输入", Cell(1, 1))
        .Control(IDC_CC_FLIP, CONTROL_CHECK, "视频颠倒", Cell(2, 1))
        .Control(IDC_CC_NETWORK_INFO, CONTROL_CHECK, "网络信息", Cell(3, 1));
    RECT label = Cell(0, 2);
    t.Control(0xFFFF, CONTROL_STATIC, "缓冲时间:", label);
    RECT combo = Cell(1, 2);
    // The labels carry no values. OnInitDialog attaches the delays by position, so the order here
    // must match kChannelBufferItems.
    t.Combo(IDC_CC_BUFFER, combo, CBS_DROPDOWNLIST, {"10ms", "50ms", "100ms", "200ms", "300ms", "500ms", "1s"});
    t.Control(IDC_CC_PTZ, CONTROL_CHECK, "云台控制", Cell(2, 2))
        .Control(IDC_CC_MOVE_TO, CONTROL_CHECK, "移动到->", Cell(3, 2))
        .Control(IDC_CC_VIDEO_SETTINGS, CONTROL_BUTTON, "视频设置", Cell(0, 3))
        .Control(IDC_CC_AUDIO_SETTINGS, CONTROL_BUTTON, "音频设置", Cell(1, 3))
        .Control(IDC_CC_SILENCE, CONTROL_CHECK, "远程禁言", Cell(2, 3))
        .Control(IDC_CC_REMOTE_CONTROL, CONTROL_CHECK, "远程控制", Cell(3, 3));
    // The two screen combos share their cells with the video and audio settings buttons; only one
    // of the two sets is meant to be visible.
    RECT fps = Cell(0, 3);
    t.Combo(IDC_CC_SCREEN_FPS, fps, CBS_DROPDOWNLIST, {});
    RECT kbps = Cell(1, 3);
    t.Combo(IDC_CC_SCREEN_KBPS, kbps, CBS_DROPDOWNLIST, {});
    // Hidden in the panel and without an action.
    t.Control(1074, CONTROL_BUTTON, "录像", Cell(3, 3))
        .Control(1075, CONTROL_BUTTON, "拍照", Cell(3, 3))
        .Control(IDC_CC_COLOUR, CONTROL_BUTTON, "视频色彩", Cell(3, 3))
        .Control(1086, CONTROL_BUTTON, "满屏显示", Cell(3, 3));
}
const DialogTemplateRegistrar kChannelControlTemplate(IDD_VIDEO_CHANNEL_CONTROL, ChannelControlTemplate);

// An id without a control is skipped.
void ShowControl(CWnd* parent, UINT id, bool show) {
    if (CWnd* w = parent->GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

CDialogVideoChannelControl::CDialogVideoChannelControl(CWnd* parent, IVideoWallHost* host)
    : CQZDialog(IDD_VIDEO_CHANNEL_CONTROL, parent), m_pHost(host) {
    m_nTabCount = 0;
}

// Destroying the window here, while the object is still of this class, runs the override below, so
// the timer is stopped and the hotkey slot given up. In the base destructor that override would no
// longer be reached, and the button members would already be gone.
CDialogVideoChannelControl::~CDialogVideoChannelControl() {
    if (GetSafeHwnd() != 0) {
        DestroyWindow();
    }
}

CZRButton2* CDialogVideoChannelControl::Button(int role) {
    return role >= 0 && role < CCB_COUNT ? &m_buttons[role] : nullptr;
}

// Null when the window has gone or is not a video cell. Callers fetch it afresh and do not keep
// the pointer between messages.
VideoLayoutWindow* CDialogVideoChannelControl::GetVideoWindow() const {
    return dynamic_cast<VideoLayoutWindow*>(m_target.Get());
}

BOOL CDialogVideoChannelControl::OnInitDialog() {
    CQZDialog::OnInitDialog();
    // This comes first because the button objects must be bound to their controls before the code
    // below sets checks on them or stores them for navigation.
    for (int i = 0; i < CCB_COUNT; ++i) SubclassDlgItem(kRoleIds[i], &m_buttons[i]);
    if (auto* fps = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CC_SCREEN_FPS))) {
        // Rows 0 to 29 stand for 1 to 30 fps; OnCombo turns a row back into a rate by adding one.
        for (int i = 1; i <= 30; ++i) {
            char text[16];
            std::snprintf(text, sizeof(text), "%d(fps)", i);
            fps->AddString(text);
        }
        fps->SetCurSel(kDefaultFpsItem);
    }
    if (auto* kbps = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CC_SCREEN_KBPS))) {
        for (const char* key : {"screen_kbps_1", "screen_kbps_2", "screen_kbps_3"}) {
            kbps->AddString(GetLanguageString("NUVRO", key));
        }
        kbps->SetCurSel(kDefaultKbpsItem);
    }
    if (auto* buffer = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CC_BUFFER))) {
        for (int i = 0; i < buffer->GetCount(); ++i) buffer->SetItemData(i, static_cast<DWORD_PTR>(kChannelBufferItems[i]));
    }
    ModifyStyle(0, WS_CLIPCHILDREN);
    m_buttons[CCB_PTZ].SetCheck(m_pHost != nullptr && m_pHost->IsPTZBarOpen() ? BST_CHECKED : BST_UNCHECKED);
    for (UINT id : {UINT(IDC_CC_REMOTE_CONTROL), IDC_CC_SCREEN_FPS, IDC_CC_SCREEN_KBPS, UINT(1074), UINT(1075),
                    IDC_CC_COLOUR, UINT(1086)}) {
        ShowControl(this, id, false);
    }
    // The shared screen's controls stand in for the remote silence and settings buttons.
    auto moveOnto = [this](UINT id, UINT onto, int dy) {
        CWnd* w = GetDlgItem(id);
        CWnd* o = GetDlgItem(onto);
        if (w == nullptr || o == nullptr) return;
        RECT r;
        o->GetWindowRect(&r);
        ScreenToClient(&r);
        w->SetWindowPos(0, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    moveOnto(IDC_CC_REMOTE_CONTROL, IDC_CC_SILENCE, 0);
    moveOnto(IDC_CC_SCREEN_FPS, IDC_CC_VIDEO_SETTINGS, 3);
    moveOnto(IDC_CC_SCREEN_KBPS, IDC_CC_AUDIO_SETTINGS, 3);
    // Takes the roles 0 to 7 as they are numbered, so the first eight values of the role list are
    // also the keyboard order.
    for (int i = 0; i < kBufferPosition; ++i) m_pControls[i] = &m_buttons[i];
    m_pControls[kBufferPosition] = GetDlgItem(IDC_CC_BUFFER);
    for (int i = 0; i < static_cast<int>(std::size(kAfterBuffer)); ++i) {
        m_pControls[kBufferPosition + 1 + i] = &m_buttons[kAfterBuffer[i]];
    }
    SetItemCount(kNavigationCount);
    SetTimer(kRefreshTimer, kRefreshMs);
    // The panel takes the hotkeys as soon as it opens; SetMoveToDialog takes them back when the
    // move-to dialog closes.
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_CHANNEL_CONTROL, this);
        g_pHotkeyManager->ActivateWindow(this);
    }
    // Fills in the state at once, without waiting for the first tick.
    UpdateControls();
    return TRUE;
}

BOOL CDialogVideoChannelControl::DestroyWindow() {
    // The slot is given up only while it still belongs to this panel, so another window registered
    // there in the meantime keeps it.
    if (g_pHotkeyManager != nullptr && g_pHotkeyManager->GetSlotWindow(HOTKEY_SLOT_CHANNEL_CONTROL) == this) {
        g_pHotkeyManager->UnregisterSlot(HOTKEY_SLOT_CHANNEL_CONTROL);
    }
    if (GetSafeHwnd() != 0) KillTimer(kRefreshTimer);
    // A repeated call finds no window and returns FALSE.
    return GetSafeHwnd() != 0 ? CQZDialog::DestroyWindow() : FALSE;
}

// Collects the facts in stages: the cell, then the session, then the members. Each early return
// leaves the later fields at their defaults, so without a session the rules still see the cell's
// own state.
tag_CHANNEL_CONTROL_INPUT CDialogVideoChannelControl::GatherInput() const {
    tag_CHANNEL_CONTROL_INPUT in;
    VideoLayoutWindow* cell = GetVideoWindow();
    in.hasTarget = cell != nullptr;
    if (cell == nullptr) return in;
    in.hasContent = cell->HasContent();
    in.kind = cell->GetKind();
    in.camera = cell->GetSecondId();
    in.muted = cell->IsMuted();
    in.titleShown = cell->IsTitleShown();
    in.fullScreen = cell->IsMaximizedFlag();
    in.remoteControl = cell->IsRemoteControl();
    CWnd* moveTo = m_moveTo.Get();
    in.moveToVisible = moveTo != nullptr && moveTo->IsWindowVisible();
    CCMSSessionMgr* session = m_pHost != nullptr ? m_pHost->GetSession() : nullptr;
    if (session == nullptr) return in;
    in.inMeeting = session->IsInMeeting();
    // The wall's manager test is the controller-or-host right the meeting layer checks.
    in.manager = in.meetingRight = m_pHost->IsMeetingManagerUser();
    if (const tag_MEETING_MEMBER_INFO* member = session->FindMember(cell->GetFirstId())) {
        in.memberFound = true;
        // The camera number is checked before it is used as an index. A camera outside the
        // member's channels counts as not switched off.
        in.memberAudioOff = in.camera < MEETING_MEMBER_CHANNELS && member->Channels[in.camera].AudioOn == 0;
    }
    if (const tag_MEETING_MEMBER_INFO* own = session->FindMember(session->GetOwnMemberId())) {
        in.ownPermissions = own->Permissions;
    }
    return in;
}

// The previous view goes in and the new one replaces it, so the rules can carry a check over from
// one refresh to the next. The PTZ and remote-control checks are overwritten beforehand, because
// the bar and the cell can change without a click on this panel.
void CDialogVideoChannelControl::UpdateControls() {
    ZR_ASSERT_UI_THREAD();
    // The checks the rules keep come from the bar and the cell as they are now.
    m_view.check[CCB_PTZ] = m_pHost != nullptr && m_pHost->IsPTZBarOpen() ? 1 : 0;
    if (VideoLayoutWindow* cell = GetVideoWindow()) m_view.check[CCB_REMOTE_CONTROL] = cell->IsRemoteControl() ? 1 : 0;
    m_view = UpdateChannelControls(GatherInput(), m_view);
    // The new view is kept even when it is not to be applied; the controls and the title then stay
    // as they are.
    if (!m_view.apply) return;
    for (int i = 0; i < CCB_COUNT; ++i) {
        m_buttons[i].SetEnableState(m_view.enable[i]);
        m_buttons[i].SetCheckState(m_view.check[i]);
        // Comes last in the loop, after both the enable and the check state have been set.
        m_buttons[i].ApplyState();
    }
    if (CWnd* buffer = GetDlgItem(IDC_CC_BUFFER)) buffer->EnableWindow(m_view.bufferEnabled ? TRUE : FALSE);
    RefreshTitle();
}

void CDialogVideoChannelControl::RefreshTitle() {
    CCMSSessionMgr* session = m_pHost != nullptr ? m_pHost->GetSession() : nullptr;
    const std::string title = BuildCellDialogTitle("video_window_control", CellTitleSource(GetVideoWindow(), session));
    // The timer comes through here every second, so the comparison spares the panel a redraw when
    // the title has not changed.
    if (title != m_strTitle) {
        m_strTitle = title;
        Redraw();
    }
}

void CDialogVideoChannelControl::SetVideoWindow(VideoLayoutWindow* cell) {
    ZR_ASSERT_UI_THREAD();
    m_target = CWndRef(cell);
    // Runs for a null cell too, so that the rules see that the target is gone. After that a null
    // cell changes nothing more: the panel keeps its place and its set of visible controls.
    UpdateControls();
    if (cell == nullptr) return;
    if (VideoLayoutManager* layout = cell->GetManager()) {
        if (auto* buffer = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CC_BUFFER))) {
            // The refresh only enables or disables this combo; its row is taken from the cell's
            // delay here.
            buffer->SetCurSel(ChannelBufferItemForDelay(cell->GetReceiveDelay()));
        }
        const bool screen = cell->GetKind() == kSharedScreenKind && cell->GetSecondId() == CHANNEL_CONTROL_SCREEN_CAMERA;
        if (screen) m_buttons[CCB_REMOTE_CONTROL].SetCheck(cell->IsRemoteControl() ? BST_CHECKED : BST_UNCHECKED);
        RECT c, l, self;
        cell->GetWindowRect(&c);
        layout->GetWindowRect(&l);
        GetWindowRect(&self);
        // All three rectangles are in screen coordinates. Only the panel's size is passed on, as
        // its old position does not matter.
        const POINT p = PlaceBesideCell(c, l, self.right - self.left, self.bottom - self.top);
        SetWindowPos(0, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    // An open move-to dialog follows the panel to the new cell.
    if (auto* moveTo = dynamic_cast<CDialogVideoMoveTo*>(m_moveTo.Get())) moveTo->SetVideoWindow(cell);
    const bool screen = cell->GetKind() == kSharedScreenKind && cell->GetSecondId() == CHANNEL_CONTROL_SCREEN_CAMERA;
    // Swaps the two sets of controls that share cells in the bottom row. A cell that is neither
    // the shared screen nor has content matches neither branch, so the set shown last stays.
    if (screen) {
        for (UINT id : {UINT(IDC_CC_REMOTE_CONTROL), IDC_CC_SCREEN_FPS, IDC_CC_SCREEN_KBPS}) ShowControl(this, id, true);
        for (UINT id : {IDC_CC_SILENCE, IDC_CC_VIDEO_SETTINGS, IDC_CC_AUDIO_SETTINGS}) ShowControl(this, id, false);
    } else if (cell->HasContent()) {
        for (UINT id : {UINT(IDC_CC_REMOTE_CONTROL), IDC_CC_SCREEN_FPS, IDC_CC_SCREEN_KBPS}) ShowControl(this, id, false);
        for (UINT id : {IDC_CC_SILENCE, IDC_CC_VIDEO_SETTINGS, IDC_CC_AUDIO_SETTINGS}) ShowControl(this, id, true);
        m_buttons[CCB_PTZ].SetCheck(m_pHost != nullptr && m_pHost->IsPTZBarOpen() ? BST_CHECKED : BST_UNCHECKED);
    }
}

// A dialog with a live window is linked, told the cell and then placed. Null, or a dialog without
// a window, ends the link and returns the hotkeys to this panel.
void CDialogVideoChannelControl::SetMoveToDialog(CWnd* moveTo) {
    ZR_ASSERT_UI_THREAD();
    if (moveTo != nullptr && moveTo->GetSafeHwnd() != 0) {
        m_moveTo = CWndRef(moveTo);
        if (auto* dialog = dynamic_cast<CDialogVideoMoveTo*>(moveTo)) dialog->SetVideoWindow(GetVideoWindow());
        PlaceMoveTo();
        return;
    }
    m_moveTo = CWndRef();
    if (g_pHotkeyManager != nullptr) g_pHotkeyManager->ActivateWindow(this);
}

// Puts the move-to dialog against the panel's right edge, level with its top, and shows it without
// activating it, so the focus stays where it is. OnMove calls this too, which keeps the two
// windows together while the panel is moved.
void CDialogVideoChannelControl::PlaceMoveTo() {
    CWnd* moveTo = m_moveTo.Get();
    if (moveTo == nullptr || GetSafeHwnd() == 0) return;
    RECT self;
    GetWindowRect(&self);
    moveTo->SetWindowPos(0, self.right, self.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CDialogVideoChannelControl::OnMove(int x, int y) {
    CQZDialog::OnMove(x, y);
    PlaceMoveTo();
}

void CDialogVideoChannelControl::OnTimer(UINT_PTR id) {
    if (id == kRefreshTimer) {
        UpdateControls();
        return;
    }
    CQZDialog::OnTimer(id);
}

// Posted and not sent, so a command such as VWC_CLOSE runs only after the button's handler has
// returned. Without a cell the command is dropped.
void CDialogVideoChannelControl::PostWindowCommand(LPARAM command) {
    if (VideoLayoutWindow* cell = GetVideoWindow()) cell->PostMessage(WM_VIDEO_WINDOW_COMMAND, VWCMD_MENU, command);
}

BOOL CDialogVideoChannelControl::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    // Only a changed selection in one of these three combos is acted on; their other notifications
    // go to the base class.
    if (code == CBN_SELCHANGE && (id == IDC_CC_BUFFER || id == IDC_CC_SCREEN_FPS || id == IDC_CC_SCREEN_KBPS)) {
        OnCombo(id);
        return TRUE;
    }
    if (code == BN_CLICKED) {
        for (int role = 0; role < CCB_COUNT; ++role) {
            if (kRoleIds[role] == id) {
                OnButton(role);
                return TRUE;
            }
        }
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogVideoChannelControl::OnCombo(UINT id) {
    VideoLayoutWindow* cell = GetVideoWindow();
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id));
    if (cell == nullptr || combo == nullptr || combo->GetCurSel() < 0) return;
    const int item = combo->GetCurSel();
    if (id == IDC_CC_BUFFER) {
        // The delay comes from the row's data, whereas the frame rate below is computed from the
        // row: row 14 sends 15.
        cell->SetReceiveDelay(static_cast<int>(combo->GetItemData(item)));
    } else if (id == IDC_CC_SCREEN_FPS) {
        const DWORD fps = static_cast<DWORD>(item + 1);
        cell->SendRemoteScreenCommand(13, &fps, sizeof(fps));
    } else if (item < static_cast<int>(std::size(kScreenKbps))) {
        const DWORD kbps = kScreenKbps[item];
        cell->SendRemoteScreenCommand(14, &kbps, sizeof(kbps));
    }
}

void CDialogVideoChannelControl::OnButton(int role) {
    for (const WindowCommand& c : kWindowCommands) {
        if (c.role == role) {
            PostWindowCommand(c.command);
            if (c.uncheck) m_buttons[role].SetCheck(BST_UNCHECKED);
            return;
        }
    }
    VideoLayoutWindow* cell = GetVideoWindow();
    if (m_pHost == nullptr) return;
    // True only with a cell, which is why the cases below may use the cell after testing this
    // alone. In the same way, manager implies a session.
    const bool screen = cell != nullptr && cell->GetKind() == kSharedScreenKind &&
                        cell->GetSecondId() == CHANNEL_CONTROL_SCREEN_CAMERA;
    CCMSSessionMgr* session = m_pHost->GetSession();
    const bool manager = session != nullptr && session->IsInMeeting() && m_pHost->IsMeetingManagerUser();
    switch (role) {
    case CCB_REMOTE_CONTROL:
        if (screen) {
            cell->SetRemoteControl(!cell->IsRemoteControl());
            // The check is read back from the cell, so the button shows the state the cell really
            // took.
            m_buttons[role].SetCheck(cell->IsRemoteControl() ? BST_CHECKED : BST_UNCHECKED);
        }
        break;
    case CCB_SILENCE:
        // The camera is about to index the member's channels, so the bound is tested first.
        if (manager && cell != nullptr && cell->GetKind() == kSharedScreenKind && cell->GetSecondId() < MEETING_MEMBER_CHANNELS) {
            const tag_MEETING_MEMBER_INFO* member = session->FindMember(cell->GetFirstId());
            // The request is the opposite of the present state: audio off sends 1, audio on sends
            // 0. A member who is not found counts as on, so 0 is sent.
            const bool audioOff = member != nullptr && member->Channels[cell->GetSecondId()].AudioOn == 0;
            session->SetMemberSpeak(cell->GetFirstId(), static_cast<BYTE>(cell->GetSecondId()), audioOff ? 1 : 0);
        }
        break;
    case CCB_VIDEO_SETTINGS:
    case CCB_AUDIO_SETTINGS:
        if (manager && cell != nullptr && cell->GetKind() == kSharedScreenKind) {
            m_pHost->ShowRemoteSettingDialog(role == CCB_AUDIO_SETTINGS ? 1 : 0, cell->GetFirstId(), cell->GetSecondId());
        }
        break;
    case CCB_PTZ:
        if (!screen) {
            const bool open = !m_pHost->IsPTZBarOpen();
            m_pHost->ShowPTZBar(open);
            // The host is asked again after the call, so the check follows the bar's actual state
            // and not the one requested.
            m_buttons[role].SetCheck(m_pHost->IsPTZBarOpen() ? BST_CHECKED : BST_UNCHECKED);
        }
        break;
    case CCB_MOVE_TO:
        // Unlike the PTZ case, this one takes its direction from the button's own check, which
        // must already show the new state when OnButton runs.
        if (m_buttons[role].GetCheck() == BST_CHECKED) {
            m_pHost->ShowMoveToDialog(cell);
        } else {
            m_pHost->CloseMoveToDialog();
        }
        break;
    default:
        break;
    }
}

// The keyboard's way to a button. Index 8 is the buffer combo, which cannot be pressed; index 3 is
// role 3, and index 9 is kAfterBuffer[0], the PTZ button.
void CDialogVideoChannelControl::PressControl(int index) {
    if (index < 0 || index >= kNavigationCount || index == kBufferPosition) return;
    const int role = index < kBufferPosition ? index : kAfterBuffer[index - kBufferPosition - 1];
    // A key press does not pass through the control, so the disabled state has to be tested here.
    if (!m_buttons[role].IsWindowEnabled()) return;
    if (role == CCB_MOVE_TO) {
        // No click has flipped the check here, and OnButton reads it for this role. Without the
        // flip, a key press would repeat the last action instead of reversing it.
        m_buttons[role].SetCheck(m_buttons[role].GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    }
    OnButton(role);
}

// Enter must not close the panel, so the default handling is left out.
void CDialogVideoChannelControl::OnOK() {}

// Only notifies the parent and leaves the window standing. Posting lets this handler finish before
// the parent acts on the message.
void CDialogVideoChannelControl::OnCancel() {
    if (CWnd* main = GetParent(); main != nullptr) {
        main->PostMessage(WM_CHILD_DIALOG_NOTIFY, DLGCODE_CHANNEL_CONTROL, 0);
    }
}
