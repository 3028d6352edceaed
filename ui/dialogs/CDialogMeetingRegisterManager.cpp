/*
 * Runs a roll-call from the side of the one who started it. The dialog moves one way through
 * ready, running and stopped, held in m_bStarted and m_bStopped. While it runs, AddRegisterResult
 * lists the answers that come in and Tick counts the time down; the button, the expiry and
 * StopRegister all end in EndRegister. The room's id arrives separately through SetRegisterId, and
 * SendStop uses it up, so one id is stopped at most once.
 */
#include "ui/dialogs/CDialogMeetingRegisterManager.h"

#include <algorithm>

#include "app/layers/CNUVROMeeting.h"
#include "framework/runtime/ZRTimeUtil.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/MeetingDialogLook.h"

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 1000;
constexpr int kMinutes[] = {1, 3, 5, 10, 15, 20, 25, 30, 40, 50, 60};
// Has to be one of kMinutes, because the box is preselected by looking this value up. It is also
// the duration used when the box is missing or has no selection.
constexpr int kDefaultMinutes = 30;
// Styles the list widget shows natively (a single click activates, tips show cut texts).
constexpr DWORD kExOneClickActivate = 0x0040;
constexpr DWORD kExInfoTip = 0x0400;

// The status across the top, the list under it, the duration and the button in the last row.
void RegisterManagerTemplate(DialogTemplate& t) {
    t.width = 560;
    t.height = 360;
    t.style = WS_POPUP;
    t.Control(IDC_REGISTER_MANAGER_STATUS, CONTROL_STATIC, "", RECT{12, 44, 548, 76}, SS_CENTER)
        .Control(IDC_REGISTER_MANAGER_LIST, CONTROL_LIST, "", RECT{12, 84, 548, 300})
        .Control(0xFFFF, CONTROL_STATIC, "签到持续:", RECT{12, 316, 80, 336})
        .Combo(IDC_REGISTER_MANAGER_DURATION, RECT{84, 312, 140, 336}, 0, {})
        .Control(0xFFFF, CONTROL_STATIC, "分钟结束!", RECT{144, 316, 230, 336})
        .Control(IDC_REGISTER_MANAGER_BUTTON, CONTROL_BUTTON, "开始签到", RECT{448, 310, 548, 340});
}
const DialogTemplateRegistrar kRegisterManagerTemplate(IDD_REGISTER_MANAGER, RegisterManagerTemplate);

enum { kItemDuration = 0, kItemButton = 1, kItemCount = 2 };

}  // namespace

CDialogMeetingRegisterManager::CDialogMeetingRegisterManager(CNUVROMeeting* meeting, CWnd* parent)
    : CQZDialog(IDD_REGISTER_MANAGER, parent), m_pMeeting(meeting) {
    ApplyMeetingDialogLook(*this, parent, "register_title");
}

// Covers a dialog deleted without DestroyWindow. Once DestroyWindow has sent the stop the id is 0
// and this sends nothing.
CDialogMeetingRegisterManager::~CDialogMeetingRegisterManager() { SendStop(); }

BOOL CDialogMeetingRegisterManager::OnInitDialog() {
    CQZDialog::OnInitDialog();
    SubclassDlgItem(IDC_REGISTER_MANAGER_STATUS, &m_Label);
    StyleTallyLabel(m_Label);
    m_pList = dynamic_cast<CListCtrl*>(GetDlgItem(IDC_REGISTER_MANAGER_LIST));
    m_pDuration = dynamic_cast<CComboBox*>(GetDlgItem(IDC_REGISTER_MANAGER_DURATION));
    m_pButton = GetDlgItem(IDC_REGISTER_MANAGER_BUTTON);
    if (m_pList != nullptr) {
        RECT rc;
        m_pList->GetClientRect(&rc);
        m_pList->InsertColumn(0, GetLanguageString("NUVRO", "register_user"), LVCFMT_CENTER, 120);
        m_pList->InsertColumn(1, GetLanguageString("NUVRO", "register_time"), LVCFMT_CENTER, 240);
        // The text column takes what the first two, 120 and 240 wide, leave over: a client width
        // of 500 gives 140, and one under 360 gives 0 instead of a negative width.
        m_pList->InsertColumn(2, GetLanguageString("NUVRO", "register_info"), LVCFMT_LEFT,
                              std::max(0, static_cast<int>(rc.right - rc.left) - 360));
        m_pList->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | kExOneClickActivate | kExInfoTip);
    }
    ShowStatus();
    if (m_pDuration != nullptr) {
        for (int minutes : kMinutes) {
            const int row = m_pDuration->AddString(std::to_string(minutes).c_str());
            // The minutes are kept as item data, so OnButton reads the number back without parsing
            // the row's text.
            m_pDuration->SetItemData(row, static_cast<DWORD_PTR>(minutes));
        }
        m_pDuration->SetCurSel(m_pDuration->FindItemData(kDefaultMinutes));
    }
    m_pControls[kItemDuration] = m_pDuration;
    m_pControls[kItemButton] = m_pButton;
    SetItemCount(kItemCount);
    SetItemIndex(kItemDuration);
    if (CHotkeyManager* manager = Manager();
        manager != nullptr && manager->RegisterWindow(HOTKEY_SLOT_SIGN_IN, this)) {
        manager->ActivateSlot(HOTKEY_SLOT_SIGN_IN, 0);
    }
    return FALSE;
}

