#pragma once
// The owner-drawn tree's row geometry and colours as plain functions: icon and expand-box
// sizes for an item height, where they sit left of an item's text rectangle, which items get
// a box and how a row's background is filled.

#include "platform/Win32Types.h"

// Tree styles (the Win32 values) the painting reads.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
// Item state bits.
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_EXPANDED = 0x0020;

struct tag_TREE_PAINT_METRICS {
    int boxWidth, boxHeight;
    int iconWidth, iconHeight;
};
// Box = item height / 2 square; icon 16 x 16 at an item height of 20, else height x height.
tag_TREE_PAINT_METRICS TreePaintMetrics(int itemHeight);

// The icon's top-left is gap + icon width left of the text and centred in the row.
RECT TreeIconRect(const RECT& text, int gap, const tag_TREE_PAINT_METRICS& m);
// The expand box's left edge is 2 gaps, the icon and the box width left of the text; centred
// in the row.
RECT TreeBoxRect(const RECT& text, int gap, const tag_TREE_PAINT_METRICS& m);

// Whether the paint pass asks for an expand box, and whether one is then drawn.
bool TreeItemWantsBox(bool hasChildren, DWORD style, bool hasParent);
bool TreeItemShowsBox(bool hasChildren, DWORD style, bool hasParent);

// Row colours.
constexpr COLORREF TREE_GRID_COLOR = 0xEBEBEB;
constexpr COLORREF TREE_SELECT_FROM = RGB(255, 0, 0);
constexpr COLORREF TREE_SELECT_TO = RGB(196, 220, 247);
constexpr COLORREF TREE_SELECT_UNFOCUSED = 0x808080;
constexpr COLORREF TREE_HOT_COLOR = 0xEEEEEE;

enum TREE_ROW_FILL {
    TRF_NONE = 0,   // keeps the background colour
    TRF_GRADIENT,   // selected while the tree has the focus
    TRF_GREY,       // selected, tree without focus
    TRF_HOT,        // unselected item under the mouse
};
TREE_ROW_FILL TreeRowFill(bool selected, bool focused, bool hot);
