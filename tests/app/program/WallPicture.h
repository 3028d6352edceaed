#pragma once
// The pictures in a copy's video wall, read from the screen: the surface rectangle of each
// cell of the first screen's 2 x 2 grid (below the cell's 20-pixel title band, which carries
// changing figures of its own), whether it shows the media library's test picture (its upper
// colour bars), and whether that picture runs (two grabs apart in time differ). Shared by the
// process tests and the program benchmarks. Test thread only.

#include "app/program/ProgramStage.h"

class XTestPointer;

namespace wallpicture {

constexpr int kCells = 4;

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Cell `cell` (0..3, row by row) of the wall in `main`: right of the 260-pixel pane, inside
// the frame's title band and command bar; its surface less a margin of 2 pixels.
ScreenRect CellSurface(const XWindowInfo& main, int cell);

// Whether the grab shows the test picture's seven upper bars where the picture, stretched over
// the rectangle, puts them.
bool ShowsTestBars(const ScreenGrab& surface);

// How many cells of the wall show the test picture running: the bars, and a change between
// two grabs `apartMs` apart.
int RunningPictureCells(ProgramStage& stage, const XWindowInfo& main, int apartMs = 1000);

// The cell showing the test picture, looked for until waitMs have passed (0: one look);
// -1 when none does.
int WaitForTestPictureCell(ProgramStage& stage, const XWindowInfo& main, int waitMs);

// The own camera 0 opened from the own item of the user tree under the pointer (the own group
// unfolded first), and the cell that shows it, waited for up to waitMs; -1 when none does.
int OpenOwnCameraFromTree(ProgramStage& stage, const XWindowInfo& main, XTestPointer& pointer, int waitMs);

// A click in the middle of a cell's surface, which selects the cell (it takes the keyboard).
void ClickCell(XTestPointer& pointer, const XWindowInfo& main, int cell);

}  // namespace wallpicture
