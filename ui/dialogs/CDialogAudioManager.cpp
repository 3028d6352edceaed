/*
 * Shows and changes the sound switches of a meeting. Local switches are loaded from the ini file,
 * the room's switches and speaker limit from the meeting's state block. A mouse click comes in
 * through OnCommand and a key press through PressControl; both end in OnBox, which saves local
 * switches and passes the change to the meeting. The speaker limit goes its own way, from the
 * combo box straight to the meeting. The meeting pointer is used without a null check, so the
 * dialog needs a live meeting for as long as it is open.
 */
#include "ui/dialogs/CDialogAudioManager.h"

#include <string>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVROMeeting.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/MeetingDialogLook.h"
#include "ui/dialogs/MeetingDialogRules.h"

namespace {

constexpr const char* kIni = "data\\nuvro.ini";
constexpr const char* kSection = "AudioManager";
constexpr int kMaxSpeakerChoices = 32;  // "0" to "31"

// The local box of each control id and its key.
struct LocalBox {
    UINT id;
    const char* key;
};
// These keys are written by OnBox and read by name in the Read functions below. A key renamed in
// one place only would make the other side miss the saved value.
constexpr LocalBox kLocalBoxes[] = {
    {IDC_AUDIO_ALL_VIDEO_MUTE, "AllVideoMute"},       {IDC_AUDIO_ALL_MONITOR_MUTE, "AllMonitorMute"},
    {IDC_AUDIO_ALL_HOST_MUTE, "AllHostMute"},         {IDC_AUDIO_ALL_ATTENDEE_MUTE, "AllAttendeeMute"},
    {IDC_AUDIO_VOICE_SWITCHING, "MeetingYYJL"},
};

// The keyboard items, in order.
constexpr UINT kItems[] = {IDC_AUDIO_ALL_VIDEO_MUTE, IDC_AUDIO_ALL_MONITOR_MUTE, IDC_AUDIO_ALL_HOST_MUTE,
                           IDC_AUDIO_ALL_ATTENDEE_MUTE, IDC_AUDIO_VOICE_SWITCHING, IDC_AUDIO_MEETING_MUTE,
                           IDC_AUDIO_HOSTS_SPEAK, IDC_AUDIO_ATTENDEES_SPEAK, IDC_AUDIO_MAX_SPEAKERS};
// A position in kItems is the keyboard index used by PressControl, WantUpDownKeys and m_pControls,
// so the order of that table sets the order of the keys and m_pControls must have room for this
// many entries.
constexpr int kItemCount = sizeof(kItems) / sizeof(kItems[0]);

// The local group above, the room's group below it, the speaker count in one line at the end.
void AudioManagerTemplate(DialogTemplate& t) {
    t.width = 300;
    t.height = 330;
    t.style = WS_POPUP;
    // The labels share the id 0xFFFF because nothing here looks them up. The combo box starts
    // without rows and gets them in OnInitDialog.
    t.Control(0xFFFF, CONTROL_STATIC, "本地声音管理:", RECT{12, 44, 288, 62})
        .Control(IDC_AUDIO_ALL_VIDEO_MUTE, CONTROL_CHECK, "全部视频静音", RECT{24, 64, 150, 84})
        .Control(IDC_AUDIO_ALL_MONITOR_MUTE, CONTROL_CHECK, "全部监控视频静音", RECT{156, 64, 288, 84})
        .Control(IDC_AUDIO_ALL_HOST_MUTE, CONTROL_CHECK, "全部主持人静音", RECT{24, 88, 150, 108})
        .Control(IDC_AUDIO_ALL_ATTENDEE_MUTE, CONTROL_CHECK, "全部与会者静音", RECT{156, 88, 288, 108})
        .Control(IDC_AUDIO_VOICE_SWITCHING, CONTROL_CHECK, "会议语音激励", RECT{24, 112, 150, 132})
        .Control(0xFFFF, CONTROL_STATIC, "会议声音管理:", RECT{12, 148, 288, 166})
        .Control(IDC_AUDIO_MEETING_MUTE, CONTROL_CHECK, "全部会场静音", RECT{24, 168, 150, 188})
        .Control(IDC_AUDIO_HOSTS_SPEAK, CONTROL_CHECK, "全部主持人发言", RECT{156, 168, 288, 188})
        .Control(IDC_AUDIO_ATTENDEES_SPEAK, CONTROL_CHECK, "全部与会者发言", RECT{24, 192, 150, 212})
        .Control(0xFFFF, CONTROL_STATIC, "会议中同时只允许", RECT{24, 222, 130, 242})
        .Combo(IDC_AUDIO_MAX_SPEAKERS, RECT{132, 220, 184, 244}, 0, {})
        .Control(0xFFFF, CONTROL_STATIC, "位与会者讲话。", RECT{188, 222, 288, 242});
}
const DialogTemplateRegistrar kAudioManagerTemplate(IDD_AUDIO_MANAGER_FORM, AudioManagerTemplate);

// A missing key reads as 0, which means off; a value other than 0 means on.
bool ReadSwitch(const char* key) { return ReadIniInt2(kSection, key, 0, kIni) != 0; }

}  // namespace