BOOL CDialogMeetingRegisterManager::DestroyWindow() {
    // A roll-call still running when the dialog is destroyed is stopped in the room as well,
    // provided its id is known.
    KillTimer(kTimer);
    SendStop();
    return CQZDialog::DestroyWindow();
}

std::string CDialogMeetingRegisterManager::GetStatusText() {
    // The members to expect: everybody but this terminal, never below 0.
    const int expected = std::max(0, m_pMeeting->GetMeetingUserCount() - 1);
    // With 5 users in the meeting 4 are expected; a count of 0 gives 0, not -1.
    return FormatLanguageString("NUVRO", "register_status", "dd", m_nAnswers, expected);
}

void CDialogMeetingRegisterManager::ShowStatus() { m_Label.SetText(GetStatusText().c_str()); }

void CDialogMeetingRegisterManager::OnButton() {
    // Stopped is tested first because m_bStarted stays set after the end; in the other order a
    // later press would run EndRegister again.
    if (m_bStopped != 0) {
        return;
    }
    if (m_bStarted != 0) {
        EndRegister();
        return;
    }
    const int row = m_pDuration != nullptr ? m_pDuration->GetCurSel() : -1;
    m_nDuration = row >= 0 ? static_cast<int>(m_pDuration->GetItemData(row)) : kDefaultMinutes;
    m_pMeeting->StartRegister(0, m_nDuration, 0);
    m_pButton->SetWindowText(GetLanguageString("NUVRO", "register_stop"));
    if (m_pDuration != nullptr) {
        m_pDuration->EnableWindow(FALSE);
    }
    m_bStarted = 1;
    m_nAnswers = 0;
    // The ten extra seconds keep the list open to answers a little past the nominal end: 30
    // minutes give 30 * 60 + 10 = 1810 seconds.
    m_Countdown = {m_nDuration * 60 + 10, 0};
    ShowStatus();
    SetTimer(kTimer, kTimerMs);
}

void CDialogMeetingRegisterManager::AddRegisterResult(DWORD user, uint64_t time, const char* text) {
    if (m_bStopped != 0 || m_pList == nullptr) {
        return;
    }
    char when[64];
    // The unsigned time is capped at INT64_MAX before the cast, so a huge value cannot turn
    // negative.
    FormatDateTime(when, sizeof(when), static_cast<int64_t>(std::min<uint64_t>(time, INT64_MAX)));
    // A user without a name still gets a row, with an empty first cell. Each call adds a row and
    // counts one, also for a user already listed.
    const char* name = m_pMeeting->GetUserName(user);
    const int item = m_pList->InsertItem(m_pList->GetItemCount(), name != nullptr ? name : "");
    m_pList->SetItemText(item, 1, when);
    m_pList->SetItemText(item, 2, text != nullptr ? text : "");
    ++m_nAnswers;
    ShowStatus();
}

void CDialogMeetingRegisterManager::Tick() {
    if (m_bStarted == 0 || m_bStopped != 0) {
        return;
    }
    const int32_t left = m_Countdown.Tick();
    if (left > 0) {
        m_strTitle = CountdownTitle(GetLanguageString("NUVRO", "register_title"), left);
    } else {
        EndRegister();
        // EndRegister leaves the title alone, so the closing text is set here, after it.
        m_strTitle = GetLanguageString("NUVRO", "register_over_title");
    }
    Invalidate();
}

void CDialogMeetingRegisterManager::StopRegister() {
    // This also works before the start: the roll-call is then marked as stopped and the button can
    // no longer start it.
    if (m_bStopped == 0) {
        EndRegister();
    }
}

void CDialogMeetingRegisterManager::EndRegister() {
    m_bStopped = 1;
    KillTimer(kTimer);
    SendStop();
    if (m_pButton != nullptr) {
        m_pButton->SetWindowText(GetLanguageString("NUVRO", "register_start"));
        m_pButton->EnableWindow(FALSE);
    }
}

void CDialogMeetingRegisterManager::SendStop() {
    // Without an id there is no roll-call to name, so nothing is sent; an id set later is used by
    // DestroyWindow or the destructor. Clearing it keeps those two from sending the same stop
    // again.
    if (m_nRegisterId != 0) {
        m_pMeeting->StopRegister(m_nRegisterId);
        m_nRegisterId = 0;
    }
}

BOOL CDialogMeetingRegisterManager::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Id 1 is IDOK in Win32; the click is taken here so that the base class does not handle it as
    // well.
    if (LOWORD(static_cast<DWORD>(wParam)) == IDC_REGISTER_MANAGER_BUTTON &&
        HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        OnButton();
        return TRUE;
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogMeetingRegisterManager::OnTimer(UINT_PTR id) {
    if (id == kTimer) {
        Tick();
        return;
    }
    CQZDialog::OnTimer(id);
}

void CDialogMeetingRegisterManager::PressControl(int) { OnButton(); }

bool CDialogMeetingRegisterManager::WantUpDownKeys(int index) {
    // The duration box gets the up and down keys while it is the current item; for other items the
    // base class decides.
    return index == kItemDuration || CQZDialog::WantUpDownKeys(index);
}

void CDialogMeetingRegisterManager::OnOK() { OnButton(); }

void CDialogMeetingRegisterManager::OnCloseButton() { OnCancel(); }

void CDialogMeetingRegisterManager::OnCancel() {
    // Closing is refused only between start and stop. OnCloseButton passes through here too, so
    // both ways of closing obey the same check.
    if (m_bStarted != 0 && m_bStopped == 0) {
        return;
    }
    PostMeetingDialogClosed(*this, DLGCODE_REGISTER_MANAGER);
}
