/*
 * Runs a panel of buttons that open and close the local cameras, clear a screen, close all video,
 * record and show the PTZ bar, with the work itself done by the host. Clicks arrive through
 * OnCommand and keyboard items through PressControl; both end in Press, which drops disabled
 * buttons and picks the handler by control id. kItems maps an item index to a control id and
 * GetButton maps that id to its button, so the two must be changed together. A timer keeps the
 * camera checks in step with the host.
 */
#include "ui/dialogs/CDialogVideoManager.h"

#include "app/NuvroMessages.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/window/DialogTemplate.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/dialogs/IVideoManagerHost.h"
#include "ui/dialogs/MeetingDialogLook.h"

namespace {

constexpr int kMeetingInRoom = 2;
constexpr int kRoleController = 3;
constexpr int kRoleHost = 4;

// The keyboard items in order: cameras 0..7, screens 0..3, preview, close all, record, PTZ.
constexpr UINT kItems[VIDEO_MANAGER_BUTTONS] = {
    1056, 1057, 1058, 1059, 1060, 1061, 1062, 1063,
    IDC_VIDEO_MANAGER_SCREEN0, IDC_VIDEO_MANAGER_SCREEN1, IDC_VIDEO_MANAGER_SCREEN2, IDC_VIDEO_MANAGER_SCREEN3,
    IDC_VIDEO_MANAGER_PREVIEW, IDC_VIDEO_MANAGER_CLOSE_ALL, IDC_VIDEO_MANAGER_RECORD, IDC_VIDEO_MANAGER_PTZ};

// Three rows under the title: the own cameras, the screens to clear, the three actions.
void VideoManagerTemplate(DialogTemplate& t) {
    t.width = 420;
    t.height = 196;
    t.style = WS_POPUP;
    static const char* const kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    t.Control(0xFFFF, CONTROL_STATIC, "本地视频管理:", RECT{12, 48, 132, 72});
    for (int i = 0; i < VIDEO_MANAGER_CAMERAS; ++i) {
        // Buttons are 30 wide with a gap of 4: camera 7 starts at 134 + 7 * 34 = 372 and ends at
        // 402, inside the width of 420.
        const int x = 134 + i * 34;
        t.Control(IDC_VIDEO_MANAGER_CAMERA0 + i, CONTROL_CHECK, kDigits[i], RECT{x, 46, x + 30, 74}, BS_PUSHLIKE);
    }
    t.Control(0xFFFF, CONTROL_STATIC, "关闭屏幕上所有视频:", RECT{12, 92, 132, 116});
    for (int s = 0; s < 4; ++s) {
        const int x = 134 + s * 34;
        t.Control(kItems[8 + s], CONTROL_CHECK, kDigits[s], RECT{x, 90, x + 30, 118}, BS_PUSHLIKE);
    }
    t.Control(IDC_VIDEO_MANAGER_PREVIEW, CONTROL_CHECK, "预览屏", RECT{274, 90, 360, 118}, BS_PUSHLIKE)
        .Control(IDC_VIDEO_MANAGER_CLOSE_ALL, CONTROL_BUTTON, "关闭所有视频", RECT{12, 138, 140, 174})
        .Control(IDC_VIDEO_MANAGER_RECORD, CONTROL_CHECK, "所有视频录像", RECT{146, 138, 274, 174}, BS_PUSHLIKE)
        .Control(IDC_VIDEO_MANAGER_PTZ, CONTROL_CHECK, "PTZ控制窗口", RECT{280, 138, 408, 174}, BS_PUSHLIKE);
}
const DialogTemplateRegistrar kVideoManagerTemplate(IDD_VIDEO_MANAGER, VideoManagerTemplate);

// Gives the screen's index 0..3, or -1 when the id is no screen button.
int ScreenOf(UINT id) {
    for (int s = 0; s < 4; ++s) {
        if (kItems[8 + s] == id) {
            return s;
        }
    }
    return -1;
}

}  // namespace

CDialogVideoManager::CDialogVideoManager(IVideoManagerHost* host, CWnd* mainWnd)
    : CQZDialog(IDD_VIDEO_MANAGER, mainWnd), m_pHost(host) {
    ApplyMeetingDialogLook(*this, mainWnd, "main_bottom_btn_video_manager");
}

// An index out of range gives 0, which PressControl takes as no control.
UINT CDialogVideoManager::ItemControl(int index) {
    return index >= 0 && index < VIDEO_MANAGER_BUTTONS ? kItems[index] : 0;
}

