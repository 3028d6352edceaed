/*
 * Works out a tree row's layout and fill from plain values. The sizes from TreePaintMetrics feed
 * both rectangle functions, which place box, gap, icon and gap leftwards from the text.
 */
#include "framework/window/core/TreeGeometry.h"

tag_TREE_PAINT_METRICS TreePaintMetrics(int itemHeight) {
    tag_TREE_PAINT_METRICS m;
    m.boxWidth = m.boxHeight = itemHeight / 2;
    if (itemHeight == 20) {
        m.iconWidth = m.iconHeight = 16;
    } else {
        m.iconWidth = m.iconHeight = itemHeight;
    }
    return m;
}

RECT TreeIconRect(const RECT& text, int gap, const tag_TREE_PAINT_METRICS& m) {
    int left = text.left - gap - m.iconWidth;
    int top = text.top + (text.bottom - text.top - m.iconHeight) / 2;
    return RECT{left, top, left + m.iconWidth, top + m.iconHeight};
}

RECT TreeBoxRect(const RECT& text, int gap, const tag_TREE_PAINT_METRICS& m) {
    // With text at 100, a gap of 3 and item height 20, the icon starts at 81 and the box at 100 -
    // 6 - 16 - 10 = 68.
    int left = text.left - 2 * gap - m.iconWidth - m.boxWidth;
    int top = text.top + (text.bottom - text.top - m.boxHeight) / 2;
    return RECT{left, top, left + m.boxWidth, top + m.boxHeight};
}

bool TreeItemWantsBox(bool hasChildren, DWORD style, bool hasParent) {
    return hasChildren && ((style & TVS_LINESATROOT) != 0 || hasParent);
}

bool TreeItemShowsBox(bool hasChildren, DWORD style, bool hasParent) {
    return TreeItemWantsBox(hasChildren, style, hasParent) && (style & TVS_HASBUTTONS) != 0;
}

TREE_ROW_FILL TreeRowFill(bool selected, bool focused, bool hot) {
    // Selection outranks hover, so a selected row under the mouse keeps its selection fill.
    if (selected) {
        return focused ? TRF_GRADIENT : TRF_GREY;
    }
    return hot ? TRF_HOT : TRF_NONE;
}
