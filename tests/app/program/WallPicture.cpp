#include "app/program/WallPicture.h"

#include "platform/window/XTestPointer.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/window/XTestPointer.h"

namespace wallpicture {
namespace {

// The main window's frame: left border 8, pane 260, right border 9, title band 70, command
// bar 65; a cell's frame is 1 pixel and its title band 20.
constexpr int kAreaLeft = 8 + 260, kAreaTop = 70, kAreaRightBorder = 9, kAreaBottom = 65;
constexpr int kCellTitle = 20, kMargin = 2;
// Pixels that must differ between two grabs for the picture to count as running: the moving
// square covers far more at any cell size.
constexpr size_t kRunningPixels = 50;

// The test picture's upper bars at 75 %, left to right: grey, yellow, cyan, green, magenta,
// red, blue.
constexpr int kBars[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                             {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
constexpr int kTolerance = 45;  // the decoded stream is lossy and scaled

}  // namespace

ScreenRect CellSurface(const XWindowInfo& main, int cell) {
    const int w = (main.width - kAreaLeft - kAreaRightBorder) / 2;
    const int h = (main.height - kAreaTop - kAreaBottom) / 2;
    const int left = main.x + kAreaLeft + (cell % 2) * w;
    const int top = main.y + kAreaTop + (cell / 2) * h;
    ScreenRect r;
    r.x = left + 1 + kMargin;
    r.y = top + 1 + kCellTitle + kMargin;
    r.width = w - 2 - 2 * kMargin;
    r.height = h - 2 - kCellTitle - 2 * kMargin;
    return r;
}

bool ShowsTestBars(const ScreenGrab& surface) {
    if (surface.width < 70 || surface.height < 30) return false;
    for (int i = 0; i < 7; ++i) {
        const int x = (2 * i + 1) * surface.width / 14, y = surface.height / 3;
        const uint32_t p = surface.pixels[static_cast<size_t>(y) * static_cast<size_t>(surface.width) + static_cast<size_t>(x)];
        const int rgb[3] = {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                            static_cast<int>(p & 0xFF)};
        for (int c = 0; c < 3; ++c) {
            if (std::abs(rgb[c] - kBars[i][c]) > kTolerance) return false;
        }
    }
    return true;
}

int RunningPictureCells(ProgramStage& stage, const XWindowInfo& main, int apartMs) {
    const auto grab = [&](int cell) {
        const ScreenRect r = CellSurface(main, cell);
        return stage.Grab(r.x, r.y, r.width, r.height);
    };
    std::vector<ScreenGrab> first;
    for (int cell = 0; cell < kCells; ++cell) first.push_back(grab(cell));
    std::this_thread::sleep_for(std::chrono::milliseconds(apartMs));
    int running = 0;
    for (int cell = 0; cell < kCells; ++cell) {
        const ScreenGrab now = grab(cell);
        if (ShowsTestBars(now) && CountDifferentPixels(first[static_cast<size_t>(cell)], now) > kRunningPixels) {
            ++running;
        }
    }
    return running;
}

int OpenOwnCamera(ProgramStage& stage, const XWindowInfo& main, XTestPointer& pointer, int timeoutMs) {
    // The own group and the own item of the user tree (left border 8 px, title band 70 px, tab
    // strip 40 px, rows of 20 px indented 19 px, the name after a 22 px icon).
    constexpr int kOwnGroupX = 8 + 22 + 12, kOwnGroupY = 70 + 40 + 10;
    constexpr int kOwnItemX = 8 + 19 + 22 + 12, kOwnItemY = 70 + 40 + 20 + 10;
    const auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    pointer.MoveTo(main.x + kOwnGroupX, main.y + kOwnGroupY);
    pause(200);
    pointer.DoubleClick();
    pause(800);  // past the double-click time
    pointer.MoveTo(main.x + kOwnItemX, main.y + kOwnItemY);
    pause(200);
    pointer.DoubleClick();
    pause(800);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (int i = 0; i < kCells; ++i) {
            const ScreenRect r = CellSurface(main, i);
            if (ShowsTestBars(stage.Grab(r.x, r.y, r.width, r.height))) return i;
        }
        if (std::chrono::steady_clock::now() >= end) return -1;
        pause(100);
    }
}

}  // namespace wallpicture
