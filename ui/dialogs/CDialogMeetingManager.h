#pragma once
// The meeting manager: the small panel of the bottom bar that starts a vote or a roll-call,
// switches the room's full-screen mode, starts and stops the local recording and switches
// the rotation of members' video. Vote, roll-call and full screen are a controller's or a
// host's; recording and rotation are everybody's. Opening the vote or roll-call dialog closes
// the manager. Its close posts (DLGCODE_MEETING_MANAGER, 0) to the main window, which
// destroys it.
//
// UI thread only.

#include "framework/window/CQZDialog.h"
#include "framework/window/CZRButton2.h"

class CNUVROMeeting;

constexpr UINT IDD_MEETING_MANAGER = 17075;
constexpr UINT IDD_MEETING_MANAGER_FORM = 17103;
constexpr UINT IDC_MEETING_MANAGER_RECORD = 1084;
constexpr UINT IDC_MEETING_MANAGER_FULL_SCREEN = 1083;
constexpr UINT IDC_MEETING_MANAGER_BOARD = 1080;
constexpr UINT IDC_MEETING_MANAGER_REGISTER = 1082;
constexpr UINT IDC_MEETING_MANAGER_VOTE = 1081;
constexpr UINT IDC_MEETING_MANAGER_LAYOUT_SYNC = 1079;
constexpr UINT IDC_MEETING_MANAGER_AV_SYNC = 1078;
constexpr UINT IDC_MEETING_MANAGER_ROTATION = 1085;

class CDialogMeetingManager : public CQZDialog {
public:
    // The meeting layer is borrowed: it is the main window's chain and outlives the dialog.
    CDialogMeetingManager(CNUVROMeeting* meeting, CWnd* parent);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PressControl(int index) override;
    void OnCloseButton() override;
    void OnCancel() override;
    void OnOK() override {}
    BOOL DestroyWindow() override;

    CZRButton2* GetButton(UINT id);

private:
    void OnVote();
    void OnRegister();
    void OnFullScreen();
    void OnRecord();
    void OnRotation();
    // Posts the close notification to the main window.
    void RequestClose();

    CNUVROMeeting* m_pMeeting;
    CZRButton2 m_btnRecord;      // 1084
    CZRButton2 m_btnFullScreen;  // 1083
    CZRButton2 m_btnBoard;       // 1080
    CZRButton2 m_btnRegister;    // 1082
    CZRButton2 m_btnVote;        // 1081
    CZRButton2 m_btnLayoutSync;  // 1079
    CZRButton2 m_btnAVSync;      // 1078
    CZRButton2 m_btnRotation;    // 1085
};
