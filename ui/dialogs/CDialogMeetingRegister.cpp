/*
 * Lets a member sign a running roll-call once, with a short text, before its time is up.
 * StartRegister takes the room's start and end, works out the seconds left and sets off a
 * one-second timer; Tick then counts down in the title until StopRegister marks the roll-call as
 * over. The button, the keyboard and OnOK meet in SendRegister, which replies through the meeting
 * layer and then asks for the close. m_bOver is never cleared here, so one dialog serves one
 * roll-call.
 */
#include "ui/dialogs/CDialogMeetingRegister.h"

#include <ctime>

#include "app/layers/CNUVROMeeting.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "ui/dialogs/MeetingDialogLook.h"

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 1000;
constexpr size_t kTextChars = 249;  // a 250-character buffer

// The prompt and the signature edit, the sign-in button under them.
void RegisterTemplate(DialogTemplate& t) {
    t.width = 320;
    t.height = 170;
    t.style = WS_POPUP;
    t.Control(0xFFFF, CONTROL_STATIC, "请您签名:", RECT{12, 46, 308, 64})
        .Control(IDC_REGISTER_TEXT, CONTROL_EDIT, "", RECT{12, 68, 308, 94})
        .Control(IDC_REGISTER_LABEL, CONTROL_STATIC, "", RECT{12, 100, 200, 118})
        .Control(IDC_REGISTER_BUTTON, CONTROL_BUTTON, "会议签到", RECT{208, 122, 308, 152});
}
const DialogTemplateRegistrar kRegisterTemplate(IDD_REGISTER, RegisterTemplate);

enum { kItemText = 0, kItemButton = 1, kItemCount = 2 };

}  // namespace

CDialogMeetingRegister::CDialogMeetingRegister(CNUVROMeeting* meeting, CWnd* parent)
    : CQZDialog(IDD_REGISTER, parent),
      m_pMeeting(meeting),
      m_Now([] { return static_cast<uint64_t>(time(nullptr)); }) {
    ApplyMeetingDialogLook(*this, parent, "register_title");
}

BOOL CDialogMeetingRegister::OnInitDialog() {
    CQZDialog::OnInitDialog();
    m_pButton = GetDlgItem(IDC_REGISTER_BUTTON);
    m_pLabel = GetDlgItem(IDC_REGISTER_LABEL);
    m_pText = GetDlgItem(IDC_REGISTER_TEXT);
    if (m_pLabel != nullptr) {
        m_pLabel->ShowWindow(SW_HIDE);
    }
    m_pControls[kItemText] = m_pText;
    m_pControls[kItemButton] = m_pButton;
    SetItemCount(kItemCount);
    SetItemIndex(kItemText);
    // The slot is activated only if the window could be registered; without a hotkey manager the
    // dialog is set up all the same.
    if (CHotkeyManager* manager = Manager();
        manager != nullptr && manager->RegisterWindow(HOTKEY_SLOT_SIGN_IN, this)) {
        manager->ActivateSlot(HOTKEY_SLOT_SIGN_IN, 0);
    }
    return FALSE;
}

BOOL CDialogMeetingRegister::DestroyWindow() {
    KillTimer(kTimer);
    return CQZDialog::DestroyWindow();
}

void CDialogMeetingRegister::StartRegister(DWORD initiator, uint64_t start, uint64_t end) {
    m_dwInitiator = initiator;
    m_nStart = start;
    m_nEnd = end;
    // The run time comes from the room's times and m_Now, which is this machine's clock unless
    // SetClock replaced it. A total of 0 or less never starts the timer.
    m_Countdown = {MeetingSecondsToRun(start, end, m_Now()), 0};
    if (m_Countdown.total > 0) {
        SetTimer(kTimer, kTimerMs);
    } else {
        // A roll-call without time is over at once.
        StopRegister();
    }
}

void CDialogMeetingRegister::StopRegister() {
    m_bOver = 1;
    KillTimer(kTimer);
    // The control pointers stay null until OnInitDialog has run, so an end that comes earlier
    // skips them.
    if (m_pButton != nullptr) {
        m_pButton->EnableWindow(FALSE);
    }
    if (m_pText != nullptr) {
        m_pText->EnableWindow(FALSE);
    }
    m_strTitle = GetLanguageString("NUVRO", "register_over_title");
    Invalidate();
}

void CDialogMeetingRegister::SendRegister() {
    // The disabled button doubles as the mark of a sign-in already sent: the close is only posted,
    // so another press could come here before the dialog is destroyed.
    if (m_bOver != 0 || m_pButton == nullptr || !m_pButton->IsWindowEnabled()) {
        return;
    }
    KillTimer(kTimer);
    const std::string text = FirstAnsiChars(m_pText != nullptr ? m_pText->GetWindowTextString() : "", kTextChars);
    // The reply names the roll-call by its start time, the same value GetRegisterId returns.
    m_pMeeting->SendRegisterReply(m_nStart, text.c_str());
    if (auto* edit = dynamic_cast<CEdit*>(m_pText)) {
        edit->SetReadOnly(TRUE);
    }
    m_pButton->EnableWindow(FALSE);
    OnCloseButton();
}

void CDialogMeetingRegister::Tick() {
    // A tick that still arrives after the end must not write a countdown over the closing title.
    if (m_bOver != 0) {
        return;
    }
    const int32_t left = m_Countdown.Tick();
    if (left > 0) {
        m_strTitle = CountdownTitle(GetLanguageString("NUVRO", "register_title"), left);
        Invalidate();
    } else {
        StopRegister();
    }
}

BOOL CDialogMeetingRegister::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The button's id is 1, the value of IDOK in Win32, so the click is handled here and does not
    // reach the base class under that id.
    if (LOWORD(static_cast<DWORD>(wParam)) == IDC_REGISTER_BUTTON && HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        SendRegister();
        return TRUE;
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogMeetingRegister::OnTimer(UINT_PTR id) {
    if (id == kTimer) {
        Tick();
        return;
    }
    CQZDialog::OnTimer(id);
}

void CDialogMeetingRegister::PressControl(int) { SendRegister(); }

void CDialogMeetingRegister::OnOK() { SendRegister(); }

void CDialogMeetingRegister::OnCloseButton() { PostMeetingDialogClosed(*this, DLGCODE_REGISTER); }

void CDialogMeetingRegister::OnCancel() { OnCloseButton(); }
