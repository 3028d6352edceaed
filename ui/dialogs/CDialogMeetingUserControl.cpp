/*
 * Controls one meeting member: camera, shared screen, removal, floor and permission bits, for a
 * remote member or the own one. SetUser picks the member; RefreshControls then sets the buttons
 * from the member's record and channel state, at once, after each click and every second by timer.
 * Clicks and keyboard presses both go through DoAction, which checks that the member is still
 * there and the button enabled before it calls the meeting layer. No method here writes to the
 * record, so a changed right shows only once the record itself has changed.
 */
#include "ui/dialogs/CDialogMeetingUserControl.h"

#include "app/layers/CNUVROMeeting.h"
#include "framework/window/core/HotkeyManager.h"
#include "media/settings/CaptureSettings.h"
#include "platform/window/DialogTemplate.h"
#include "ui/dialogs/MeetingDialogLook.h"
#include "ui/dialogs/MeetingDialogRules.h"

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 1000;
// The camera number of the screen channel, for the own member and for others alike; the video
// button uses camera 0.
constexpr DWORD kScreenCamera = 7;
constexpr int kScreenCaptureType = 6;

// The permission kinds and their bits in the record's permission byte.
struct Right {
    UINT id;
    // What SetMemberPermission is given to name the right.
    BYTE kind;
    // Where the same right is read in the record's Permissions.
    BYTE bit;
};
// Kind and bit do not follow from each other: mute is kind 3 but bit 0x20. Permissions of 0x21
// check the PTZ and mute boxes and clear the other three.
constexpr Right kRights[] = {
    {IDC_USER_CONTROL_PTZ, 0, 0x01},     {IDC_USER_CONTROL_MUTE, 3, 0x20},   {IDC_USER_CONTROL_DESKTOP, 4, 0x40},
    {IDC_USER_CONTROL_SNAPSHOT, 2, 0x08}, {IDC_USER_CONTROL_RECORD, 1, 0x10},
};

// Each id here needs a case in GetButton, because RefreshControls calls ApplyState on the result
// without a null check.
constexpr UINT kButtonIds[] = {1102, 100, 106, 1036, 1101, 1092, 1096, 1093, 1094};
// The keyboard items, in order.
constexpr UINT kItems[] = {IDC_USER_CONTROL_VIDEO, IDC_USER_CONTROL_SCREEN, IDC_USER_CONTROL_REMOVE,
                           IDC_USER_CONTROL_FLOOR, IDC_USER_CONTROL_PTZ,    IDC_USER_CONTROL_MUTE,
                           IDC_USER_CONTROL_DESKTOP};
// Seven items: snapshot and record are left out because OnInitDialog hides their boxes, and the
// keyboard must not land on a hidden control.
constexpr int kItemCount = sizeof(kItems) / sizeof(kItems[0]);

// The functions in one row, the rights in two rows under them.
void UserControlTemplate(DialogTemplate& t) {
    t.width = 360;
    t.height = 200;
    t.style = WS_POPUP;
    t.Control(0xFFFF, CONTROL_STATIC, "会议功能:", RECT{12, 44, 348, 62})
        .Control(IDC_USER_CONTROL_VIDEO, CONTROL_BUTTON, "打开视频", RECT{12, 66, 116, 94})
        .Control(IDC_USER_CONTROL_SCREEN, CONTROL_BUTTON, "启动桌面", RECT{128, 66, 232, 94})
        .Control(IDC_USER_CONTROL_REMOVE, CONTROL_BUTTON, "请出会议", RECT{244, 66, 348, 94})
        .Control(0xFFFF, CONTROL_STATIC, "会议权限:", RECT{12, 104, 348, 122})
        .Control(IDC_USER_CONTROL_FLOOR, CONTROL_CHECK, "允许发言", RECT{12, 126, 116, 146})
        .Control(IDC_USER_CONTROL_PTZ, CONTROL_CHECK, "允许控制云台", RECT{128, 126, 232, 146})
        .Control(IDC_USER_CONTROL_MUTE, CONTROL_CHECK, "远程静音", RECT{244, 126, 348, 146})
        .Control(IDC_USER_CONTROL_DESKTOP, CONTROL_CHECK, "允许桌面控制", RECT{12, 152, 116, 172})
        .Control(IDC_USER_CONTROL_SNAPSHOT, CONTROL_CHECK, "允许拍照", RECT{128, 152, 232, 172})
        .Control(IDC_USER_CONTROL_RECORD, CONTROL_CHECK, "允许录像", RECT{244, 152, 348, 172});
}
const DialogTemplateRegistrar kUserControlTemplate(IDD_MEETING_USER_CONTROL, UserControlTemplate);

}  // namespace

