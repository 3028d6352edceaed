// The settings window's tab rules and the settings pages' keyboard rule as plain functions:
// which page a stored or requested index shows and what is written back, the wrap-around of
// Up and Down, the strip's rectangles, and the page walk that keeps Right/Down inside.
#include <gtest/gtest.h>

#include "framework/window/core/HotkeyManager.h"
#include "ui/settings/CDialogSettingPage.h"
#include "ui/settings/SettingTabs.h"

namespace {

// One row of the table: selected and requested go into SettingTabChange, the other fields are what
// must come out. A row with changed false has its shown and written values ignored, so they are
// only fillers there.
struct TabCase {
    const char* what;
    int selected;
    int requested;
    bool changed;
    int nowSelected;
    int shown;
    int written;
};

class SettingTabChangeTable : public ::testing::TestWithParam<TabCase> {};

TEST_P(SettingTabChangeTable, ShowsAndStores) {
    const TabCase& c = GetParam();
    const tag_SETTING_TAB_CHANGE r = SettingTabChange(c.selected, c.requested);
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(r.selected, c.nowSelected);
    // An unchanged result says nothing about shown and written. The reselect row (2, 2) therefore
    // passes whatever the function leaves in them.
    if (c.changed) {
        EXPECT_EQ(r.shown, c.shown);
        EXPECT_EQ(r.written, c.written);
    }
}

// Requests outside the five tabs fall into two groups. Below -1 the first page opens, so -3 gives
// selection 0 and writes 0. Above 4 no page opens, yet the selection becomes 5, so 7 gives
// selected 5, shown -1, written 5.
INSTANTIATE_TEST_SUITE_P(
    Stored, SettingTabChangeTable,
    ::testing::Values(
        // At opening the selection is -1: a stored -1 equals it and opens nothing.
        TabCase{"minus_one_opens_none", -1, -1, false, -1, -1, 0},
        TabCase{"minus_three_opens_general", -1, -3, true, 0, 0, 0},
        TabCase{"zero_general", -1, 0, true, 0, 0, 0},
        TabCase{"one_network", -1, 1, true, 1, 1, 1},
        TabCase{"two_video", -1, 2, true, 2, 2, 2},
        TabCase{"three_audio", -1, 3, true, 3, 3, 3},
        TabCase{"four_system_info", -1, 4, true, 4, 4, 4},
        TabCase{"five_opens_none_stores_five", -1, 5, true, 5, -1, 5},
        TabCase{"seven_opens_none_stores_five", -1, 7, true, 5, -1, 5},
        TabCase{"reselect_does_nothing", 2, 2, false, 2, -1, 0},
        TabCase{"switch_tab", 2, 3, true, 3, 3, 3}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SettingTabs, UpAndDownWrapAround) {
    EXPECT_EQ(SettingPrevTab(0), 4);
    EXPECT_EQ(SettingNextTab(4), 0);
    EXPECT_EQ(SettingNextTab(1), 2);
    EXPECT_EQ(SettingPrevTab(3), 2);
    // No tab selected yet, or the "none" selection of 5.
    EXPECT_EQ(SettingNextTab(-1), 0);
    EXPECT_EQ(SettingPrevTab(-1), 4);
    // Plain modulo arithmetic would not do for the values outside 0 to 4: (5 + 1) % 5 is 1, but
    // Down from 5 must land on 0.
    EXPECT_EQ(SettingNextTab(5), 0);
    EXPECT_EQ(SettingPrevTab(5), 4);
}

TEST(SettingTabs, RectanglesFollowTheMargins) {
    const RECT tab3 = SettingTabRect(3, 2, 36);
    EXPECT_EQ(tab3.left, 2);
    EXPECT_EQ(tab3.right, 106);
    // Each tab is 80 high, so tab 3 starts 3 * 80 = 240 below the top margin of 36.
    EXPECT_EQ(tab3.top, 36 + 240);
    EXPECT_EQ(tab3.bottom, 36 + 320);
    // The page begins at 105, one pixel inside the tabs' right edge of 106. The last two margins
    // come off the far sides: 680 - 2 = 678 and 470 - 8 = 462.
    const RECT page = SettingPageRect(RECT{0, 0, 680, 470}, 2, 36, 2, 8);
    EXPECT_EQ(page.left, 105);
    EXPECT_EQ(page.top, 36);
    EXPECT_EQ(page.right, 678);
    EXPECT_EQ(page.bottom, 462);
}

// Four items, the last one (3) current unless the case says otherwise.
tag_HOTKEY_WALK_STATE Walk(int current, bool wantUpDown = false) {
    tag_HOTKEY_WALK_STATE s;
    s.count = 4;
    for (int i = 0; i < 4; ++i) {
        s.usable[i] = true;
    }
    s.current = current;
    s.wantUpDown = wantUpDown;
    return s;
}

struct KeyCase {
    const char* what;
    int current;
    bool wantUpDown;
    UINT key;
    HOTKEY_WALK_ACTION action;
    int index;
};

class SettingPageKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SettingPageKeyTable, Walks) {
    const KeyCase& c = GetParam();
    const tag_HOTKEY_WALK_STEP step = SettingPageKey(Walk(c.current, c.wantUpDown), c.key);
    EXPECT_EQ(step.action, c.action);
    // Only these two actions carry an item index. The -1 in the other rows is never compared.
    if (c.action == HWA_FOCUS || c.action == HWA_PRESS) {
        EXPECT_EQ(step.index, c.index);
    }
}

// The combo_keeps_up and up_on_first_hands_back rows differ only in wantUpDown: with the flag set
// on item 0, Up stays with the control instead of handing the keyboard back, so the flag comes
// before the edge rule.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingPageKeyTable,
    ::testing::Values(
        KeyCase{"right_on_last_wraps", 3, false, HK_RIGHT, HWA_FOCUS, 0},
        KeyCase{"down_on_last_wraps", 3, false, HK_DOWN, HWA_FOCUS, 0},
        KeyCase{"down_in_the_middle_steps", 1, false, HK_DOWN, HWA_FOCUS, 2},
        KeyCase{"combo_keeps_down", 3, true, HK_DOWN, HWA_LEAVE_TO_CONTROL, -1},
        KeyCase{"combo_keeps_up", 0, true, HK_UP, HWA_LEAVE_TO_CONTROL, -1},
        KeyCase{"up_on_first_hands_back", 0, false, HK_UP, HWA_ACTIVATE_PREV, -1},
        KeyCase{"left_on_first_hands_back", 0, false, HK_LEFT, HWA_ACTIVATE_PREV, -1},
        KeyCase{"escape_cancels", 2, false, HK_ESCAPE, HWA_CANCEL, -1},
        KeyCase{"enter_presses", 2, false, HK_RETURN, HWA_PRESS, 2}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
