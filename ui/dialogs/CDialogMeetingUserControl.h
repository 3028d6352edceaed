#pragma once
// The member control panel: a controller or host acts on one member of the room: his video
// and screen (for oneself: the own camera and a share of the own desktop), his removal, the
// floor, and his rights (PTZ control, remote mute, desktop control; snapshot and recording
// are kept hidden). It shows the member's record, refreshed every second; a member who left
// leaves the controls as they were and nothing is sent for him. Its close (Esc, the close
// button) posts (DLGCODE_MEETING_USER_CONTROL, 0) to the main window, which destroys it.
//
// UI thread only.

#include "framework/window/CQZDialog.h"
#include "framework/window/CZRButton2.h"

class CNUVROMeeting;

constexpr UINT IDD_MEETING_USER_CONTROL = 17111;
constexpr UINT IDC_USER_CONTROL_DESKTOP = 1102;
constexpr UINT IDC_USER_CONTROL_SCREEN = 100;
constexpr UINT IDC_USER_CONTROL_REMOVE = 106;
constexpr UINT IDC_USER_CONTROL_VIDEO = 1036;
constexpr UINT IDC_USER_CONTROL_MUTE = 1101;
constexpr UINT IDC_USER_CONTROL_SNAPSHOT = 1092;
constexpr UINT IDC_USER_CONTROL_FLOOR = 1096;
constexpr UINT IDC_USER_CONTROL_RECORD = 1093;
constexpr UINT IDC_USER_CONTROL_PTZ = 1094;

class CDialogMeetingUserControl : public CQZDialog {
public:
    // The meeting layer is borrowed: it is the main window's chain and outlives the dialog.
    CDialogMeetingUserControl(CNUVROMeeting* meeting, CWnd* parent);

    // Binds the panel to a member (his name in the title) and refreshes it.
    void SetUser(DWORD memberId);
    DWORD GetUser() const { return m_dwMemberId; }
    // The controls from the member's record; nothing when he is not in the room.
    void RefreshControls();
    // A control's action, as a click or Enter runs it.
    void DoAction(UINT id);
    CZRButton2* GetButton(UINT id);

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void PressControl(int index) override;
    void OnCloseButton() override;
    void OnCancel() override;
    void OnOK() override {}

private:
    // Camera n of the member: closed when open, else opened.
    void ToggleCamera(DWORD camera);
    void ShareOwnScreen();
    // A right of the record: its opposite is asked for.
    void TogglePermission(BYTE kind, BYTE bit);

    CNUVROMeeting* m_pMeeting;
    CZRButton2 m_btnDesktop;   // 1102
    CZRButton2 m_btnScreen;    // 100
    CZRButton2 m_btnRemove;    // 106
    CZRButton2 m_btnVideo;     // 1036
    CZRButton2 m_btnMute;      // 1101
    CZRButton2 m_btnSnapshot;  // 1092
    CZRButton2 m_btnFloor;     // 1096
    CZRButton2 m_btnRecord;    // 1093
    CZRButton2 m_btnPTZ;       // 1094
    DWORD m_dwMemberId = 0;
};