CDialogMeetingUserControl::CDialogMeetingUserControl(CNUVROMeeting* meeting, CWnd* parent)
    : CQZDialog(IDD_MEETING_USER_CONTROL, parent), m_pMeeting(meeting) {
    ApplyMeetingDialogLook(*this, parent, "main_bottom_btn_meeting_manager");
}

// Serves as the filter for ids too: OnCommand passes an id that yields null to the base class, and
// DoAction ignores it.
CZRButton2* CDialogMeetingUserControl::GetButton(UINT id) {
    switch (id) {
    case IDC_USER_CONTROL_DESKTOP:
        return &m_btnDesktop;
    case IDC_USER_CONTROL_SCREEN:
        return &m_btnScreen;
    case IDC_USER_CONTROL_REMOVE:
        return &m_btnRemove;
    case IDC_USER_CONTROL_VIDEO:
        return &m_btnVideo;
    case IDC_USER_CONTROL_MUTE:
        return &m_btnMute;
    case IDC_USER_CONTROL_SNAPSHOT:
        return &m_btnSnapshot;
    case IDC_USER_CONTROL_FLOOR:
        return &m_btnFloor;
    case IDC_USER_CONTROL_RECORD:
        return &m_btnRecord;
    case IDC_USER_CONTROL_PTZ:
        return &m_btnPTZ;
    default:
        return nullptr;
    }
}

BOOL CDialogMeetingUserControl::OnInitDialog() {
    CQZDialog::OnInitDialog();
    for (UINT id : kButtonIds) {
        SubclassDlgItem(id, GetButton(id));
    }
    m_btnSnapshot.ShowWindow(SW_HIDE);
    m_btnRecord.ShowWindow(SW_HIDE);
    for (int i = 0; i < kItemCount; ++i) {
        m_pControls[i] = GetButton(kItems[i]);
    }
    SetItemCount(kItemCount);
    SetItemIndex(0);
    // The timer may fire before SetUser has named a member; while m_dwMemberId is 0 a refresh
    // changes nothing.
    SetTimer(kTimer, kTimerMs);
    if (CHotkeyManager* manager = Manager();
        manager != nullptr && manager->RegisterWindow(HOTKEY_SLOT_MEMBER_CONTROL, this)) {
        manager->ActivateSlot(HOTKEY_SLOT_MEMBER_CONTROL, 0);
    }
    return FALSE;
}

BOOL CDialogMeetingUserControl::DestroyWindow() {
    KillTimer(kTimer);
    return CQZDialog::DestroyWindow();
}

void CDialogMeetingUserControl::SetUser(DWORD memberId) {
    m_dwMemberId = memberId;
    const char* name = m_pMeeting->GetMemberName(memberId);
    // Without a name the title keeps its former text; the buttons are brought up to date either
    // way.
    if (name != nullptr && name[0] != 0) {
        m_strTitle = FormatLanguageString("NUVRO", "main_bottom_btn_meeting_user_control", "s", name);
        Invalidate();
    }
    RefreshControls();
}

