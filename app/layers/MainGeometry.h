#pragma once
// The main window's geometry as plain functions of its state, so that the table of sizes and
// panels is tested without windows. Rectangles are in the main window's client coordinates.

#include "platform/Win32Types.h"

struct tag_MAIN_GEOMETRY_STATE {
    int clientWidth = 0;
    int clientHeight = 0;
    bool fullScreen = false;
    bool treeShown = true;
    bool bottomBarShown = true;
    int ptzBarHeight = 0;  // 0 while the PTZ bar is closed
};

struct tag_MAIN_GEOMETRY {
    RECT videoArea;
    RECT tree;    // empty in full screen
    RECT ptzBar;  // empty without the PTZ bar
    POINT titleButtons;
    POINT settingsButton;
    POINT hangUpButton;
};

// The video area: the client area in full screen; otherwise below the title band, inside
// the borders, above the command bar (5 px without it), right of the tree when shown and
// above the PTZ bar when open.
RECT MainVideoArea(const tag_MAIN_GEOMETRY_STATE& s);
tag_MAIN_GEOMETRY MainLayout(const tag_MAIN_GEOMETRY_STATE& s);
// The leave-full-screen button beside the right edge of the main window's rectangle.
RECT FullScreenButtonRect(const RECT& mainWindow);
// The top-left that centres a window of that size over the area.
POINT CenterInArea(const RECT& area, int width, int height);
