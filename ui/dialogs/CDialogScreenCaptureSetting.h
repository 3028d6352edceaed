#pragma once
// The popup over the cell that shows the terminal's own screen (own camera 7): the screen
// capture's frame rate and bit rate, the cell's mute, and whether viewers of the screen may
// drive its mouse and keyboard. Apply rewrites the [video_7] capture settings with capture
// type 6 and the shown rate and bit rate (every other key as read), stores the remote-control
// box, and restarts the capture. The popup sits centred below the cell's title strip; a press
// on it selects the cell, a double click toggles the cell's maximised state. Enter and Esc do
// nothing: the popup cannot be reopened once hidden.
//
// Owned by its cell, which destroys it before it goes. UI thread only.

#include "platform/window/CDialog.h"

class VideoLayoutWindow;

constexpr UINT IDD_SCREEN_CAPTURE_SETTING = 17084;
constexpr UINT IDC_SCREEN_SOFTWARE = 1184;
constexpr UINT IDC_SCREEN_SIZE = 1183;
constexpr UINT IDC_SCREEN_FPS = 1185;
constexpr UINT IDC_SCREEN_KBPS = 1186;
constexpr UINT IDC_SCREEN_MUTE = 1089;
constexpr UINT IDC_SCREEN_REMOTE_CONTROL = 1090;
constexpr UINT IDC_SCREEN_APPLY = 105;

// The frame-rate item for a stored rate: rates are offered from 1 to 30, so a rate outside
// is shown clamped into that range (a stored 60 shows 30).
int ScreenCaptureFpsItem(int fps);
// The bit-rate item for a stored rate: 2 above 1024 kbit/s, 1 above 512, else 0.
int ScreenCaptureKbpsItem(int kbps);
// The rate of a bit-rate item: 512, 1024 or 2000 kbit/s (items outside act as 0).
int ScreenCaptureItemKbps(int item);

class CDialogScreenCaptureSetting : public CDialog {
public:
    explicit CDialogScreenCaptureSetting(CWnd* parent);

    // The cell the popup works on (it becomes the popup's parent): the mute box shows the
    // cell's mute, then the popup is placed.
    void SetVideoWindow(VideoLayoutWindow* cell);
    VideoLayoutWindow* GetVideoWindow() const { return m_pCell; }
    // Centres the popup below the cell's 20-pixel title strip and shows it.
    void UpdatePosition();
    // The Apply button's action.
    void Apply();

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    // Borrowed: the owning cell.
    VideoLayoutWindow* m_pCell = nullptr;
};
