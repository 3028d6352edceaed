/*
 * Runs one vote from the start button to its stop. OnButton reads the topic and the minutes, sends
 * the vote and starts the countdown; a second press, the end of the time or StopVote leads to
 * EndVote. m_bStarted and m_bStopped only go from 0 to 1, so a dialog carries at most one vote.
 * The vote id arrives later through SetVoteId, and SendStop clears it after use, so that EndVote,
 * DestroyWindow and the destructor can all call it without sending the stop of one id twice.
 */
#include "ui/dialogs/CDialogMeetingVoteSend.h"

#include "app/NuvroMessages.h"
#include "app/layers/CNUVROMeeting.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/MeetingDialogLook.h"

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 1000;
constexpr size_t kTopicChars = 249;  // a 250-character buffer
constexpr int kDefaultMinutes = 5;

// The tally across the top, the topic under it, the duration and the button in the last row.
void VoteSendTemplate(DialogTemplate& t) {
    t.width = 360;
    t.height = 220;
    t.style = WS_POPUP;
    t.Control(IDC_VOTE_SEND_TALLY, CONTROL_STATIC, "", RECT{12, 44, 348, 76}, SS_CENTER)
        .Control(IDC_VOTE_SEND_TOPIC, CONTROL_EDIT, "", RECT{12, 84, 348, 160})
        .Control(0xFFFF, CONTROL_STATIC, "持续时间:", RECT{12, 176, 80, 196})
        .Combo(IDC_VOTE_SEND_DURATION, RECT{84, 172, 140, 196}, 0, {})
        .Control(0xFFFF, CONTROL_STATIC, "分钟.", RECT{144, 176, 190, 196})
        .Control(IDC_VOTE_SEND_BUTTON, CONTROL_BUTTON, "开始投票", RECT{248, 170, 348, 200});
}
const DialogTemplateRegistrar kVoteSendTemplate(IDD_VOTE_SEND, VoteSendTemplate);

// These are the keyboard indexes of m_pControls; WantUpDownKeys relies on them as well.
enum { kItemTopic = 0, kItemDuration = 1, kItemButton = 2, kItemCount = 3 };

}  // namespace

CDialogMeetingVoteSend::CDialogMeetingVoteSend(CNUVROMeeting* meeting, CWnd* parent)
    : CQZDialog(IDD_VOTE_SEND, parent), m_pMeeting(meeting) {
    ApplyMeetingDialogLook(*this, parent, "vote_title");
}

// After a normal DestroyWindow the id is already 0 and nothing is sent. Otherwise the stop goes
// out here, so the meeting layer must still exist.
CDialogMeetingVoteSend::~CDialogMeetingVoteSend() { SendStop(); }

BOOL CDialogMeetingVoteSend::OnInitDialog() {
    CQZDialog::OnInitDialog();
    SubclassDlgItem(IDC_VOTE_SEND_TALLY, &m_Label);
    StyleTallyLabel(m_Label);
    m_Label.SetFontName("Tahoma");
    m_pTopic = dynamic_cast<CEdit*>(GetDlgItem(IDC_VOTE_SEND_TOPIC));
    m_pDuration = dynamic_cast<CComboBox*>(GetDlgItem(IDC_VOTE_SEND_DURATION));
    m_pButton = GetDlgItem(IDC_VOTE_SEND_BUTTON);
    if (m_pDuration != nullptr) {
        for (int minutes = 1; minutes <= 10; ++minutes) {
            const int row = m_pDuration->AddString(std::to_string(minutes).c_str());
            // The minutes are kept as item data, so OnButton need not derive them from the row:
            // the default of 5 minutes sits in row 4.
            m_pDuration->SetItemData(row, static_cast<DWORD_PTR>(minutes));
        }
        m_pDuration->SetCurSel(m_pDuration->FindItemData(kDefaultMinutes));
    }
    ShowTally();
    m_pControls[kItemTopic] = m_pTopic;
    m_pControls[kItemDuration] = m_pDuration;
    m_pControls[kItemButton] = m_pButton;
    SetItemCount(kItemCount);
    SetItemIndex(kItemTopic);
    if (CHotkeyManager* manager = Manager(); manager != nullptr && manager->RegisterWindow(HOTKEY_SLOT_VOTE, this)) {
        manager->ActivateSlot(HOTKEY_SLOT_VOTE, 0);
    }
    return FALSE;
}

BOOL CDialogMeetingVoteSend::DestroyWindow() {
    KillTimer(kTimer);
    SendStop();
    return CQZDialog::DestroyWindow();
}

std::string CDialogMeetingVoteSend::GetTallyText() const { return VoteTallyText(m_Tally); }

void CDialogMeetingVoteSend::ShowTally() {
    m_Label.SetText(GetTallyText().c_str());
}

