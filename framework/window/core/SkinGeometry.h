#pragma once
// Where each piece of a dialog skin goes for a client size, which corner pixels leave the
// window region, and the modal countdown: plain functions the skinned dialog renders.

#include <functional>
#include <vector>

#include "platform/Win32Types.h"

// The skin's band sizes (the skinned dialog's defaults).
struct tag_SKIN_METRICS {
    int topBand = 31;       // title band height; top-left corner and top tile size
    int bottomCorner = 29;  // bottom corners and bottom tile size
    int topRightWidth = 50;
    int leftEdgeWidth = 2;
    int rightEdgeWidth = 2;
};

// One copy from the skin bitmap into the composed background.
struct tag_SKIN_BLIT {
    int dstX, dstY;
    int srcX, srcY;
    int width, height;
};

// The copies that compose a W x H background from a BW x BH skin, in drawing order: top-left
// corner, top tiles, top-right corner, left tiles, right tiles, bottom-left corner, bottom
// tiles, bottom-right corner. Later copies overdraw earlier ones. Empty for a client or skin
// without area or a band size below 1.
std::vector<tag_SKIN_BLIT> SkinComposePlan(int W, int H, int BW, int BH,
                                           const tag_SKIN_METRICS& m);

// The colour-key pixels that leave the window region: every pixel of 0xFF00FF within the
// 30 x 30 squares of the two top corners and the 20 x 20 squares of the two bottom corners
// of a W x H picture (each pixel once, where squares overlap on a small picture).
constexpr COLORREF SKIN_KEY_COLOR = 0xFF00FF;
std::vector<POINT> SkinRegionHoles(int W, int H, const std::function<COLORREF(int x, int y)>& pixel);

// The logo drawn at (5, 4) is scaled to a height of 26; the title starts 7 px after it.
int SkinLogoWidth(int logoW, int logoH);
int SkinTitleLeft(int logoW, int logoH);

// The modal countdown: each 1000 ms tick shows the value, then counts down; the tick that
// finds the value below 1 also cancels the dialog. A start of 15 shows 15 .. 0 and cancels
// on the sixteenth tick.
struct tag_SKIN_COUNTDOWN_TICK {
    int shown;    // the value drawn as "<%d>"
    bool cancel;  // stop the timer and cancel the dialog
};
tag_SKIN_COUNTDOWN_TICK SkinCountdownTick(int& countdown);
