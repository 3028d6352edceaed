#pragma once
// Moves a video cell's content to another screen and cell: buttons for the screens, the
// chosen screen's stored layout drawn as a map of frames, and OK, which swaps the target with
// the chosen cell (the video-wall layer's MoveWindowTo). The dialog stays open after OK.
//
// The selected screen is always one that exists (0..count − 1); a layout without cells
// selects nothing, and OK then moves nothing. The cell is held by a weak reference.
//
// UI thread only.

#include "framework/window/CQZDialog.h"
#include "platform/window/CWnd.h"

class CNUVROVWL;
class VideoLayoutWindow;

constexpr UINT IDD_VIDEO_MOVE_TO = 17108;
constexpr UINT IDC_MOVE_TO_SCREEN1 = 1064;
constexpr UINT IDC_MOVE_TO_SCREEN2 = 1066;
constexpr UINT IDC_MOVE_TO_SCREEN3 = 1067;
constexpr UINT IDC_MOVE_TO_SCREEN4 = 1068;
constexpr UINT IDC_MOVE_TO_PREVIEW = 1069;
constexpr UINT IDC_MOVE_TO_AREA = 1052;
constexpr int MOVE_TO_MAX_CELLS = 81;
// The screen the hidden preview button asks for; clamped like any other.
constexpr int MOVE_TO_PREVIEW_SCREEN = 100;

// A screen index into 0..count − 1 (0 when there is no screen count).
int ClampMoveToScreen(int screen, int count);
// The cell after (down) or before `selected` among `count`, wrapping; -1 without cells.
int StepMoveToCell(int selected, int count, bool down);

class CDialogVideoMoveTo : public CQZDialog {
public:
    // The wall (borrowed; it outlives the dialog) gives screens, layouts and the move.
    CDialogVideoMoveTo(CWnd* parent, CNUVROVWL* wall);
    ~CDialogVideoMoveTo() override;

    void SetVideoWindow(VideoLayoutWindow* cell);
    VideoLayoutWindow* GetVideoWindow() const;
    void SelectScreen(int screen);
    int GetSelectedScreen() const { return m_nSelectedScreen; }
    int GetSelectedCell() const { return m_nSelectedCell; }
    int GetCellCount() const { return m_nCellCount; }
    // Cell i's frame in the dialog's client coordinates.
    RECT GetCellFrame(int index) const;

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnHotkey(int slot, UINT key) override;
    void PressControl(int index) override;
    void DrawContent(CDC* pDC) override;
    void OnOK() override;
    void OnCancel() override;

private:
    // The selected screen's cells from its stored layout, for the drawing area's size.
    void ComputeCells();
    RECT AreaRect() const;

    CNUVROVWL* m_pWall;
    CWndRef m_target;
    int m_nSelectedScreen = 0;
    int m_nSelectedCell = -1;
    RECT m_rcCells[MOVE_TO_MAX_CELLS] = {};
    int m_nCellCount = 0;
};
