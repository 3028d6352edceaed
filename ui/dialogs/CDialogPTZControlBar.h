#pragma once
// The strip of buttons that steers the pan-tilt-zoom camera behind one video cell: moves,
// zoom, focus, iris, auxiliary switches and presets, and a speed slider. A button acts while
// it is held: the press sends its start command to the cell, the release its stop command.
// The video-wall layer creates and destroys the bar and tells it which cell it serves.
//
// The bar remembers the command it still owes a release for, and the cell it went to: a
// retarget, a disable or the bar's destruction sends that release to the old cell first, so
// that no camera keeps moving because its button was never let go. The cell is held by a
// weak reference; a cell that is gone counts as no target.
//
// UI thread only.

#include "framework/window/CHotkeyDialog.h"
#include "platform/window/CWnd.h"

class IVideoWallHost;
class VideoLayoutWindow;

constexpr UINT IDD_PTZ_BAR = 17078;
constexpr UINT IDC_PTZ_CONTROL = 1090;
constexpr UINT IDC_PTZ_PRESET = 1091;
constexpr UINT IDC_PTZ_SPEED = 13020;
constexpr int PTZ_BAR_CONTROL_COUNT = 41;
constexpr int PTZ_BAR_INITIAL_SPEED = 50;

// One button of the bar and what it sends (command, parameter) on press and on release.
struct tag_PTZ_BUTTON {
    UINT id;
    const char* labelUtf8;
    DWORD press;
    DWORD pressParam;
    // The preset buttons send the preset combo's number instead of pressParam.
    bool presetParam;
    // 0: the button sends nothing on release.
    DWORD release;
};
// The 37 buttons in their table order.
extern const tag_PTZ_BUTTON kPTZButtons[37];
// The button of a control id, or null.
const tag_PTZ_BUTTON* FindPTZButton(UINT id);
// The preset number a typed text stands for: leading digits, clamped to 1..255.
DWORD PTZPresetFromText(const char* text);

class CDialogPTZControlBar : public CHotkeyDialog {
public:
    // The host (borrowed; it outlives the bar) is the video-wall layer.
    CDialogPTZControlBar(CWnd* parent, IVideoWallHost* host);
    ~CDialogPTZControlBar() override;

    // The cell the bar serves (null: none). Every control is enabled when the cell has
    // content, disabled otherwise. A command still held goes back to its old cell released.
    void SetVideoWindow(VideoLayoutWindow* cell);
    // The cell, or null when there is none or it is gone.
    VideoLayoutWindow* GetVideoWindow() const;
    BYTE GetLastSpeed() const { return m_bLastSpeed; }

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT code, UINT pos, CWnd* control) override;
    void OnOK() override;
    void PressControl(int index) override;

protected:
    // Where the commands go; a test overrides them to record.
    virtual void SendCommand(VideoLayoutWindow* cell, DWORD command, DWORD param);
    virtual void SendSpeed(VideoLayoutWindow* cell, BYTE speed);

private:
    void OnButton(const tag_PTZ_BUTTON& button, bool down);
    // Sends the release still owed, to the cell the press went to.
    void ReleaseHeld();
    DWORD PresetNumber() const;

    IVideoWallHost* m_pHost;
    CWndRef m_target;
    // The release owed for a held button (0: none) and the cell its press went to.
    DWORD m_dwHeldRelease = 0;
    CWndRef m_heldTarget;
    BYTE m_bLastSpeed = PTZ_BAR_INITIAL_SPEED;
};