CZRButton2* CDialogVideoManager::GetButton(UINT id) {
    // Camera ids are treated as one consecutive block, so the eight camera entries in kItems must
    // be that same block in order.
    if (id >= IDC_VIDEO_MANAGER_CAMERA0 && id < IDC_VIDEO_MANAGER_CAMERA0 + VIDEO_MANAGER_CAMERAS) {
        return &m_btnCamera[id - IDC_VIDEO_MANAGER_CAMERA0];
    }
    if (const int s = ScreenOf(id); s >= 0) {
        return &m_btnScreen[s];
    }
    switch (id) {
    case IDC_VIDEO_MANAGER_PREVIEW:
        return &m_btnPreview;
    case IDC_VIDEO_MANAGER_CLOSE_ALL:
        return &m_btnCloseAll;
    case IDC_VIDEO_MANAGER_RECORD:
        return &m_btnRecord;
    case IDC_VIDEO_MANAGER_PTZ:
        return &m_btnPTZ;
    default:
        return nullptr;
    }
}

BOOL CDialogVideoManager::OnInitDialog() {
    CQZDialog::OnInitDialog();
    for (UINT id : kItems) {
        // The result of GetButton is used unchecked here and in the loops below, so each id in
        // kItems needs a button there.
        SubclassDlgItem(id, GetButton(id));
    }
    const int granted = m_pHost->GetVideoChannelNumber();
    // With 3 channels granted, cameras 0..2 are enabled and show whether they are open; 3..7 are
    // disabled and unchecked.
    for (int i = 0; i < VIDEO_MANAGER_CAMERAS; ++i) {
        m_btnCamera[i].SetEnableState(i < granted ? 1 : 0);
        m_btnCamera[i].SetCheckState(i < granted && m_pHost->IsLocalChannelOpen(static_cast<DWORD>(i)) ? 1 : 0);
    }
    // Comes after the camera loop so that it overrides it: in a meeting room, any role but these
    // two gets every item disabled, though the check marks still show the current state.
    if (m_pHost->GetMeetingState() == kMeetingInRoom) {
        const int role = m_pHost->GetOwnMeetingUserType();
        if (role != kRoleController && role != kRoleHost) {
            for (UINT id : kItems) {
                GetButton(id)->SetEnableState(0);
            }
        }
    }
    m_btnPTZ.SetCheckState(m_pHost->IsPTZBarOpen() ? 1 : 0);
    m_btnRecord.SetCheckState(m_pHost->IsRecording() ? 1 : 0);
    for (UINT id : kItems) {
        GetButton(id)->ApplyState();
    }
    m_btnPreview.ShowWindow(SW_HIDE);

    ModifyStyle(0, WS_CLIPCHILDREN);
    SetTimer(VIDEO_MANAGER_TIMER, m_Timing.refreshMs);
    for (int i = 0; i < VIDEO_MANAGER_BUTTONS; ++i) {
        // Same order as kItems, so the index handed to PressControl leads back to this button
        // through ItemControl.
        m_pControls[i] = GetButton(kItems[i]);
    }
    SetItemCount(VIDEO_MANAGER_BUTTONS);
    SetItemIndex(0);
    if (CHotkeyManager* manager = Manager();
        manager != nullptr && manager->RegisterWindow(HOTKEY_SLOT_VIDEO_MANAGER, this)) {
        manager->ActivateSlot(HOTKEY_SLOT_VIDEO_MANAGER, 0);
    }
    return FALSE;
}

BOOL CDialogVideoManager::DestroyWindow() {
    // The timer is stopped while the window it belongs to still exists.
    KillTimer(VIDEO_MANAGER_TIMER);
    return CQZDialog::DestroyWindow();
}

void CDialogVideoManager::ActivatePane() {
    if (CHotkeyManager* manager = Manager()) {
        manager->ActivateWindow(this);
    }
}

