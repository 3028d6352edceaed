/*
 * Lets the user answer, once, a vote that another member started. StartVote stores the vote and
 * starts a one-second timer; button clicks, keyboard items and letter keys then all end in Answer,
 * which sends the choice, counts it and locks the three buttons. Results handed to AddVoteResult
 * change only the tally. The end of the countdown or a call of StopVote sets m_bOver, and until
 * then OnCancel refuses to close the window.
 */
#include "ui/dialogs/CDialogMeetingVoteRecv.h"

#include <ctime>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVROMeeting.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "ui/dialogs/MeetingDialogLook.h"

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 1000;

// The tally across the top, the read-only topic under it, the three answers in the last row.
void VoteRecvTemplate(DialogTemplate& t) {
    t.width = 360;
    t.height = 220;
    t.style = WS_POPUP;
    t.Control(IDC_VOTE_RECV_TALLY, CONTROL_STATIC, "", RECT{12, 44, 348, 76}, SS_CENTER)
        .Control(IDC_VOTE_RECV_TOPIC, CONTROL_EDIT, "", RECT{12, 84, 348, 160}, ES_READONLY)
        .Control(IDC_VOTE_RECV_AGREE, CONTROL_BUTTON, "同意", RECT{24, 170, 116, 200})
        .Control(IDC_VOTE_RECV_OPPOSE, CONTROL_BUTTON, "反对", RECT{134, 170, 226, 200})
        .Control(IDC_VOTE_RECV_ABSTAIN, CONTROL_BUTTON, "弃权", RECT{244, 170, 336, 200});
}
const DialogTemplateRegistrar kVoteRecvTemplate(IDD_VOTE_RECV, VoteRecvTemplate);

// Keyboard items 0 agree, 1 oppose, 2 abstain, and their answer codes.
constexpr int kItemAnswers[] = {VOTE_ANSWER_AGREE, VOTE_ANSWER_OPPOSE, VOTE_ANSWER_ABSTAIN};

}  // namespace

// The default clock gives whole seconds since 1970, the unit of the start and end times that
// StartVote compares it with.
CDialogMeetingVoteRecv::CDialogMeetingVoteRecv(CNUVROMeeting* meeting, CWnd* parent)
    : CQZDialog(IDD_VOTE_RECV, parent),
      m_pMeeting(meeting),
      m_Now([] { return static_cast<uint64_t>(time(nullptr)); }) {
    ApplyMeetingDialogLook(*this, parent, "vote_title");
}

BOOL CDialogMeetingVoteRecv::OnInitDialog() {
    CQZDialog::OnInitDialog();
    SubclassDlgItem(IDC_VOTE_RECV_TALLY, &m_Label);
    StyleTallyLabel(m_Label);
    m_pTopic = GetDlgItem(IDC_VOTE_RECV_TOPIC);
    // The controls follow the order of kItemAnswers, so PressControl can turn a keyboard index
    // straight into an answer: index 1 is the oppose button and sends VOTE_ANSWER_OPPOSE.
    for (int i = 0; i < 3; ++i) {
        m_pControls[i] = AnswerButton(kItemAnswers[i]);
    }
    SetItemCount(3);
    SetItemIndex(0);
    ShowTally();
    if (CHotkeyManager* manager = Manager(); manager != nullptr && manager->RegisterWindow(HOTKEY_SLOT_VOTE, this)) {
        manager->ActivateSlot(HOTKEY_SLOT_VOTE, 0);
    }
    return FALSE;
}

BOOL CDialogMeetingVoteRecv::DestroyWindow() {
    KillTimer(kTimer);
    return CQZDialog::DestroyWindow();
}

// Each code other than agree and oppose yields the abstain button.
CWnd* CDialogMeetingVoteRecv::AnswerButton(int answer) {
    switch (answer) {
    case VOTE_ANSWER_AGREE:
        return GetDlgItem(IDC_VOTE_RECV_AGREE);
    case VOTE_ANSWER_OPPOSE:
        return GetDlgItem(IDC_VOTE_RECV_OPPOSE);
    default:
        return GetDlgItem(IDC_VOTE_RECV_ABSTAIN);
    }
}

std::string CDialogMeetingVoteRecv::GetTallyText() const { return VoteTallyText(m_Tally); }

void CDialogMeetingVoteRecv::ShowTally() { m_Label.SetText(GetTallyText().c_str()); }

