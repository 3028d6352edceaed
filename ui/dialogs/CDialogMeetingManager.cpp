/*
 * Offers the meeting's controls on one small panel and passes each press to the CNUVROMeeting
 * object, which holds the real state. OnInitDialog binds the member buttons to the template's
 * controls, then sets them from the user's role and the meeting's current state. Mouse clicks
 * arrive through OnCommand and keyboard presses through PressControl, and both end in the same
 * handlers. Vote and register open another dialog and ask for this one to close, while full
 * screen, recording and rotation leave it open.
 */
#include "ui/dialogs/CDialogMeetingManager.h"

#include "app/NuvroMessages.h"
#include "app/layers/CNUVROMeeting.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "platform/window/DialogTemplate.h"
#include "ui/dialogs/MeetingDialogLook.h"
#include "ui/dialogs/MeetingDialogRules.h"

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 1000;

// Two columns of buttons under the title; the three synchronisation buttons stay hidden.
void MeetingManagerTemplate(DialogTemplate& t) {
    t.width = 260;
    t.height = 170;
    t.style = WS_POPUP;
    // Two pairs share a rectangle: rotation with AV sync at the bottom left, the whiteboard with
    // layout sync at the bottom right. At most one of each pair may be visible; OnInitDialog shows
    // rotation and hides the other three.
    t.Control(IDC_MEETING_MANAGER_VOTE, CONTROL_BUTTON, "投票表决", RECT{16, 48, 124, 78})
        .Control(IDC_MEETING_MANAGER_REGISTER, CONTROL_BUTTON, "会议签到", RECT{136, 48, 244, 78})
        .Control(IDC_MEETING_MANAGER_FULL_SCREEN, CONTROL_CHECK, "全屏显示", RECT{16, 88, 124, 118})
        .Control(IDC_MEETING_MANAGER_RECORD, CONTROL_CHECK, "会议录像", RECT{136, 88, 244, 118})
        .Control(IDC_MEETING_MANAGER_ROTATION, CONTROL_CHECK, "会议轮循", RECT{16, 128, 124, 158})
        .Control(IDC_MEETING_MANAGER_BOARD, CONTROL_BUTTON, "电子白板", RECT{136, 128, 244, 158})
        .Control(IDC_MEETING_MANAGER_AV_SYNC, CONTROL_CHECK, "视音频广播同步", RECT{16, 128, 124, 158})
        .Control(IDC_MEETING_MANAGER_LAYOUT_SYNC, CONTROL_CHECK, "会议画面分割同步", RECT{136, 128, 244, 158});
}
const DialogTemplateRegistrar kMeetingManagerTemplate(IDD_MEETING_MANAGER_FORM, MeetingManagerTemplate);

// The items the keyboard can reach, in m_pControls order. Recording and rotation have no index, so
// PressControl cannot trigger them; a new item needs a slot in OnInitDialog and a case there.
enum { kItemVote = 0, kItemRegister = 1, kItemFullScreen = 2, kItemCount = 3 };

}  // namespace

// The meeting pointer is used without a null check from OnInitDialog on, so it must be valid and
// outlive the dialog.
CDialogMeetingManager::CDialogMeetingManager(CNUVROMeeting* meeting, CWnd* parent)
    : CQZDialog(IDD_MEETING_MANAGER, parent), m_pMeeting(meeting) {
    ApplyMeetingDialogLook(*this, parent, "main_bottom_btn_meeting_manager");
}

// Gives null for an unknown id, but OnInitDialog uses the result unchecked, so every id it loops
// over needs a case here.
CZRButton2* CDialogMeetingManager::GetButton(UINT id) {
    switch (id) {
    case IDC_MEETING_MANAGER_RECORD:
        return &m_btnRecord;
    case IDC_MEETING_MANAGER_FULL_SCREEN:
        return &m_btnFullScreen;
    case IDC_MEETING_MANAGER_BOARD:
        return &m_btnBoard;
    case IDC_MEETING_MANAGER_REGISTER:
        return &m_btnRegister;
    case IDC_MEETING_MANAGER_VOTE:
        return &m_btnVote;
    case IDC_MEETING_MANAGER_LAYOUT_SYNC:
        return &m_btnLayoutSync;
    case IDC_MEETING_MANAGER_AV_SYNC:
        return &m_btnAVSync;
    case IDC_MEETING_MANAGER_ROTATION:
        return &m_btnRotation;
    default:
        return nullptr;
    }
}

