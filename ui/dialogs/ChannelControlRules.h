#pragma once
// What the video channel control panel shows, as plain functions over a plain state, so that
// the rules are tested without windows: each button's enable and check from the target cell,
// the meeting and the own rights; the buffer item for a receive delay; where the panel (and
// the move-to dialog) goes beside a cell.

#include "platform/Win32Types.h"

// The panel's buttons, by their role.
enum CHANNEL_CONTROL_BUTTON : int {
    CCB_MUTE = 0,        // 1097
    CCB_TITLE,           // 1091
    CCB_FULL_SCREEN,     // 1083
    CCB_CLOSE,           // 1037
    CCB_NETWORK_INFO,    // 1076
    CCB_ADJUST,          // 1087
    CCB_INPUT,           // 1088
    CCB_FLIP,            // 1089
    CCB_PTZ,             // 1090
    CCB_MOVE_TO,         // 1093
    CCB_SILENCE,         // 1101
    CCB_VIDEO_SETTINGS,  // 1098
    CCB_AUDIO_SETTINGS,  // 1099
    CCB_REMOTE_CONTROL,  // 1092
    CCB_COLOUR,          // 1084 (hidden)
    CCB_COUNT,
};

// The permission bits of a member that the panel reads.
constexpr BYTE MEMBER_RIGHT_PTZ = 0x01;
constexpr BYTE MEMBER_RIGHT_DESKTOP = 0x40;
// The camera number of a shared screen.
constexpr DWORD CHANNEL_CONTROL_SCREEN_CAMERA = 7;

struct tag_CHANNEL_CONTROL_INPUT {
    bool hasTarget = false;
    bool hasContent = false;
    int kind = 0;        // the cell's content kind (2 own local, 3 remote user, ...)
    DWORD camera = 0;    // the cell's camera (its second id)
    bool inMeeting = false;
    bool manager = false;       // controller or host of the meeting
    bool meetingRight = false;  // controller or host rights (checked without telling)
    bool memberFound = false;   // the cell's user is a member of the meeting
    bool memberAudioOff = false;  // that member has this camera's audio switched off
    BYTE ownPermissions = 0;
    bool muted = false;
    bool titleShown = false;
    bool fullScreen = false;
    bool remoteControl = false;
    bool moveToVisible = false;
};

struct tag_CHANNEL_CONTROL_VIEW {
    BYTE enable[CCB_COUNT] = {};
    BYTE check[CCB_COUNT] = {};
    bool bufferEnabled = false;
    // False: the refresh ended early (a manager's cell whose member is not found, or a
    // camera above 7); nothing is applied and the title is not refreshed.
    bool apply = true;
};

// The refresh; checks that the rules leave alone keep their value in `previous`.
tag_CHANNEL_CONTROL_VIEW UpdateChannelControls(const tag_CHANNEL_CONTROL_INPUT& in,
                                               const tag_CHANNEL_CONTROL_VIEW& previous);

// The buffer combo's items in ms, and the item a receive delay opens on.
constexpr int kChannelBufferItems[7] = {10, 50, 100, 200, 300, 500, 1000};
int ChannelBufferItemForDelay(int delayMs);

// The top-left of a window w × h beside a cell, both rectangles in the same coordinates:
// below the cell's left edge, clamped to the layout's right edge; above the cell when it
// would stick out below the layout, and inside the cell's bottom when that would be above
// the layout's top.
POINT PlaceBesideCell(const RECT& cell, const RECT& layout, int width, int height);