void CDialogMeetingUserControl::RefreshControls() {
    const tag_MEETING_MEMBER_INFO* member = m_pMeeting->FindMember(m_dwMemberId);
    // For a member who has left, the buttons stay as they were last set. DoAction makes the same
    // lookup and ignores presses.
    if (m_dwMemberId == 0 || member == nullptr) {
        return;
    }
    const tag_MEETING_MEMBER_CHANNEL& channel0 = member->Channels[0];
    for (const Right& right : kRights) {
        GetButton(right.id)->SetCheckState((member->Permissions & right.bit) != 0 ? 1 : 0);
    }
    m_btnFloor.SetCheckState(channel0.AudioOn != 0 ? 1 : 0);
    // Either stream counts as open: with audio on and video off the button still offers to close.
    m_btnVideo.SetWindowText(
        GetLanguageString("NUVRO", channel0.VideoOn != 0 || channel0.AudioOn != 0 ? "close_video" : "open_video"));
    // The six boxes are set in two passes. The role comes first and switches them off for a
    // controller; the own-member branch below then switches them off whatever the role, so it has
    // to run second.
    const bool controller = member->UserType == MEETING_ROLE_CONTROLLER;
    for (UINT id : {IDC_USER_CONTROL_FLOOR, IDC_USER_CONTROL_PTZ, IDC_USER_CONTROL_MUTE, IDC_USER_CONTROL_DESKTOP,
                    IDC_USER_CONTROL_SNAPSHOT, IDC_USER_CONTROL_RECORD}) {
        GetButton(id)->SetEnableState(controller ? 0 : 1);
    }
    bool screenOpen = false;
    if (m_pMeeting->IsOwnMember(m_dwMemberId)) {
        m_btnRemove.SetEnableState(0);
        for (UINT id : {IDC_USER_CONTROL_FLOOR, IDC_USER_CONTROL_PTZ, IDC_USER_CONTROL_MUTE, IDC_USER_CONTROL_DESKTOP,
                        IDC_USER_CONTROL_SNAPSHOT, IDC_USER_CONTROL_RECORD}) {
            GetButton(id)->SetEnableState(0);
        }
        screenOpen = m_pMeeting->IsLocalChannelOpen(kScreenCamera);
    } else {
        // Removal depends only on whether the member is the own one, so it stays enabled for
        // another member who is a controller.
        m_btnRemove.SetEnableState(1);
        screenOpen = m_pMeeting->IsUserChannelOpen(m_dwMemberId, kScreenCamera);
    }
    m_btnScreen.SetWindowText(GetLanguageString("NUVRO", screenOpen ? "close_screen" : "open_screen"));
    // Applied once at the end, when the check and enable states of the nine buttons are final.
    for (UINT id : kButtonIds) {
        GetButton(id)->ApplyState();
    }
}

// Chooses between open and close by asking the meeting layer for the channel's present state, not
// by the button's text. The own member's channels and those of others are reached through separate
// calls, hence the split on IsOwnMember.
void CDialogMeetingUserControl::ToggleCamera(DWORD camera) {
    if (m_pMeeting->IsOwnMember(m_dwMemberId)) {
        if (m_pMeeting->IsLocalChannelOpen(camera)) {
            m_pMeeting->CloseLocalChannel(camera, true);
        } else {
            m_pMeeting->OpenLocalChannel(camera, -1, -1, 1, 1);
        }
    } else if (m_pMeeting->IsUserChannelOpen(m_dwMemberId, camera)) {
        m_pMeeting->CloseUserChannel(m_dwMemberId, camera, true);
    } else {
        m_pMeeting->OpenMemberVideo(m_dwMemberId, camera, -1, -1, BYTE{1}, BYTE{1});
    }
}

void CDialogMeetingUserControl::ShareOwnScreen() {
    // The own screen channel captures the desktop; its other capture values stay.
    tag_VIDEO_CAPTURE_SETTING s = ReadVideoCaptureSetting(static_cast<int>(kScreenCamera));
    // The write takes the whole setting, so the values just read are handed through and only the
    // capture type becomes 6. It is stored before the channel is opened. This method never closes;
    // DoAction comes here only when the own screen channel is closed.
    WriteVideoCaptureSetting(static_cast<int>(kScreenCamera), kScreenCaptureType, s.nDeviceIndex, s.nColorSpace,
                             s.nDeinterlace, s.nCodec, s.nWidth, s.nHeight, s.nFPS, s.nKBPS);
    m_pMeeting->OpenLocalChannel(kScreenCamera, -1, -1, 1, 1);
}