BOOL CDialogMeetingManager::OnInitDialog() {
    CQZDialog::OnInitDialog();
    static constexpr UINT kIds[] = {1084, 1083, 1080, 1082, 1081, 1079, 1078, 1085};
    // Binding comes first, because the show and hide calls further down need each member to have
    // its window.
    for (UINT id : kIds) {
        SubclassDlgItem(id, GetButton(id));
    }
    // A user whose role may not lead gets these six buttons disabled. Recording and rotation are
    // left out of the loop, so the role does not disable them.
    const bool lead = MeetingRoleMayLead(m_pMeeting->GetMeetingUserType(0));
    for (UINT id : {IDC_MEETING_MANAGER_VOTE, IDC_MEETING_MANAGER_REGISTER, IDC_MEETING_MANAGER_FULL_SCREEN,
                    IDC_MEETING_MANAGER_BOARD, IDC_MEETING_MANAGER_AV_SYNC, IDC_MEETING_MANAGER_LAYOUT_SYNC}) {
        GetButton(id)->SetEnableState(lead ? 1 : 0);
    }
    // The state block can be null; full screen then starts unchecked.
    const tag_MEETING_STATE* state = m_pMeeting->GetMeetingStateBlock();
    m_btnFullScreen.SetCheckState(state != nullptr && state->FullScreen != 0 ? 1 : 0);
    m_btnRecord.SetCheckState(m_pMeeting->IsRecording() ? 1 : 0);
    m_btnRotation.SetCheckState(m_pMeeting->IsMemberVideoRotationOn() ? 1 : 0);
    // Runs after the enable and check states are set, so each button takes on its final state in
    // one go.
    for (UINT id : kIds) {
        GetButton(id)->ApplyState();
    }
    m_btnBoard.ShowWindow(SW_HIDE);
    m_btnAVSync.ShowWindow(SW_HIDE);
    m_btnLayoutSync.ShowWindow(SW_HIDE);
    m_btnRotation.ShowWindow(SW_SHOW);

    m_pControls[kItemVote] = &m_btnVote;
    m_pControls[kItemRegister] = &m_btnRegister;
    m_pControls[kItemFullScreen] = &m_btnFullScreen;
    SetItemCount(kItemCount);
    SetItemIndex(kItemVote);
    SetTimer(kTimer, kTimerMs);
    if (CHotkeyManager* manager = Manager(); manager != nullptr && manager->RegisterWindow(HOTKEY_SLOT_ANY, this)) {
        manager->ActivateWindow(this);
    }
    return FALSE;
}

// The timer belongs to the window handle, so it is stopped while that still exists.
BOOL CDialogMeetingManager::DestroyWindow() {
    KillTimer(kTimer);
    return CQZDialog::DestroyWindow();
}

// Only clicks are handled here; other notifications, and ids without a case, go to the base class.
BOOL CDialogMeetingManager::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    if (HIWORD(static_cast<DWORD>(wParam)) != BN_CLICKED) {
        return CQZDialog::OnCommand(wParam, lParam);
    }
    switch (id) {
    case IDC_MEETING_MANAGER_VOTE:
        OnVote();
        return TRUE;
    case IDC_MEETING_MANAGER_REGISTER:
        OnRegister();
        return TRUE;
    case IDC_MEETING_MANAGER_FULL_SCREEN:
        OnFullScreen();
        return TRUE;
    case IDC_MEETING_MANAGER_RECORD:
        OnRecord();
        return TRUE;
    case IDC_MEETING_MANAGER_ROTATION:
        OnRotation();
        return TRUE;
    default:
        return CQZDialog::OnCommand(wParam, lParam);
    }
}

void CDialogMeetingManager::PressControl(int index) {
    switch (index) {
    case kItemVote:
        OnVote();
        break;
    case kItemRegister:
        OnRegister();
        break;
    case kItemFullScreen:
        // Enter turns the check over as a click does.
        m_btnFullScreen.SetCheck(m_btnFullScreen.GetCheck() != 0 ? 0 : 1);
        OnFullScreen();
        break;
    default:
        break;
    }
}

// PressControl calls this directly, without the system's filtering of clicks on disabled buttons,
// so the enabled state is tested here. OnRegister does the same.
void CDialogMeetingManager::OnVote() {
    if (!m_btnVote.IsWindowEnabled()) {
        return;
    }
    m_pMeeting->ShowVoteSendDialog();
    m_btnVote.SetCheck(0);
    RequestClose();
}

void CDialogMeetingManager::OnRegister() {
    if (!m_btnRegister.IsWindowEnabled()) {
        return;
    }
    m_pMeeting->ShowRegisterManagerDialog();
    m_btnRegister.SetCheck(0);
    RequestClose();
}

// The check has already been turned over when this runs, so it holds the wanted state: checked
// asks for 1, unchecked for 0.
void CDialogMeetingManager::OnFullScreen() {
    if (!m_btnFullScreen.IsWindowEnabled()) {
        return;
    }
    m_pMeeting->SetFullScreen(m_btnFullScreen.GetCheck() != 0 ? 1 : 0);
}

// The meeting's own state decides the direction, not the button's check. It is read again
// afterwards, so if a start does not take effect, IsRecording stays false and the button goes back
// to unchecked.
void CDialogMeetingManager::OnRecord() {
    if (m_pMeeting->IsRecording()) {
        m_pMeeting->StopRecord();
    } else {
        m_pMeeting->StartRecord();
    }
    m_btnRecord.SetCheck(m_pMeeting->IsRecording() ? 1 : 0);
}

void CDialogMeetingManager::OnRotation() {
    if (m_pMeeting->IsMemberVideoRotationOn()) {
        m_pMeeting->StopMemberVideoRotation();
    } else {
        // The interval is read at each start, with 10 as the default, so an edited setting applies
        // from the next start and not to a rotation already running.
        m_pMeeting->StartMemberVideoRotation(
            MemberRotationIntervalMs(ReadIniInt2("Meeting", "LoopTimeSec", 10, "data\\nuvro.ini")));
    }
    m_btnRotation.SetCheck(m_pMeeting->IsMemberVideoRotationOn() ? 1 : 0);
}

void CDialogMeetingManager::OnCloseButton() { RequestClose(); }

void CDialogMeetingManager::OnCancel() { RequestClose(); }

// The close button, cancel, vote and register all end here. The base OnCancel is not called, so
// the dialog only reports that it wants to close.
void CDialogMeetingManager::RequestClose() {
    PostMeetingDialogClosed(*this, DLGCODE_MEETING_MANAGER);
}