BOOL CDialogVideoManager::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    // GetButton also serves as the test for the panel's own ids; anything else goes to the base
    // class.
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && GetButton(id) != nullptr) {
        Press(id);
        return TRUE;
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogVideoManager::PressControl(int index) {
    if (const UINT id = ItemControl(index); id != 0) {
        Press(id);
    }
}

void CDialogVideoManager::Press(UINT id) {
    CZRButton2* button = GetButton(id);
    // PressControl passes an index on without looking at the button, so this check is what applies
    // the channel and role limits to the keyboard as well.
    if (button == nullptr || !button->IsWindowEnabled()) {
        return;
    }
    if (id >= IDC_VIDEO_MANAGER_CAMERA0 && id < IDC_VIDEO_MANAGER_CAMERA0 + VIDEO_MANAGER_CAMERAS) {
        OnCamera(static_cast<int>(id - IDC_VIDEO_MANAGER_CAMERA0));
    } else if (const int s = ScreenOf(id); s >= 0) {
        OnClearScreen(s);
    } else if (id == IDC_VIDEO_MANAGER_CLOSE_ALL) {
        OnCloseAll();
    } else if (id == IDC_VIDEO_MANAGER_RECORD) {
        OnRecord();
    } else if (id == IDC_VIDEO_MANAGER_PTZ) {
        OnPTZ();
    }
}

void CDialogVideoManager::OnCamera(int camera) {
    const DWORD c = static_cast<DWORD>(camera);
    // The host's state decides, not the check mark, which may lag until the next timer tick. A
    // failed open leaves the button unchecked.
    if (m_pHost->IsLocalChannelOpen(c)) {
        m_pHost->CloseLocalChannel(c, true);
        m_btnCamera[camera].SetCheck(0);
    } else {
        const bool opened = m_pHost->OpenLocalChannel(c, -1, -1, 1, 1);
        m_btnCamera[camera].SetCheck(opened ? 1 : 0);
    }
}

// Blocks in a nested message loop until the box ends; any result but IDOK counts as no. The panel
// can be destroyed in that time, so callers must check for it before they touch a member again.
bool CDialogVideoManager::Confirm(const char* textAnsi) {
    CDialogMessage box(this);
    box.m_nKind = POPUP_CONFIRM;
    box.m_strTitle = GetLanguageString("NUVRO", "main_bottom_btn_video_manager");
    box.m_strText = textAnsi;
    box.m_nCountdown = static_cast<int>(m_Timing.confirmSeconds);
    box.m_timing.countdownTickMs = m_Timing.confirmTickMs;
    box.m_textColor = RGB(255, 0, 0);
    return box.DoModal() == IDOK;
}

void CDialogVideoManager::OnClearScreen(int screen) {
    // The button stays checked only while the question is open and is cleared after either answer.
    m_btnScreen[screen].SetCheck(1);
    // Handle and host are copied to locals because this may be gone after the box. The later test
    // only compares the pointer and does not read through it.
    const HWND self = GetSafeHwnd();
    IVideoManagerHost* host = m_pHost;
    const bool ok = Confirm(
        FormatLanguageString("NUVRO", "are_you_close_screen_all_video", "d", screen + 1).c_str());
    // The box ran a nested loop: the panel may have been closed meanwhile.
    if (self == 0 || CWnd::FromHandle(self) != this) {
        return;
    }
    if (ok) {
        host->ClearScreen(screen, false);
    }
    m_btnScreen[screen].SetCheck(0);
}

void CDialogVideoManager::OnCloseAll() {
    const HWND self = GetSafeHwnd();
    IVideoManagerHost* host = m_pHost;
    const bool ok = Confirm(GetLanguageString("NUVRO", "are_you_close_all_video"));
    // Same test as in OnClearScreen: ActivatePane below needs a living panel.
    if (self == 0 || CWnd::FromHandle(self) != this) {
        return;
    }
    if (ok) {
        host->CloseAllVideoWindows(true);
    }
    ActivatePane();
}

void CDialogVideoManager::OnRecord() {
    if (m_pHost->IsRecording()) {
        m_pHost->StopRecord();
    } else {
        m_pHost->StartRecord();
    }
    // Asks the host again instead of assuming success, so a recording that did not start leaves
    // the button unchecked.
    m_btnRecord.SetCheck(m_pHost->IsRecording() ? 1 : 0);
}

void CDialogVideoManager::OnPTZ() {
    if (m_pHost->IsPTZBarOpen()) {
        m_btnPTZ.SetCheck(0);
        m_pHost->ShowPTZBar(false);
    } else {
        m_btnPTZ.SetCheck(1);
        m_pHost->ShowPTZBar(true);
    }
    ActivatePane();
}

void CDialogVideoManager::OnTimer(UINT_PTR id) {
    CQZDialog::OnTimer(id);
    if (id != VIDEO_MANAGER_TIMER) {
        return;
    }
    const int granted = m_pHost->GetVideoChannelNumber();
    // Bounded by both numbers: a grant of 12 still stops after the 8 buttons. Cameras beyond the
    // grant keep the state OnInitDialog gave them.
    for (int i = 0; i < granted && i < VIDEO_MANAGER_CAMERAS; ++i) {
        const int open = m_pHost->IsLocalChannelOpen(static_cast<DWORD>(i)) ? 1 : 0;
        // Sets the check only on a difference, so an unchanged button is left alone on each tick.
        if (m_btnCamera[i].GetCheck() != open) {
            m_btnCamera[i].SetCheck(open);
        }
    }
}

void CDialogVideoManager::OnCloseButton() { OnCancel(); }

// Does not destroy the window itself; it reports the close with this dialog's code. The close
// button takes the same path.
void CDialogVideoManager::OnCancel() { PostMeetingDialogClosed(*this, DLGCODE_VIDEO_MANAGER); }
