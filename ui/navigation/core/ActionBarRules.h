#pragma once
// The action bar's rules as plain functions of a plain state: which texts its five buttons
// carry for a target kind, and which texts and enable states a refresh gives them. The bar
// gathers the state from the session and the layers, applies the result and acts; tests
// drive the rules without widgets.

#include <cstdint>

// What the bar acts on; id and sub-index as the views pass them.
enum TREE_SELECT_KIND : int {
    TSK_NONE = 0,
    TSK_USER = 1,            // online user: TerminalID, camera 0
    TSK_DEVICE = 2,          // device id
    TSK_CHANNEL = 3,         // device channel id
    TSK_MEMBER = 4,          // joined meeting member: member id, camera 0
    TSK_MEMBER_CAMERA = 5,   // camera of a joined member: member id, camera 0..7
    TSK_RELAY_STATION = 6,   // relay station id
};

// The five buttons in their order on screen (also the keyboard order).
enum ACTION_BAR_BUTTON : int {
    ABB_FIRST = 0,     // 1087
    ABB_SECOND = 1,    // 1088
    ABB_SNAPSHOT = 2,  // 1091
    ABB_THIRD = 3,     // 1089
    ABB_FOURTH = 4,    // 1090
    ABB_COUNT = 5,
};

constexpr unsigned kActionBarButtonIds[ABB_COUNT] = {1087, 1088, 1091, 1089, 1090};

enum ACTION_BAR_BUSY : int { ABS_IDLE = 0, ABS_CALL = 1, ABS_MEETING = 2 };

// Everything a refresh looks at. Fields that do not apply to the kind are ignored.
struct tag_ACTION_BAR_STATE {
    int kind = TSK_NONE;
    int sub = 0;
    int busy = ABS_IDLE;
    bool right = true;      // outside a meeting, or own role controller or host
    // Kind 1.
    bool self = false;
    bool callMember = false;  // a member of the own call
    // Kind 1: the user's (or own) camera 0 window; kind 3: the channel; kinds 4 and 5: the
    // member's camera.
    bool open = false;
    bool muted = false;
    // Kind 3.
    bool broadcasting = false;
    // Kinds 4 and 5.
    bool memberFound = false;
    bool speaking = false;    // the member's channel has the floor
    bool ownMember = false;
};

// Language keys of the button texts (null: the text stays as it was) and enable states.
struct tag_ACTION_BAR_VIEW {
    const char* text[ABB_COUNT] = {};
    bool enabled[ABB_COUNT] = {true, true, true, true, true};
};

// The texts SetTarget gives the kind (null entries keep the button's text).
tag_ACTION_BAR_VIEW ActionBarTexts(int kind);
// One refresh: `current` is what the buttons show now; the result is what they show after.
tag_ACTION_BAR_VIEW RefreshActionBar(const tag_ACTION_BAR_STATE& state,
                                     const tag_ACTION_BAR_VIEW& current);
// The camera a member target means: 0 for kind 4, the sub-index for kind 5 (0 outside 0..7).
int ActionBarMemberCamera(int kind, int sub);