void CDialogMeetingVoteSend::OnButton() {
    // The order of these checks matters: a stopped vote also has m_bStarted set and must not be
    // ended again.
    if (m_bStopped != 0) {
        return;
    }
    if (m_bStarted != 0) {
        EndVote();
        return;
    }
    // The topic is copied once and cut to 249 characters; later sends use this copy, not the text
    // box.
    m_strTopic = FirstAnsiChars(m_pTopic != nullptr ? m_pTopic->GetWindowTextString() : std::string(), kTopicChars);
    const int row = m_pDuration != nullptr ? m_pDuration->GetCurSel() : -1;
    // With no row selected, or no combo box, the vote runs for the default 5 minutes.
    m_nDuration = row >= 0 ? static_cast<int>(m_pDuration->GetItemData(row)) : kDefaultMinutes;
    // The id stays 0 until SetVoteId is called, and SendStop sends nothing for 0.
    m_nVoteId = 0;
    m_bStarted = 1;
    m_Tally = {};
    // For 5 minutes this gives 5 * 60 + 10 = 310 seconds.
    m_Countdown = {m_nDuration * 60 + 10, 0};
    // SendVote reads the duration, topic, id and tally from the members, so they have to be set
    // before this call.
    SendVote(0);
    m_pButton->SetWindowText(GetLanguageString("NUVRO", "vote_stop"));
    if (m_pDuration != nullptr) {
        m_pDuration->EnableWindow(FALSE);
    }
    if (m_pTopic != nullptr) {
        m_pTopic->SetReadOnly(TRUE);
    }
    ShowTally();
    SetTimer(kTimer, kTimerMs);
}

// Besides the first send to all, a call with a member's id gives that member the current id and
// tally of the vote.
void CDialogMeetingVoteSend::SendVote(DWORD peer) {
    if (m_bStopped != 0) {
        return;
    }
    m_pMeeting->StartVote(peer, m_nDuration, m_strTopic.c_str(), m_nVoteId, static_cast<DWORD>(m_Tally.agree),
                          static_cast<DWORD>(m_Tally.oppose), static_cast<DWORD>(m_Tally.abstain));
}

void CDialogMeetingVoteSend::AddVoteResult(DWORD, uint64_t, int answer) {
    m_Tally.Count(answer);
    ShowTally();
}

void CDialogMeetingVoteSend::Tick() {
    // Ticks count only between the start and the stop, so a late timer message changes nothing.
    if (m_bStarted == 0 || m_bStopped != 0) {
        return;
    }
    const int32_t left = m_Countdown.Tick();
    if (left > 0) {
        m_strTitle = CountdownTitle(GetLanguageString("NUVRO", "vote_title"), left);
    } else {
        // EndVote leaves the title alone, so the title for a finished vote is set after it, when
        // the time has run out.
        EndVote();
        m_strTitle = GetLanguageString("NUVRO", "vote_over_title");
    }
    Invalidate();
}

void CDialogMeetingVoteSend::StopVote() {
    if (m_bStopped == 0) {
        EndVote();
    }
}

void CDialogMeetingVoteSend::EndVote() {
    // Setting the flag first makes SendVote and OnButton refuse from here on. The button gets its
    // start label back but stays disabled, because this dialog cannot run a second vote.
    m_bStopped = 1;
    SendStop();
    KillTimer(kTimer);
    if (m_pButton != nullptr) {
        m_pButton->SetWindowText(GetLanguageString("NUVRO", "vote_start"));
        m_pButton->EnableWindow(FALSE);
    }
    if (m_pTopic != nullptr) {
        m_pTopic->SetReadOnly(TRUE);
    }
}

// If the vote ends before its id is known, nothing is sent at that point; should the id still
// arrive, the stop goes out when the dialog is destroyed.
void CDialogMeetingVoteSend::SendStop() {
    if (m_nVoteId != 0) {
        m_pMeeting->StopVote(m_nVoteId);
        m_nVoteId = 0;
    }
}

BOOL CDialogMeetingVoteSend::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(static_cast<DWORD>(wParam)) == IDC_VOTE_SEND_BUTTON && HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        OnButton();
        return TRUE;
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogMeetingVoteSend::OnTimer(UINT_PTR id) {
    if (id == kTimer) {
        Tick();
        return;
    }
    CQZDialog::OnTimer(id);
}

// The index is ignored: pressing any keyboard item, even the topic or the duration, works as the
// start/stop button.
void CDialogMeetingVoteSend::PressControl(int) { OnButton(); }

// On the duration item the up and down keys are left to the combo box, to change the minutes,
// instead of moving between items.
bool CDialogMeetingVoteSend::WantUpDownKeys(int index) {
    return index == kItemDuration || CQZDialog::WantUpDownKeys(index);
}

void CDialogMeetingVoteSend::OnCloseButton() { OnCancel(); }

void CDialogMeetingVoteSend::OnCancel() {
    // Closing is possible before the start and after the stop, not in between.
    if (m_bStarted != 0 && m_bStopped == 0) {
        return;
    }
    PostMeetingDialogClosed(*this, DLGCODE_VOTE_SEND);
}
