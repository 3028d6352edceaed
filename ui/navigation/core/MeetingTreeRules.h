#pragma once
// The meeting tree's rules as plain functions of a plain state: which sub-menu of menu 3054
// an item shows, which of its entries are greyed and checked, and which status overlay a row
// draws on its icon (the green dot rows and the microphone images 18/19). The tree gathers
// the state from the meeting link and the video wall, applies the result and acts; tests
// drive the rules without widgets.

#include <cstdint>
#include <vector>

// Sub-menus of menu 3054.
enum MEETING_MENU_SUB : int {
    MMS_MEMBER = 0,        // "用户"
    MMS_CAMERA = 1,        // "通道"
    MMS_AV_CHANNEL = 2,    // "会议通道": an AV channel and the AV root
    MMS_GATEWAY_ROOT = 3,  // "H323网关"
    MMS_ENDPOINT = 4,      // "H323终端"
    MMS_GROUP = 5,         // "分组": groups, other items, the empty area
    MMS_COUNT = 6,
};

// Command ids of menu 3054.
enum MEETING_MENU_COMMAND : unsigned {
    MMC_MUTE = 32774,
    MMC_OPEN_VIDEO = 32775,
    MMC_USER_CONTROL = 32776,  // no action in this tree
    MMC_SPEAK = 32796,
    MMC_SCREEN = 32797,
    MMC_REMOVE = 32798,
    MMC_REMOTE_MUTE = 32799,
    MMC_PTZ_RIGHT = 32800,
    MMC_DESKTOP_RIGHT = 32801,
    MMC_OPEN_MAIN = 32808,
    MMC_CLOSE_CHANNEL = 32809,
    MMC_ADD_ENDPOINT = 32813,
    MMC_CALL = 32816,
    MMC_HANG_UP = 32817,
    MMC_OPEN_GATEWAY_MAIN = 32818,
    MMC_DELETE = 32819,
    MMC_EDIT = 32820,
    MMC_LIST_ENDPOINTS = 32821,
    MMC_OPEN_SUB = 32822,
    MMC_USER_INPUT = 32853,
    MMC_OPEN_GATEWAY_DUAL = 32854,
    MMC_DUAL_ON = 32855,
    MMC_DUAL_OFF = 32856,
    MMC_CALL_ADDRESS = 32860,
    MMC_REFRESH = 32868,
    MMC_RECORD_OFF = 32869,
    MMC_RECORD_ON = 32870,
};

// Member permission bits (the member record's permission byte).
constexpr uint8_t kMemberPermPTZ = 0x01;
constexpr uint8_t kMemberPermRemoteMute = 0x20;
constexpr uint8_t kMemberPermDesktop = 0x40;

enum MEETING_RULE_ITEM : int {
    MRI_OTHER = 0,      // group, invited user, nothing under the cursor
    MRI_MEMBER,
    MRI_CAMERA,
    MRI_AV_CHANNEL,
    MRI_AV_ROOT,
    MRI_GATEWAY_ROOT,
    MRI_ENDPOINT,
};

// Everything the menu and the overlay look at. Fields that do not apply are ignored.
struct tag_MEETING_ITEM_STATE {
    int item = MRI_OTHER;
    // Member (camera 0) and camera items.
    bool own = false;             // the own member
    bool found = true;            // the member (or the AV channel) is known to the link
    bool speaking = false;        // the channel's speaking flag
    bool open = false;            // the video is open on the wall (AV channel, camera)
    bool muted = false;
    bool screenOpen = false;      // member: his camera 7 (own: the own screen) is open
    uint8_t permissions = 0;
    // AV channel.
    bool audio = false;           // the channel record's audio flag
    bool remoteRecording = false;
    // Endpoint: state bytes 338 and 339, gateway channels 0 and 1 open.
    bool connected = false;
    bool state2 = false;
    bool gateway0Open = false;
    bool gateway1Open = false;
};

struct tag_MEETING_MENU {
    int sub = MMS_GROUP;
    std::vector<unsigned> greyed;
    std::vector<unsigned> checked;
};

tag_MEETING_MENU MeetingTreeMenu(const tag_MEETING_ITEM_STATE& state);

// The status overlay of a row: green dots in dot rows 0 (top to 40 %) and 1 (40 % to 80 %),
// then at most one microphone image at the row's left edge (-1: none).
struct tag_MEETING_OVERLAY {
    bool dot[2] = {false, false};
    int image = -1;
};
constexpr int kOverlayNoFloor = 18;   // muted microphone: no floor or no audio
constexpr int kOverlayMuted = 19;     // muted speaker: the window is muted here

tag_MEETING_OVERLAY MeetingTreeOverlay(const tag_MEETING_ITEM_STATE& state);
