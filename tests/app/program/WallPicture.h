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

// Opens the copy's own camera 0 from the user tree by the pointer (a double click on the own
// group, then on the own item) and waits up to timeoutMs for a cell to show its test picture:
// that cell, or -1.
int OpenOwnCamera(ProgramStage& stage, const XWindowInfo& main, XTestPointer& pointer, int timeoutMs);

}  // namespace wallpicture
