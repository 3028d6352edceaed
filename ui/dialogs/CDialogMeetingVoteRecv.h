#pragma once
// A vote another member started, as every other member answers it: the topic, the tally,
// the buttons agree, oppose and abstain (or the keys A, B and D) for one answer, and a
// countdown in the title. A vote whose time is 0 is over at once. Its close is ignored until
// the vote is over; then it posts (DLGCODE_VOTE_RECV, 0) to the main window, which destroys
// it.
//
// UI thread only.

#include <functional>
#include <string>

#include "framework/window/CQZDialog.h"
#include "libs/uxora/UxoraControls.h"
#include "ui/dialogs/MeetingDialogRules.h"

class CNUVROMeeting;

constexpr UINT IDD_VOTE_RECV = 17112;
constexpr UINT IDC_VOTE_RECV_TALLY = 1090;
constexpr UINT IDC_VOTE_RECV_TOPIC = 1024;
constexpr UINT IDC_VOTE_RECV_AGREE = 1121;
constexpr UINT IDC_VOTE_RECV_OPPOSE = 1122;
constexpr UINT IDC_VOTE_RECV_ABSTAIN = 1123;

class CDialogMeetingVoteRecv : public CQZDialog {
public:
    // The meeting layer is borrowed: it is the main window's chain and outlives the dialog.
    CDialogMeetingVoteRecv(CNUVROMeeting* meeting, CWnd* parent);

    // Seconds since 1970; tests step their own.
    void SetClock(std::function<uint64_t()> now) { m_Now = std::move(now); }

    // Times are the room's, in seconds since 1970; topic ANSI.
    void StartVote(DWORD initiator, uint64_t start, uint64_t end, const char* topic, DWORD agree, DWORD oppose,
                   DWORD abstain);
    void AddVoteResult(DWORD user, uint64_t voteId, int answer);
    void StopVote();
    bool IsVoteOver() const { return m_bOver != 0; }
    // 'A' agree, 'B' oppose, 'D' abstain, while the answer buttons are enabled.
    void OnVoteKey(UINT key);
    // The own answer (0 oppose, 1 agree, 2 abstain): once, while the vote runs.
    void Answer(int answer);
    // One second of timer 1.
    void Tick();

    uint64_t GetVoteId() const { return m_nStart; }
    int32_t GetSecondsToRun() const { return m_Countdown.total; }
    const tag_VOTE_TALLY& GetTally() const { return m_Tally; }
    std::string GetTallyText() const;

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void PressControl(int index) override;
    void OnCloseButton() override;
    void OnCancel() override;
    void OnOK() override {}

private:
    void ShowTally();
    CWnd* AnswerButton(int answer);

    CNUVROMeeting* m_pMeeting;
    CLabel m_Label;
    // Borrowed: a child of this dialog.
    CWnd* m_pTopic = nullptr;
    uint64_t m_nStart = 0;
    uint64_t m_nEnd = 0;
    DWORD m_dwInitiator = 0;
    tag_MEETING_COUNTDOWN m_Countdown;
    BYTE m_bOver = 0;
    tag_VOTE_TALLY m_Tally;
    std::function<uint64_t()> m_Now;
};
