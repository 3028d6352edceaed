/*
 * Checks the rules that turn a key press into a focus step, a press, a cancel or a handover to
 * another window. A short string pictures which controls are usable, State turns it into the
 * structure the functions take, and the results are plain values, so no window or Qt application
 * is needed. The main table runs as one parameterised test per row; the remaining tests cover the
 * helper functions and the keys a control keeps for itself.
 */
#include "framework/window/core/HotkeyFocusWalk.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/window/core/HotkeyManager.h"

namespace {

// A state from a picture of the controls: 'u' usable, '-' disabled or hidden.
tag_HOTKEY_WALK_STATE State(const std::string& controls, int current, bool keepFocus = false) {
    tag_HOTKEY_WALK_STATE s;
    // The count is the length of the picture, which must fit the usable array; an empty picture
    // means no controls.
    s.count = static_cast<int>(controls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
        s.usable[i] = controls[i] == 'u';
    }
    // Passed on unchecked, so tests can give an index that is negative or past the end.
    s.current = current;
    s.keepFocus = keepFocus;
    return s;
}

struct WalkCase {
    const char* name;
    const char* controls;
    int current;
    bool keepFocus;
    UINT key;
    HOTKEY_WALK_ACTION action;
    // The control to focus or press, or -1 for an action that concerns none.
    int index;
};

class HotkeyWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(HotkeyWalkTest, KeyGivesStep) {
    const WalkCase& c = GetParam();
    tag_HOTKEY_WALK_STEP step = HotkeyWalkKey(State(c.controls, c.current, c.keepFocus), c.key);
    EXPECT_EQ(step.action, c.action);
    EXPECT_EQ(step.index, c.index);
}

// In "u-uu" from 0, Down skips the disabled 1 and lands on 2. In "uuu-" from 2 nothing usable
// follows, so focus goes to the next window, while with keepFocus "-uu-" wraps from 2 to 1 and
// stays inside.
const WalkCase kWalkCases[] = {
    {"DownMovesToNextUsable", "u-uu", 0, false, HK_DOWN, HWA_FOCUS, 2},
    {"RightMovesLikeDown", "uu", 0, false, HK_RIGHT, HWA_FOCUS, 1},
    {"DownPastLastUsableHandsOver", "uuu-", 2, false, HK_DOWN, HWA_ACTIVATE_NEXT, -1},
    {"DownPastLastWrapsWithKeepFocus", "-uu-", 2, true, HK_DOWN, HWA_FOCUS, 1},
    {"UpBeforeFirstUsableHandsBack", "-uu", 1, false, HK_UP, HWA_ACTIVATE_PREV, -1},
    {"UpBeforeFirstWrapsWithKeepFocus", "-uu-", 1, true, HK_UP, HWA_FOCUS, 2},
    {"LeftMovesToPreviousUsable", "u-u", 2, false, HK_LEFT, HWA_FOCUS, 0},
    {"EnterPressesUsableControl", "uu", 1, false, HK_RETURN, HWA_PRESS, 1},
    {"EnterOnDisabledControlDoesNothing", "u-", 1, false, HK_RETURN, HWA_NONE, -1},
    {"EnterPastControlCountDoesNothing", "uu", 5, false, HK_RETURN, HWA_NONE, -1},
    {"EscCancels", "u", 0, false, HK_ESCAPE, HWA_CANCEL, -1},
    {"NoControlsHandsOverBothWays", "", 0, false, HK_DOWN, HWA_ACTIVATE_NEXT, -1},
    {"OtherKeyDoesNothing", "uu", 0, false, 'A', HWA_NONE, -1},
};

// gtest builds test names from these, so row names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Hotkey, HotkeyWalkTest, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HotkeyWalk, ControlKeepsTheKeysItWants) {
    // The current control is the middle one, so a step in either direction has a neighbour to land
    // on.
    tag_HOTKEY_WALK_STATE s = State("uuu", 1);
    s.wantUpDown = true;
    EXPECT_EQ(HotkeyWalkKey(s, HK_UP).action, HWA_LEAVE_TO_CONTROL);
    EXPECT_EQ(HotkeyWalkKey(s, HK_DOWN).action, HWA_LEAVE_TO_CONTROL);
    EXPECT_EQ(HotkeyWalkKey(s, HK_RIGHT).action, HWA_FOCUS);
    s.wantUpDown = false;
    s.wantLeftRight = true;
    EXPECT_EQ(HotkeyWalkKey(s, HK_LEFT).action, HWA_LEAVE_TO_CONTROL);
    EXPECT_EQ(HotkeyWalkKey(s, HK_DOWN).action, HWA_FOCUS);
    // Enter still presses: keeping the arrow keys does not keep this one.
    EXPECT_EQ(HotkeyWalkKey(s, HK_RETURN).action, HWA_PRESS);
}

TEST(HotkeyWalk, FocusStepsWrapAtTableEnds) {
    std::string all(64, 'u');
    EXPECT_EQ(HotkeyFocusNext(State(all, 63)), 0);
    // A negative index starts the search at the front.
    EXPECT_EQ(HotkeyFocusNext(State(all, -5)), 0);
    EXPECT_EQ(HotkeyFocusPrev(State(all, 0)), 63);
    EXPECT_EQ(HotkeyFocusPrev(State("u--u", 0)), 3);
    EXPECT_EQ(HotkeyFocusNext(State("u--u", 3)), 0);
    // Nothing usable: the current index stays.
    EXPECT_EQ(HotkeyFocusNext(State("---", 1)), 1);
    EXPECT_EQ(HotkeyFocusPrev(State("---", 1)), 1);
}

TEST(HotkeyWalk, ResetKeepsUsableCurrentElseFirstUsable) {
    EXPECT_EQ(HotkeyResetFocus(State("uuu", 2)), 2);
    // Control 2 is disabled, so the search begins at the front and gives 1, not the following 3.
    EXPECT_EQ(HotkeyResetFocus(State("-u-u", 2)), 1);
    // An index past the end is treated like an unusable control.
    EXPECT_EQ(HotkeyResetFocus(State("uu", 9)), 0);
    // With nothing usable the index comes back unchanged.
    EXPECT_EQ(HotkeyResetFocus(State("--", 1)), 1);
}

TEST(HotkeyWalk, KeysKeptByControlKind) {
    struct Row {
        HOTKEY_CONTROL_KIND kind;
        bool upDown, leftRight, text;
    };
    const Row rows[] = {
        {HCK_OTHER, false, false, false},
        {HCK_EDIT, false, true, true},
        {HCK_COMBO, true, false, false},
        {HCK_LIST, true, false, false},
    };
    for (const Row& r : rows) {
        // The kind is printed on failure to show which row of the table broke.
        EXPECT_EQ(HotkeyKindWantsUpDown(r.kind), r.upDown) << r.kind;
        EXPECT_EQ(HotkeyKindWantsLeftRight(r.kind), r.leftRight) << r.kind;
        EXPECT_EQ(HotkeyKindIsTextInput(r.kind), r.text) << r.kind;
    }
}

}  // namespace
