#pragma once
// The context menus of the trees: menu 3053 (the group tree's), menu 146 (the user tree's user menu, sub-menu 0), menu
// 3052 (sub-menu 0 for groups and areas, 1 to 7 for the device tree's item kinds) and menu
// 3054 (the meeting tree's sub-menus 0 to 5, MEETING_MENU_SUB, with the system's own fixed
// texts). All are registered in the menu registry; the entry texts of 146 and 3052 are
// language texts of section "NUVRO".
//
// UI thread only.

#include "platform/Win32Types.h"

class CMenu;

constexpr UINT IDR_MENU_USER = 146;
constexpr UINT IDR_MENU_TREE = 3052;
constexpr UINT IDR_MENU_MEETING = 3054;
// The group tree's menu: one sub-menu, GROUP_MENU_COMMAND.
constexpr UINT IDR_MENU_GROUP = 3053;

// Sub-menus of 3052.
enum TREE_MENU_SUB : int {
    TMS_AREA = 0,                   // also the user tree's groups
    TMS_DEVICE = 1,                 // multi-channel device
    TMS_CHANNEL = 2,
    TMS_RESERVED = 3,               // no item uses it
    TMS_RELAY_STATION = 4,
    TMS_TALK_GROUP = 5,
    TMS_RADIO_TERMINAL = 6,
    TMS_SINGLE_CHANNEL_DEVICE = 7,
    TMS_COUNT = 8,
};

// Command ids.
enum TREE_MENU_COMMAND : UINT {
    ID_USER_VIDEO_CALL = 32773,
    ID_MUTE = 32774,                // user: mute; channel: listen; device: unmute all
    ID_OPEN_VIDEO = 32775,          // user: open video; device: mute all
    ID_USER_CONTROL = 32776,
    ID_USER_INVITE = 32802,
    ID_USER_VOICE_CALL = 32857,
    ID_USER_MESSAGE = 32858,
    ID_USER_DISPATCH_CALL = 32866,
    ID_EXPAND_ALL = 32824,
    ID_COLLAPSE_ALL = 32825,
    ID_REFRESH = 32871,
    ID_STATION_CALL = 32827,
    ID_STATION_OPEN = 32828,
    ID_SUB_STREAM = 32831,
    ID_MAIN_STREAM = 32839,         // channel: main stream; device: open all
    ID_CLOSE_ALL = 32840,
    ID_STATION_ALARM = 32841,
    ID_STATION_TEXT = 32842,
    ID_DEVICE_RESTART = 32843,
    ID_TERMINAL_STUN = 32844,
    ID_TERMINAL_REVIVE = 32845,
    ID_STATION_HANG_UP = 32849,
    ID_STATION_SHARE_MEETING = 32861,
    ID_TRACK_LIVE = 32863,
    ID_TRACK_HISTORY = 32864,
    ID_CURRENT_GROUP = 32865,
    ID_CHANNEL_BROADCAST = 32786,
    ID_CHANNEL_CONTROL = 32793,
    ID_DEVICE_TALK = 33373,
};

// Entries of menu 3053.
enum GROUP_MENU_COMMAND : UINT {
    ID_GROUP_ADD = 32794,
    ID_GROUP_EDIT = 32862,
    ID_GROUP_DELETE = 32863,
    ID_GROUP_CALL = 32864,
};

// Loads menu 146, 3052, 3053 or 3054 from the registry; false for another id.
bool LoadTreeMenu(CMenu& menu, UINT menuId);
