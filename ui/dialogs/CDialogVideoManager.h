#pragma once
// The video manager: the small panel of the bottom bar that switches the terminal's own
// cameras on and off, clears a screen of the wall, closes all video, starts or stops the
// recording of everything and shows or hides the PTZ bar. Each button acts at once through
// the host; once a second the camera buttons follow the cameras' real state (a camera opened
// from the tree or by a drag checks its button). Clearing a screen and closing all video ask
// first, with a box that cancels itself after 10 seconds. Its close (Esc, the close button)
// posts (DLGCODE_VIDEO_MANAGER, 0) to the main window, which destroys it.
//
// UI thread only.

#include "framework/window/CQZDialog.h"
#include "framework/window/CZRButton2.h"

class IVideoManagerHost;

constexpr UINT IDD_VIDEO_MANAGER = 17101;
constexpr UINT IDC_VIDEO_MANAGER_CAMERA0 = 1056;  // own cameras 0..7: 1056..1063
constexpr UINT IDC_VIDEO_MANAGER_SCREEN0 = 1064;  // clear screen 0; 1..3 are 1066..1068
constexpr UINT IDC_VIDEO_MANAGER_SCREEN1 = 1066;
constexpr UINT IDC_VIDEO_MANAGER_SCREEN2 = 1067;
constexpr UINT IDC_VIDEO_MANAGER_SCREEN3 = 1068;
constexpr UINT IDC_VIDEO_MANAGER_PREVIEW = 1069;  // hidden; nothing shows it
constexpr UINT IDC_VIDEO_MANAGER_CLOSE_ALL = 1070;
constexpr UINT IDC_VIDEO_MANAGER_RECORD = 1073;
constexpr UINT IDC_VIDEO_MANAGER_PTZ = 1074;
constexpr int VIDEO_MANAGER_CAMERAS = 8;
constexpr int VIDEO_MANAGER_BUTTONS = 16;
constexpr UINT_PTR VIDEO_MANAGER_TIMER = 1;

// The manager's time limits; tests pass shorter ones.
struct tag_VIDEO_MANAGER_TIMING {
    UINT refreshMs = 1000;       // timer 1: the camera buttons follow the cameras
    UINT confirmSeconds = 10;    // the confirmation box's countdown
    UINT confirmTickMs = 1000;   // one second of that countdown
};

class CDialogVideoManager : public CQZDialog {
public:
    // Host and main window are borrowed: both outlive the dialog.
    CDialogVideoManager(IVideoManagerHost* host, CWnd* mainWnd);

    // Before Create.
    void SetTiming(const tag_VIDEO_MANAGER_TIMING& timing) { m_Timing = timing; }

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    // Enter on keyboard item i works as a click on its button.
    void PressControl(int index) override;
    void OnCloseButton() override;
    void OnCancel() override;
    void OnOK() override {}

    // The button of a control id, or null.
    CZRButton2* GetButton(UINT id);
    // The control id of keyboard item i (0..15), or 0.
    static UINT ItemControl(int index);

private:
    void OnCamera(int camera);
    void OnClearScreen(int screen);
    void OnCloseAll();
    void OnRecord();
    void OnPTZ();
    // The modal question with this dialog's title; true on OK. A countdown end is a cancel.
    bool Confirm(const char* textAnsi);
    // Runs the button's action when it is enabled.
    void Press(UINT id);
    void ActivatePane();

    IVideoManagerHost* m_pHost;
    tag_VIDEO_MANAGER_TIMING m_Timing;
    CZRButton2 m_btnCamera[VIDEO_MANAGER_CAMERAS];  // 1056..1063
    CZRButton2 m_btnScreen[4];                      // 1064, 1066, 1067, 1068
    CZRButton2 m_btnPreview;                        // 1069
    CZRButton2 m_btnCloseAll;                       // 1070
    CZRButton2 m_btnRecord;                         // 1073
    CZRButton2 m_btnPTZ;                            // 1074
};
