#pragma once
// The vote a controller or host starts: a topic, a duration of 1 to 10 minutes, the tally of
// the answers the meeting layer hands in, and a countdown in the title (the duration plus 10
// seconds). At the end of the time, by the button or by StopVote the vote stops: the stop is
// sent once the room has given the vote its id, and the dialog cannot start again. Its close
// is ignored while a started vote runs; afterwards it posts (DLGCODE_VOTE_SEND, 0) to the
// main window, which destroys it. Destroying it sends the stop of a known id.
//
// UI thread only.

#include <string>

#include "framework/window/CQZDialog.h"
#include "libs/uxora/UxoraControls.h"
#include "ui/dialogs/MeetingDialogRules.h"

class CNUVROMeeting;
class CEdit;
class CComboBox;

constexpr UINT IDD_VOTE_SEND = 17113;
constexpr UINT IDC_VOTE_SEND_TALLY = 1059;
constexpr UINT IDC_VOTE_SEND_TOPIC = 1024;
constexpr UINT IDC_VOTE_SEND_DURATION = 1126;
constexpr UINT IDC_VOTE_SEND_BUTTON = 1036;

class CDialogMeetingVoteSend : public CQZDialog {
public:
    // The meeting layer is borrowed: it is the main window's chain and outlives the dialog.
    CDialogMeetingVoteSend(CNUVROMeeting* meeting, CWnd* parent);
    ~CDialogMeetingVoteSend() override;

    // Sends the vote to one member (0: every member) while it is not stopped.
    void SendVote(DWORD peer);
    // Counts one answer and shows the tally; the vote id is not checked.
    void AddVoteResult(DWORD user, uint64_t voteId, int answer);
    void StopVote();
    // The room reported the start of the own vote.
    void SetVoteId(uint64_t id) { m_nVoteId = id; }
    // The start/stop button.
    void OnButton();
    // One second of timer 1.
    void Tick();

    uint64_t GetVoteId() const { return m_nVoteId; }
    int GetDuration() const { return m_nDuration; }
    bool IsStarted() const { return m_bStarted != 0; }
    bool IsStopped() const { return m_bStopped != 0; }
    const tag_VOTE_TALLY& GetTally() const { return m_Tally; }
    std::string GetTallyText() const;

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void PressControl(int index) override;
    bool WantUpDownKeys(int index) override;
    void OnCloseButton() override;
    void OnCancel() override;
    void OnOK() override {}

private:
    void ShowTally();
    // Stopped: the stop sent for a known id, the timer ended, the button disabled.
    void EndVote();
    void SendStop();

    CNUVROMeeting* m_pMeeting;
    CLabel m_Label;
    // Borrowed: children of this dialog.
    CEdit* m_pTopic = nullptr;
    CComboBox* m_pDuration = nullptr;
    CWnd* m_pButton = nullptr;
    std::string m_strTopic;  // ANSI
    uint64_t m_nVoteId = 0;
    int m_nDuration = 0;
    BYTE m_bStarted = 0;
    BYTE m_bStopped = 0;
    tag_VOTE_TALLY m_Tally;
    tag_MEETING_COUNTDOWN m_Countdown;
};
