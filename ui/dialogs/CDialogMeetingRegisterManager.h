#pragma once
// The roll-call a controller or host starts: a duration of 1 to 60 minutes, the list of the
// members' sign-ins (name, time, text) and the count of them against the members expected,
// and a countdown in the title (the duration plus 10 seconds). At the end of the time, by
// the button or by StopRegister it stops: the stop is sent once the room has given the
// roll-call its id, later sign-ins are not listed, and it cannot start again. Its close is
// ignored while a started roll-call runs; afterwards it posts (DLGCODE_REGISTER_MANAGER, 0)
// to the main window, which destroys it. Destroying it sends the stop of a known id.
//
// UI thread only.

#include <string>

#include "framework/window/CQZDialog.h"
#include "libs/uxora/UxoraControls.h"
#include "ui/dialogs/MeetingDialogRules.h"

class CNUVROMeeting;
class CComboBox;
class CListCtrl;

constexpr UINT IDD_REGISTER_MANAGER = 17114;
constexpr UINT IDC_REGISTER_MANAGER_STATUS = 1059;
constexpr UINT IDC_REGISTER_MANAGER_LIST = 1057;
constexpr UINT IDC_REGISTER_MANAGER_DURATION = 1126;
constexpr UINT IDC_REGISTER_MANAGER_BUTTON = 1;

class CDialogMeetingRegisterManager : public CQZDialog {
public:
    // The meeting layer is borrowed: it is the main window's chain and outlives the dialog.
    CDialogMeetingRegisterManager(CNUVROMeeting* meeting, CWnd* parent);
    ~CDialogMeetingRegisterManager() override;

    // A sign-in (time in seconds since 1970, text ANSI); nothing once stopped.
    void AddRegisterResult(DWORD user, uint64_t time, const char* text);
    void StopRegister();
    // The room reported the start of the own roll-call.
    void SetRegisterId(uint64_t id) { m_nRegisterId = id; }
    // The start/stop button.
    void OnButton();
    // One second of timer 1.
    void Tick();

    uint64_t GetRegisterId() const { return m_nRegisterId; }
    int GetDuration() const { return m_nDuration; }
    bool IsStarted() const { return m_bStarted != 0; }
    bool IsStopped() const { return m_bStopped != 0; }
    int GetAnswerCount() const { return m_nAnswers; }
    CListCtrl* GetList() const { return m_pList; }
    std::string GetStatusText();

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void PressControl(int index) override;
    bool WantUpDownKeys(int index) override;
    void OnOK() override;
    void OnCloseButton() override;
    void OnCancel() override;

private:
    void ShowStatus();
    void EndRegister();
    void SendStop();

    CNUVROMeeting* m_pMeeting;
    CWnd* m_pButton = nullptr;  // borrowed: children of this dialog
    CComboBox* m_pDuration = nullptr;
    CLabel m_Label;
    CListCtrl* m_pList = nullptr;
    uint64_t m_nRegisterId = 0;
    int m_nDuration = 0;
    BYTE m_bStarted = 0;
    BYTE m_bStopped = 0;
    tag_MEETING_COUNTDOWN m_Countdown;
    int m_nAnswers = 0;
};
