#pragma once
// The audio manager: the local sound switches (mute all video, all device video, all hosts,
// all attendees; voice-activated switching), kept in "data\nuvro.ini" [AudioManager] as 0/1
// and applied to the video wall at once, and for the room's controller the meeting-wide
// rules (the whole room muted, all hosts or all attendees may speak, how many may speak at
// once), sent to the room. The meeting-wide boxes show the room's state at opening time. Its
// close (Esc, the close button) posts (DLGCODE_AUDIO_MANAGER, 0) to the main window, which
// destroys it.
//
// UI thread only.

#include "framework/window/CQZDialog.h"

class CNUVROMeeting;
class CComboBox;

constexpr UINT IDD_AUDIO_MANAGER = 17074;
constexpr UINT IDD_AUDIO_MANAGER_FORM = 17102;
constexpr UINT IDC_AUDIO_ALL_VIDEO_MUTE = 1073;
constexpr UINT IDC_AUDIO_ALL_MONITOR_MUTE = 1074;
constexpr UINT IDC_AUDIO_ALL_HOST_MUTE = 1075;
constexpr UINT IDC_AUDIO_ALL_ATTENDEE_MUTE = 1076;
constexpr UINT IDC_AUDIO_VOICE_SWITCHING = 1071;
constexpr UINT IDC_AUDIO_MEETING_MUTE = 1080;
constexpr UINT IDC_AUDIO_HOSTS_SPEAK = 1072;
constexpr UINT IDC_AUDIO_ATTENDEES_SPEAK = 1078;
constexpr UINT IDC_AUDIO_MAX_SPEAKERS = 1077;

// The [AudioManager] switches (0/1, default 0), read at the point of use.
bool ReadAllVideoMute();
bool ReadAllMonitorMute();
bool ReadAllHostMute();
bool ReadAllAttendeeMute();
bool ReadMeetingYYJL();

class CDialogAudioManager : public CQZDialog {
public:
    // The meeting layer is borrowed: it is the main window's chain and outlives the dialog.
    CDialogAudioManager(CNUVROMeeting* meeting, CWnd* parent);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Enter on a box works as a click on it.
    void PressControl(int index) override;
    bool WantUpDownKeys(int index) override;
    void OnCloseButton() override;
    void OnCancel() override;
    void OnOK() override {}

private:
    // A box's state is now `on`: written and applied (local) or sent (meeting-wide).
    void OnBox(UINT id, bool on);

    CNUVROMeeting* m_pMeeting;
    CComboBox* m_pSpeakers = nullptr;  // borrowed: a child of this dialog
};
