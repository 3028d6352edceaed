/*
 * Works out tab selection, keyboard stepping and rectangles from the arguments alone, leaving it
 * to the caller to keep the selected index and apply the result.
 */
#include "ui/settings/SettingTabs.h"

tag_SETTING_TAB_CHANGE SettingTabChange(int selected, int requested) {
    tag_SETTING_TAB_CHANGE c;
    c.selected = selected;
    // The raw request is compared before clamping: with 5 selected, a request of 9 still reports a
    // change, although it ends at 5 again.
    if (requested == selected) {
        return c;
    }
    c.changed = true;
    int clamped = requested;
    if (clamped < 0) {
        clamped = 0;
    } else if (clamped >= SETTING_TAB_COUNT + 1) {
        clamped = SETTING_TAB_COUNT;
    }
    c.selected = clamped;
    c.shown = clamped < SETTING_TAB_COUNT ? clamped : -1;
    c.written = clamped;
    return c;
}

int SettingNextTab(int selected) {
    return selected < 0 || selected + 1 >= SETTING_TAB_COUNT ? 0 : selected + 1;
}

int SettingPrevTab(int selected) {
    if (selected <= 0) {
        return SETTING_TAB_COUNT - 1;
    }
    // From 5, the selection without a page, the step back lands on 4; anything higher also goes to
    // 4.
    return selected > SETTING_TAB_COUNT ? SETTING_TAB_COUNT - 1 : selected - 1;
}

RECT SettingTabRect(int index, int leftMargin, int topMargin) {
    const int top = topMargin + SETTING_TAB_HEIGHT * index;
    return RECT{leftMargin, top, leftMargin + SETTING_TAB_WIDTH, top + SETTING_TAB_HEIGHT};
}

RECT SettingPageRect(const RECT& client, int leftMargin, int topMargin, int rightMargin,
                     int bottomMargin) {
    return RECT{client.left + leftMargin + SETTING_PAGE_OFFSET, topMargin, client.right - rightMargin,
                client.bottom - bottomMargin};
}