bool ReadAllVideoMute() { return ReadSwitch("AllVideoMute"); }
bool ReadAllMonitorMute() { return ReadSwitch("AllMonitorMute"); }
bool ReadAllHostMute() { return ReadSwitch("AllHostMute"); }
bool ReadAllAttendeeMute() { return ReadSwitch("AllAttendeeMute"); }
bool ReadMeetingYYJL() { return ReadSwitch("MeetingYYJL"); }

CDialogAudioManager::CDialogAudioManager(CNUVROMeeting* meeting, CWnd* parent)
    : CQZDialog(IDD_AUDIO_MANAGER, parent), m_pMeeting(meeting) {
    ApplyMeetingDialogLook(*this, parent, "main_bottom_btn_audio_manager");
}

BOOL CDialogAudioManager::OnInitDialog() {
    CQZDialog::OnInitDialog();
    for (const LocalBox& box : kLocalBoxes) {
        CheckDlgButton(box.id, ReadSwitch(box.key) ? 1 : 0);
    }
    // The cast gives null if the control is not a combo box, so later uses check the pointer.
    m_pSpeakers = dynamic_cast<CComboBox*>(GetDlgItem(IDC_AUDIO_MAX_SPEAKERS));
    // Without a state block the room's boxes are not set and the combo box gets no rows.
    if (const tag_MEETING_STATE* state = m_pMeeting->GetMeetingStateBlock()) {
        CheckDlgButton(IDC_AUDIO_HOSTS_SPEAK, state->AllHostsSpeak != 0 ? 1 : 0);
        CheckDlgButton(IDC_AUDIO_ATTENDEES_SPEAK, state->AllAttendeesSpeak != 0 ? 1 : 0);
        CheckDlgButton(IDC_AUDIO_MEETING_MUTE, state->AllMuted != 0 ? 1 : 0);
        if (m_pSpeakers != nullptr) {
            // Row and value are the same number, so the limit can be selected by index here and
            // read back by index in OnCommand: a limit of 4 selects the row "4".
            for (int i = 0; i < kMaxSpeakerChoices; ++i) {
                const int row = m_pSpeakers->AddString(std::to_string(i).c_str());
                m_pSpeakers->SetItemData(row, static_cast<DWORD_PTR>(i));
            }
            m_pSpeakers->SetCurSel(state->MaxSpeakers);
        }
    }
    // The room's controls share one flag and voice switching has its own. The other four local
    // boxes are not touched, as they change local sound only.
    const tag_AUDIO_MANAGER_ENABLES enables = AudioManagerEnables(m_pMeeting->GetMeetingUserType(0));
    for (UINT id : {IDC_AUDIO_MEETING_MUTE, IDC_AUDIO_HOSTS_SPEAK, IDC_AUDIO_ATTENDEES_SPEAK, IDC_AUDIO_MAX_SPEAKERS}) {
        GetDlgItem(id)->EnableWindow(enables.meetingBoxes ? TRUE : FALSE);
    }
    GetDlgItem(IDC_AUDIO_VOICE_SWITCHING)->EnableWindow(enables.voiceSwitching ? TRUE : FALSE);

    // The item table is filled before the window registers with the keyboard manager, since keys
    // can arrive from then on.
    for (int i = 0; i < kItemCount; ++i) {
        m_pControls[i] = GetDlgItem(kItems[i]);
    }
    SetItemCount(kItemCount);
    SetItemIndex(0);
    // With no manager, or a refused registration, the dialog still opens and works with the mouse.
    if (CHotkeyManager* manager = Manager();
        manager != nullptr && manager->RegisterWindow(HOTKEY_SLOT_AUDIO_MANAGER, this)) {
        manager->ActivateSlot(HOTKEY_SLOT_AUDIO_MANAGER, 0);
    }
    // FALSE tells the dialog manager not to set the default focus.
    return FALSE;
}

