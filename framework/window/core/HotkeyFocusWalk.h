#pragma once
// The control walk of a keyboard dialog as plain functions over a plain state, so that the
// rules are driven without widgets: which control is current after a key, when the dialog
// hands over to the neighbouring pane, and which keys a control keeps for itself.

#include "platform/Win32Types.h"

constexpr int HOTKEY_MAX_CONTROLS = 64;

// What kind of control a walk position holds, as far as the keyboard cares.
enum HOTKEY_CONTROL_KIND {
    HCK_OTHER = 0,  // buttons, checks, sliders, labels, ...
    HCK_EDIT,       // keeps left/right and is a text field
    HCK_COMBO,      // keeps up/down
    HCK_LIST,       // list boxes: keep up/down
};

// The keys a control of each kind keeps (the bases of WantUpDownKeys, WantLeftRightKeys and
// IsTextInput).
bool HotkeyKindWantsUpDown(HOTKEY_CONTROL_KIND kind);
bool HotkeyKindWantsLeftRight(HOTKEY_CONTROL_KIND kind);
bool HotkeyKindIsTextInput(HOTKEY_CONTROL_KIND kind);

// usable[i]: control i is below the control count, exists, is enabled and visible.
struct tag_HOTKEY_WALK_STATE {
    bool usable[HOTKEY_MAX_CONTROLS] = {};
    int count = 0;
    int current = 0;
    bool keepFocus = false;
    // What the current control wants (from the dialog's overridable queries).
    bool wantUpDown = false;
    bool wantLeftRight = false;
};

// The current control kept when usable, else the first usable one; current when none is.
int HotkeyResetFocus(const tag_HOTKEY_WALK_STATE& s);
// index + 1 (0 past 63 or below 0), then the first usable control up to 63, else from 0;
// current when none is usable.
int HotkeyFocusNext(const tag_HOTKEY_WALK_STATE& s);
// index - 1 (63 below 0), then the first usable control down to 0, else from 63 down;
// current when none is usable.
int HotkeyFocusPrev(const tag_HOTKEY_WALK_STATE& s);
bool HotkeyHasUsableBefore(const tag_HOTKEY_WALK_STATE& s);
bool HotkeyHasUsableAfter(const tag_HOTKEY_WALK_STATE& s);

enum HOTKEY_WALK_ACTION {
    HWA_NONE = 0,
    HWA_LEAVE_TO_CONTROL,  // the control handles the key itself
    HWA_PRESS,             // PressControl(index)
    HWA_CANCEL,            // the dialog's OnCancel
    HWA_ACTIVATE_PREV,     // hand over to the previous pane
    HWA_ACTIVATE_NEXT,     // hand over to the next pane
    HWA_FOCUS,             // index becomes current and gets the input focus
};
struct tag_HOTKEY_WALK_STEP {
    HOTKEY_WALK_ACTION action = HWA_NONE;
    int index = -1;
};

// What a dialog pane does with one key (13 Enter, 27 Esc, 37..40 arrows) while active.
tag_HOTKEY_WALK_STEP HotkeyWalkKey(const tag_HOTKEY_WALK_STATE& s, UINT key);
