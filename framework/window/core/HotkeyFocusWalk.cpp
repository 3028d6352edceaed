/*
 * Decides what one key does to a row of controls, keeping no state between calls. HotkeyWalkKey
 * first leaves a control the arrows it wants, then answers with a press, a cancel, a hand-over or
 * a focus move. The before and after tests choose between the last two, and the next and previous
 * searches supply the index. The caller fills in the state and carries out the step.
 */
#include "framework/window/core/HotkeyFocusWalk.h"

#include "framework/window/core/HotkeyManager.h"

namespace {
bool Usable(const tag_HOTKEY_WALK_STATE& s, int i) {
    // The bounds are tested before the array is read, so an index of -1 or a count above 64 cannot
    // reach outside usable.
    return i >= 0 && i < HOTKEY_MAX_CONTROLS && i < s.count && s.usable[i];
}
}  // namespace

bool HotkeyKindWantsUpDown(HOTKEY_CONTROL_KIND kind) {
    return kind == HCK_COMBO || kind == HCK_LIST;
}

bool HotkeyKindWantsLeftRight(HOTKEY_CONTROL_KIND kind) { return kind == HCK_EDIT; }

bool HotkeyKindIsTextInput(HOTKEY_CONTROL_KIND kind) { return kind == HCK_EDIT; }

int HotkeyResetFocus(const tag_HOTKEY_WALK_STATE& s) {
    if (Usable(s, s.current)) {
        return s.current;
    }
    for (int i = 0; i < HOTKEY_MAX_CONTROLS; ++i) {
        if (Usable(s, i)) {
            return i;
        }
    }
    return s.current;
}

int HotkeyFocusNext(const tag_HOTKEY_WALK_STATE& s) {
    int start = s.current + 1;
    if (start >= HOTKEY_MAX_CONTROLS || start < 0) {
        start = 0;
    }
    for (int i = start; i < HOTKEY_MAX_CONTROLS; ++i) {
        if (Usable(s, i)) {
            return i;
        }
    }
    // Starts again from 0 and may come back to the current control. With 1 and 3 usable and 3
    // current, the first loop finds nothing and this one returns 1.
    for (int i = 0; i < HOTKEY_MAX_CONTROLS; ++i) {
        if (Usable(s, i)) {
            return i;
        }
    }
    return s.current;
}

int HotkeyFocusPrev(const tag_HOTKEY_WALK_STATE& s) {
    int start = s.current - 1;
    if (start < 0 || start >= HOTKEY_MAX_CONTROLS) {
        start = HOTKEY_MAX_CONTROLS - 1;
    }
    for (int i = start; i >= 0; --i) {
        if (Usable(s, i)) {
            return i;
        }
    }
    for (int i = HOTKEY_MAX_CONTROLS - 1; i >= 0; --i) {
        if (Usable(s, i)) {
            return i;
        }
    }
    return s.current;
}

// Does not wrap, unlike HotkeyFocusPrev; that is how HotkeyWalkKey notices the first usable
// control.
bool HotkeyHasUsableBefore(const tag_HOTKEY_WALK_STATE& s) {
    for (int i = 0; i < s.current && i < HOTKEY_MAX_CONTROLS; ++i) {
        if (Usable(s, i)) {
            return true;
        }
    }
    return false;
}

bool HotkeyHasUsableAfter(const tag_HOTKEY_WALK_STATE& s) {
    for (int i = s.current + 1; i < s.count && i < HOTKEY_MAX_CONTROLS; ++i) {
        if (Usable(s, i)) {
            return true;
        }
    }
    return false;
}

tag_HOTKEY_WALK_STEP HotkeyWalkKey(const tag_HOTKEY_WALK_STATE& s, UINT key) {
    tag_HOTKEY_WALK_STEP step;
    bool upDown = key == HK_UP || key == HK_DOWN;
    bool leftRight = key == HK_LEFT || key == HK_RIGHT;
    if ((upDown && s.wantUpDown) || (leftRight && s.wantLeftRight)) {
        step.action = HWA_LEAVE_TO_CONTROL;
        return step;
    }
    switch (key) {
    case HK_RETURN:
        // On an unusable control Enter leaves the action at HWA_NONE.
        if (Usable(s, s.current)) {
            step.action = HWA_PRESS;
            step.index = s.current;
        }
        break;
    case HK_ESCAPE:
        step.action = HWA_CANCEL;
        break;
    case HK_LEFT:
    case HK_UP:
        // With 0 and 2 usable and 0 current, Left hands over to the previous pane, but with
        // keepFocus it wraps and gives index 2.
        if (!s.keepFocus && !HotkeyHasUsableBefore(s)) {
            step.action = HWA_ACTIVATE_PREV;
        } else {
            step.action = HWA_FOCUS;
            step.index = HotkeyFocusPrev(s);
        }
        break;
    case HK_RIGHT:
    case HK_DOWN:
        if (!s.keepFocus && !HotkeyHasUsableAfter(s)) {
            step.action = HWA_ACTIVATE_NEXT;
        } else {
            step.action = HWA_FOCUS;
            step.index = HotkeyFocusNext(s);
        }
        break;
    default:
        break;
    }
    return step;
}
