#pragma once
// The settings window's tab strip as plain functions: which tab a stored or requested index
// selects, which page that shows and what is written back to "data\nuvro.ini" [settting]
// index, the keyboard's wrap-around, and the rectangles of the tabs and of the page area.
// The window (CDialogSetting) renders and forwards; tests drive these without widgets.

#include "platform/Win32Types.h"

constexpr int SETTING_TAB_COUNT = 5;
constexpr int SETTING_TAB_WIDTH = 104;
constexpr int SETTING_TAB_HEIGHT = 80;
// The tab column is 100 px wide; four shading lines follow it, then the page area.
constexpr int SETTING_PAGE_OFFSET = 103;

// What a tab request does. `changed` false: the request equals the selected tab and nothing
// happens (no page is hidden or reloaded, nothing is written). Otherwise every page is
// hidden, `selected` becomes the selected tab (the request clamped: below 0 becomes 0, 6 or
// more becomes 5), `shown` is the page shown (-1 for none: 5 selects no page) and `written`
// the value stored.
struct tag_SETTING_TAB_CHANGE {
    bool changed = false;
    int selected = -1;
    int shown = -1;
    int written = 0;
};
tag_SETTING_TAB_CHANGE SettingTabChange(int selected, int requested);

// Down: the next tab, from the last (or no tab) to the first. Up: the previous tab, from the
// first (or no tab before the first selection) to the last.
int SettingNextTab(int selected);
int SettingPrevTab(int selected);

// Tab i: left = left margin, 104 wide, top = top margin + 80 i, 80 high.
RECT SettingTabRect(int index, int leftMargin, int topMargin);
// The area the pages take: the client rectangle less the margins, right of the tab column.
RECT SettingPageRect(const RECT& client, int leftMargin, int topMargin, int rightMargin,
                     int bottomMargin);