BOOL CDialogAudioManager::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (id == IDC_AUDIO_MAX_SPEAKERS) {
        // An empty selection is -1 and would turn into 255 as a byte, so it is filtered out.
        // Selecting a row from code sends no such notification, so filling the dialog does not
        // send the limit back to the meeting.
        if (code == CBN_SELCHANGE && m_pSpeakers != nullptr && m_pSpeakers->GetCurSel() >= 0) {
            m_pMeeting->SetMaxSpeakers(static_cast<BYTE>(m_pSpeakers->GetCurSel()));
        }
        // The combo box's other notifications end here too, without any action.
        return TRUE;
    }
    if (code == BN_CLICKED) {
        for (UINT item : kItems) {
            if (item == id && item != IDC_AUDIO_MAX_SPEAKERS) {
                // The box's state is taken as it stands at the click. PressControl has no click
                // behind it and flips the box itself.
                OnBox(id, IsDlgButtonChecked(id) != 0);
                return TRUE;
            }
        }
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogAudioManager::PressControl(int index) {
    // The combo box cannot be pressed; its value changes through the up and down keys.
    if (index < 0 || index >= kItemCount || kItems[index] == IDC_AUDIO_MAX_SPEAKERS) {
        return;
    }
    const UINT id = kItems[index];
    // A key press does not pass through the control, so the block on disabled boxes has to be
    // repeated here.
    if (!GetDlgItem(id)->IsWindowEnabled()) {
        return;
    }
    const bool on = IsDlgButtonChecked(id) == 0;
    // Setting the box from code raises no click notification, so OnBox is called directly and runs
    // once. Index 5, the meeting mute, goes from unchecked to checked and ends in
    // SetMemberPermission(0, 3, 1).
    CheckDlgButton(id, on ? 1 : 0);
    OnBox(id, on);
}

bool CDialogAudioManager::WantUpDownKeys(int index) {
    // Index 8, the speaker count, claims the keys here; the base class decides for the rest.
    return (index >= 0 && index < kItemCount && kItems[index] == IDC_AUDIO_MAX_SPEAKERS) ||
           CQZDialog::WantUpDownKeys(index);
}

void CDialogAudioManager::OnBox(UINT id, bool on) {
    // Only local boxes have a match, so the room's switches are never written to the ini file.
    for (const LocalBox& box : kLocalBoxes) {
        if (box.id == id) {
            WriteIniInt2(kSection, box.key, on ? 1 : 0, kIni);
        }
    }
    const BYTE value = on ? 1 : 0;
    switch (id) {
    case IDC_AUDIO_ALL_VIDEO_MUTE:
        m_pMeeting->SetAllVideoMute(on);
        break;
    case IDC_AUDIO_ALL_MONITOR_MUTE:
        m_pMeeting->SetAllMonitorMute(on);
        break;
    case IDC_AUDIO_ALL_HOST_MUTE:
        m_pMeeting->SetAllHostMute(on);
        break;
    case IDC_AUDIO_ALL_ATTENDEE_MUTE:
        m_pMeeting->SetAllAttendeeMute(on);
        break;
    case IDC_AUDIO_VOICE_SWITCHING:
        m_pMeeting->SetVoiceSwitching(on);
        break;
    case IDC_AUDIO_MEETING_MUTE:
        // Member 0 is every member; kind 3 the remote mute.
        m_pMeeting->SetMemberPermission(0, 3, value);
        break;
    case IDC_AUDIO_HOSTS_SPEAK:
        m_pMeeting->SetHostsSpeak(value);
        break;
    case IDC_AUDIO_ATTENDEES_SPEAK:
        m_pMeeting->SetAttendeesSpeak(value);
        break;
    default:
        break;
    }
}

void CDialogAudioManager::OnCloseButton() { OnCancel(); }

void CDialogAudioManager::OnCancel() {
    // The base OnCancel is not called. The dialog reports its code, and what happens to the window
    // is left to the receiver of that notice.
    PostMeetingDialogClosed(*this, DLGCODE_AUDIO_MANAGER);
}
