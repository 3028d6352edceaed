/*
 * Computes where the main window's panels and buttons go from a small state record, without
 * touching a window. MainLayout takes the video area from MainVideoArea and adds the tree, PTZ bar
 * and button positions; the last two functions work on a given rectangle alone.
 */
#include "app/layers/MainGeometry.h"

#include "app/frame/CDialogMainSkin.h"
#include "app/layers/CNUVRODlg.h"

RECT MainVideoArea(const tag_MAIN_GEOMETRY_STATE& s) {
    RECT r{0, 0, s.clientWidth, s.clientHeight};
    if (s.fullScreen) {
        return r;
    }
    r.top = MAIN_TITLE_HEIGHT;
    r.right -= MAIN_RIGHT_BORDER;
    r.bottom -= s.bottomBarShown ? MAIN_BOTTOM_HEIGHT : 5;
    r.left = s.treeShown ? MAIN_LEFT_BORDER + MAIN_TREE_WIDTH : MAIN_RIGHT_BORDER;
    // Taken off after the bottom band, so the PTZ bar sits between the video and that band.
    if (s.ptzBarHeight > 0) {
        r.bottom -= s.ptzBarHeight;
    }
    return r;
}

tag_MAIN_GEOMETRY MainLayout(const tag_MAIN_GEOMETRY_STATE& s) {
    tag_MAIN_GEOMETRY g{};
    g.videoArea = MainVideoArea(s);
    if (!s.fullScreen) {
        int treeHeight = s.clientHeight - MAIN_TITLE_HEIGHT - MAIN_BOTTOM_HEIGHT;
        if (s.treeShown && !s.bottomBarShown) {
            treeHeight = s.clientHeight - MAIN_TITLE_HEIGHT - 6;
        }
        // Filled in even while the tree is hidden; treeShown affects only its height here.
        g.tree = RECT{MAIN_LEFT_BORDER, MAIN_TITLE_HEIGHT, MAIN_LEFT_BORDER + MAIN_TREE_WIDTH,
                      MAIN_TITLE_HEIGHT + treeHeight};
        if (s.ptzBarHeight > 0) {
            const int x = MAIN_LEFT_BORDER + MAIN_TREE_WIDTH;
            const int y = s.clientHeight - MAIN_BOTTOM_HEIGHT - s.ptzBarHeight;
            g.ptzBar = RECT{x, y, s.clientWidth - MAIN_RIGHT_BORDER, y + s.ptzBarHeight};
        }
    }
    // Measured from the right edge, so they follow a resize: a width of 1024 gives 929 and 899.
    g.titleButtons = POINT{s.clientWidth - 95, 2};
    g.settingsButton = POINT{s.clientWidth - 125, 2};
    g.hangUpButton = POINT{60, 2};
    return g;
}

RECT FullScreenButtonRect(const RECT& mainWindow) {
    const int x = mainWindow.right - 20;
    const int y = (mainWindow.bottom - 40) / 2;
    return RECT{x, y, x + FULLSCREEN_BUTTON_SIZE, y + FULLSCREEN_BUTTON_SIZE};
}

// A window larger than the area sticks out evenly: 400 wide over 100 to 300 starts at 0.
POINT CenterInArea(const RECT& area, int width, int height) {
    return POINT{area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2};
}
