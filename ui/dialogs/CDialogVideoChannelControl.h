#pragma once
// The small panel beside a video cell that gathers the commands for what the cell shows:
// title, full screen, mute, close, picture adjustment, video input, flip, network
// information, buffer time, PTZ bar, move to another cell, and in a meeting the remote
// settings and silence of a member's channel, or for a member's shared screen its remote
// control, frame rate and bit rate. Most local functions are posted to the cell as window
// commands. The enable and check rules are plain functions (ChannelControlRules.h); the
// panel gathers their input, renders their output and forwards clicks.
//
// The cell and the move-to dialog are held by weak references: screens destroy cells while
// the panel is open, and a cell that is gone is no target.
//
// UI thread only.

#include "framework/window/CQZDialog.h"
#include "framework/window/CZRButton2.h"
#include "platform/window/CWnd.h"
#include "ui/dialogs/ChannelControlRules.h"

class IVideoWallHost;
class VideoLayoutWindow;

constexpr UINT IDD_VIDEO_CHANNEL_CONTROL = 17107;
constexpr UINT IDC_CC_TITLE = 1091;
constexpr UINT IDC_CC_FULL_SCREEN = 1083;
constexpr UINT IDC_CC_MUTE = 1097;
constexpr UINT IDC_CC_CLOSE = 1037;
constexpr UINT IDC_CC_ADJUST = 1087;
constexpr UINT IDC_CC_INPUT = 1088;
constexpr UINT IDC_CC_FLIP = 1089;
constexpr UINT IDC_CC_NETWORK_INFO = 1076;
constexpr UINT IDC_CC_BUFFER = 1111;
constexpr UINT IDC_CC_PTZ = 1090;
constexpr UINT IDC_CC_MOVE_TO = 1093;
constexpr UINT IDC_CC_VIDEO_SETTINGS = 1098;
constexpr UINT IDC_CC_AUDIO_SETTINGS = 1099;
constexpr UINT IDC_CC_SILENCE = 1101;
constexpr UINT IDC_CC_REMOTE_CONTROL = 1092;
constexpr UINT IDC_CC_SCREEN_FPS = 1112;
constexpr UINT IDC_CC_SCREEN_KBPS = 1113;
constexpr UINT IDC_CC_COLOUR = 1084;
// The screen stream's bit rates (kbit/s) for the bit-rate combo's items 0..2.
constexpr DWORD kScreenKbps[3] = {128, 512, 1536};

class CDialogVideoChannelControl : public CQZDialog {
public:
    // The host (borrowed; it outlives the panel) is the video-wall layer.
    CDialogVideoChannelControl(CWnd* parent, IVideoWallHost* host);
    ~CDialogVideoChannelControl() override;

    // Retargets: refresh, buffer item, placement beside the cell, shared-screen controls.
    void SetVideoWindow(VideoLayoutWindow* cell);
    VideoLayoutWindow* GetVideoWindow() const;
    // Links the move-to dialog (null unlinks), hands it the cell and places it at this
    // panel's top-right corner.
    void SetMoveToDialog(CWnd* moveTo);
    // Gathers the rules' input and applies their output; also every second (timer 1).
    void UpdateControls();
    // What the last refresh was given and gave.
    tag_CHANNEL_CONTROL_INPUT GatherInput() const;
    const tag_CHANNEL_CONTROL_VIEW& GetView() const { return m_view; }
    CZRButton2* Button(int role);

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void OnMove(int x, int y) override;
    void OnOK() override;
    void OnCancel() override;
    void PressControl(int index) override;

private:
    void PostWindowCommand(LPARAM command);
    void OnButton(int role);
    void OnCombo(UINT id);
    void PlaceMoveTo();
    // The title for the cell, repainted when it changed.
    void RefreshTitle();

    IVideoWallHost* m_pHost;
    CWndRef m_target;
    CWndRef m_moveTo;
    CZRButton2 m_buttons[CCB_COUNT];
    tag_CHANNEL_CONTROL_VIEW m_view;
};