void CDialogMeetingVoteRecv::StartVote(DWORD initiator, uint64_t start, uint64_t end, const char* topic, DWORD agree,
                                       DWORD oppose, DWORD abstain) {
    m_dwInitiator = initiator;
    m_nStart = start;
    m_nEnd = end;
    // The counts passed in become the starting tally, so answers given before this window opened
    // are included.
    m_Tally.agree = static_cast<int32_t>(agree);
    m_Tally.oppose = static_cast<int32_t>(oppose);
    m_Tally.abstain = static_cast<int32_t>(abstain);
    // The running time is worked out from the local clock at this moment; afterwards the countdown
    // advances by timer ticks and does not read the clock again.
    m_Countdown = {MeetingSecondsToRun(start, end, m_Now()), 0};
    if (m_pTopic != nullptr) {
        m_pTopic->SetWindowText(topic != nullptr ? topic : "");
    }
    ShowTally();
    if (m_Countdown.total > 0) {
        SetTimer(kTimer, kTimerMs);
    } else {
        // A vote without time is over at once: else its window could never be closed.
        StopVote();
    }
}

// Neither the user nor the vote id is looked at: each call counts one answer, so a result handed
// in twice counts twice.
void CDialogMeetingVoteRecv::AddVoteResult(DWORD, uint64_t, int answer) {
    m_Tally.Count(answer);
    ShowTally();
}

void CDialogMeetingVoteRecv::StopVote() {
    // From here on Tick and Answer return early and OnCancel may close the window. A second call
    // only repeats the same settings.
    m_bOver = 1;
    KillTimer(kTimer);
    for (int answer : kItemAnswers) {
        if (CWnd* button = AnswerButton(answer)) {
            button->EnableWindow(FALSE);
        }
    }
    m_strTitle = GetLanguageString("NUVRO", "vote_over_title");
    Invalidate();
}

void CDialogMeetingVoteRecv::Answer(int answer) {
    CWnd* chosen = AnswerButton(answer);
    // A start time of 0 means that no vote has been set yet. The enabled state of the button
    // doubles as the record of an answer already given, since the first answer disables all three.
    if (m_nStart == 0 || m_bOver != 0 || chosen == nullptr || !chosen->IsWindowEnabled()) {
        return;
    }
    m_pMeeting->SendVoteAnswer(m_nStart, static_cast<BYTE>(answer));
    // The own answer is added here, so the tally on screen moves without waiting for a message
    // from the room.
    m_Tally.Count(answer);
    ShowTally();
    // The check mark still shows which answer was chosen after the buttons are disabled.
    if (auto* button = dynamic_cast<CButton*>(chosen)) {
        button->SetCheck(1);
    }
    for (int other : kItemAnswers) {
        AnswerButton(other)->EnableWindow(FALSE);
    }
}

// The keys pass through Answer and so meet the same checks as a click; other keys are ignored.
void CDialogMeetingVoteRecv::OnVoteKey(UINT key) {
    switch (key) {
    case 'A':
        Answer(VOTE_ANSWER_AGREE);
        break;
    case 'B':
        Answer(VOTE_ANSWER_OPPOSE);
        break;
    case 'D':
        Answer(VOTE_ANSWER_ABSTAIN);
        break;
    default:
        break;
    }
}

void CDialogMeetingVoteRecv::Tick() {
    // A timer message that was already queued can still arrive after KillTimer; it must not put a
    // countdown back over the final title.
    if (m_bOver != 0) {
        return;
    }
    const int32_t left = m_Countdown.Tick();
    if (left > 0) {
        m_strTitle = CountdownTitle(GetLanguageString("NUVRO", "vote_title"), left);
        Invalidate();
    } else {
        StopVote();
    }
}

BOOL CDialogMeetingVoteRecv::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only clicks on the three answers are taken; other notifications and controls go to the base
    // class.
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        switch (LOWORD(static_cast<DWORD>(wParam))) {
        case IDC_VOTE_RECV_AGREE:
            Answer(VOTE_ANSWER_AGREE);
            return TRUE;
        case IDC_VOTE_RECV_OPPOSE:
            Answer(VOTE_ANSWER_OPPOSE);
            return TRUE;
        case IDC_VOTE_RECV_ABSTAIN:
            Answer(VOTE_ANSWER_ABSTAIN);
            return TRUE;
        default:
            break;
        }
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogMeetingVoteRecv::OnTimer(UINT_PTR id) {
    if (id == kTimer) {
        Tick();
        return;
    }
    CQZDialog::OnTimer(id);
}

void CDialogMeetingVoteRecv::PressControl(int index) {
    if (index >= 0 && index < 3) {
        Answer(kItemAnswers[index]);
    }
}

void CDialogMeetingVoteRecv::OnCloseButton() { OnCancel(); }

void CDialogMeetingVoteRecv::OnCancel() {
    // A running vote keeps its window, whether or not the user has answered. The close is posted,
    // so this handler returns before the main window destroys the dialog.
    if (m_bOver == 0) {
        return;
    }
    PostMeetingDialogClosed(*this, DLGCODE_VOTE_RECV);
}
