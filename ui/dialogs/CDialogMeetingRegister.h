#pragma once
// A roll-call another member started, as every other member signs it: a short signature and
// one sign-in before the time runs out (countdown in the title). A roll-call whose time is 0
// is over at once; once over, signing does nothing. A sign-in closes the dialog; it may be
// closed at any time and posts (DLGCODE_REGISTER, 0) to the main window, which destroys it.
//
// UI thread only.

#include <functional>
#include <string>

#include "framework/window/CQZDialog.h"
#include "ui/dialogs/MeetingDialogRules.h"

class CNUVROMeeting;

constexpr UINT IDD_REGISTER = 17110;
constexpr UINT IDC_REGISTER_TEXT = 1053;
constexpr UINT IDC_REGISTER_BUTTON = 1;
constexpr UINT IDC_REGISTER_LABEL = 1140;

class CDialogMeetingRegister : public CQZDialog {
public:
    // The meeting layer is borrowed: it is the main window's chain and outlives the dialog.
    CDialogMeetingRegister(CNUVROMeeting* meeting, CWnd* parent);

    // Seconds since 1970; tests step their own.
    void SetClock(std::function<uint64_t()> now) { m_Now = std::move(now); }

    // Times are the room's, in seconds since 1970.
    void StartRegister(DWORD initiator, uint64_t start, uint64_t end);
    void StopRegister();
    // Signs in with the edit's text and closes; nothing once over.
    void SendRegister();
    // One second of timer 1.
    void Tick();

    bool IsOver() const { return m_bOver != 0; }
    uint64_t GetRegisterId() const { return m_nStart; }
    int32_t GetSecondsToRun() const { return m_Countdown.total; }

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void PressControl(int index) override;
    void OnOK() override;
    void OnCloseButton() override;
    void OnCancel() override;

private:
    CNUVROMeeting* m_pMeeting;
    // Borrowed: children of this dialog.
    CWnd* m_pButton = nullptr;
    CWnd* m_pLabel = nullptr;
    CWnd* m_pText = nullptr;
    uint64_t m_nStart = 0;
    uint64_t m_nEnd = 0;
    DWORD m_dwInitiator = 0;
    tag_MEETING_COUNTDOWN m_Countdown;
    BYTE m_bOver = 0;
    std::function<uint64_t()> m_Now;
};