void CDialogMeetingUserControl::TogglePermission(BYTE kind, BYTE bit) {
    if (const tag_MEETING_MEMBER_INFO* member = m_pMeeting->FindMember(m_dwMemberId)) {
        // Sends the opposite of the recorded bit: with Permissions at 0x20, the mute box sends
        // kind 3 with 0 and the PTZ box kind 0 with 1. Until the record changes, a second press
        // sends the same value again.
        m_pMeeting->SetMemberPermission(m_dwMemberId, kind, (member->Permissions & bit) != 0 ? 0 : 1);
    }
}

void CDialogMeetingUserControl::DoAction(UINT id) {
    // Testing IsWindowEnabled makes the states set by RefreshControls binding for the keyboard as
    // well, since PressControl comes here without a click on the button.
    CZRButton2* button = GetButton(id);
    // A member who left gets nothing; nor does a disabled control act.
    if (m_dwMemberId == 0 || button == nullptr || !button->IsWindowEnabled() ||
        m_pMeeting->FindMember(m_dwMemberId) == nullptr) {
        return;
    }
    switch (id) {
    case IDC_USER_CONTROL_VIDEO:
        // Video and screen do nothing outside a meeting; the other actions do not test IsInMeeting
        // here.
        if (m_pMeeting->IsInMeeting()) {
            ToggleCamera(0);
        }
        break;
    case IDC_USER_CONTROL_SCREEN:
        if (!m_pMeeting->IsInMeeting()) {
            break;
        }
        // Only opening the own screen needs the capture setting prepared. Closing it, and opening
        // or closing another member's screen, is a plain toggle of camera 7.
        if (m_pMeeting->IsOwnMember(m_dwMemberId) && !m_pMeeting->IsLocalChannelOpen(kScreenCamera)) {
            ShareOwnScreen();
        } else {
            ToggleCamera(kScreenCamera);
        }
        break;
    case IDC_USER_CONTROL_REMOVE:
        m_pMeeting->ConfirmRemoveMeetingUser(m_dwMemberId);
        break;
    case IDC_USER_CONTROL_FLOOR:
        if (const tag_MEETING_MEMBER_INFO* member = m_pMeeting->FindMember(m_dwMemberId)) {
            // The floor is judged by the audio of channel 0, the same value that checks the box:
            // audio on sends 0, audio off sends 1.
            m_pMeeting->SetMemberSpeak(m_dwMemberId, 0, member->Channels[0].AudioOn != 0 ? 0 : 1);
        }
        break;
    default:
        // The remaining buttons are found through kRights; an id without an entry there has no
        // effect.
        for (const Right& right : kRights) {
            if (right.id == id) {
                TogglePermission(right.kind, right.bit);
            }
        }
        break;
    }
}

BOOL CDialogMeetingUserControl::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && GetButton(id) != nullptr) {
        DoAction(id);
        // The boxes show the record, not the click, until the room answers.
        RefreshControls();
        return TRUE;
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogMeetingUserControl::OnTimer(UINT_PTR id) {
    if (id == kTimer) {
        RefreshControls();
        return;
    }
    CQZDialog::OnTimer(id);
}

void CDialogMeetingUserControl::PressControl(int index) {
    // The check keeps the index inside kItems, which runs from 0 to 6. Nothing is refreshed here,
    // so after a key press the buttons follow at the next timer tick.
    if (index >= 0 && index < kItemCount) {
        DoAction(kItems[index]);
    }
}

void CDialogMeetingUserControl::OnCloseButton() { OnCancel(); }

// The close is only requested here; the timer goes on refreshing until DestroyWindow kills it.
void CDialogMeetingUserControl::OnCancel() { PostMeetingDialogClosed(*this, DLGCODE_MEETING_USER_CONTROL); }
