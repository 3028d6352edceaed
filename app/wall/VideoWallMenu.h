#pragma once
// The right-click menu of a video cell: menu 147 of the menu registry (four sub-menus, one per
// kind of content) and the rules that decide, from a plain description of the cell and of the
// terminal's state, which entries the menu shows, which are enabled or checked and how they
// read. The cell fills the description, applies the result to the loaded sub-menu and runs the
// chosen command (VideoLayoutWindow_Menu.cpp). Plain data and functions; UI thread only.

#include <string>
#include <vector>

#include "platform/Win32Types.h"

class CMenu;

constexpr UINT IDR_VIDEO_WINDOW_MENU = 147;

// The command ids of the menu.
enum CELL_MENU_COMMAND : UINT {
    IDM_CELL_CHANNEL_CONTROL = 32776,
    IDM_CELL_MUTE = 32777,
    IDM_CELL_TITLE = 32778,
    IDM_CELL_MAXIMIZE = 32779,
    IDM_CELL_CLOSE = 32780,
    IDM_CELL_STREAM_LOG = 32781,
    IDM_CELL_VIDEO_ADJUST = 32782,
    IDM_CELL_VIDEO_INPUT = 32783,
    IDM_CELL_VIDEO_FLIP = 32784,
    IDM_CELL_PTZ = 32785,
    IDM_CELL_DELAY_10 = 32786,
    IDM_CELL_DELAY_100 = 32787,
    IDM_CELL_DELAY_200 = 32788,
    IDM_CELL_DELAY_300 = 32789,
    IDM_CELL_DELAY_500 = 32790,
    IDM_CELL_DELAY_1000 = 32791,
    IDM_CELL_LAYOUT_SETTING = 32792,
    IDM_CELL_MOVE_TO = 32804,
    IDM_CELL_SPEAK = 32805,
    IDM_CELL_AUDIO_SETTING = 32806,
    IDM_CELL_VIDEO_SETTING = 32807,
    IDM_CELL_ONE_SCREEN = 32810,
    IDM_CELL_OWN_DISPLAY = 32811,
    IDM_CELL_RECEIVE_VIDEO = 32812,
    IDM_CELL_HANG_UP = 32849,
    IDM_CELL_PTT_REQUEST = 32850,
    IDM_CELL_PTT_END = 32851,
    IDM_CELL_REREGISTER = 32852,
    IDM_CELL_VOLUME = 32859,
    IDM_CELL_FULLSCREEN_JOIN = 32867,
    IDM_CELL_SNAPSHOT = 32872,
};

// The receive delay (ms) of a buffer entry 32786..32791; 0 for any other id.
int CellMenuDelayOf(UINT command);
// The buffer entry checked for a receive delay.
UINT CellMenuDelayItem(int delayMs);

// Everything the rules read. The defaults describe an empty cell outside a meeting.
struct CellMenuState {
    // The cell.
    int kind = 0;
    DWORD secondId = 0;
    bool hasChannel = false;
    bool remoteControl = false;
    bool muted = false;
    bool maximized = false;
    bool titleShown = true;
    bool receiveVideo = false;
    int receiveDelay = 0;
    bool fullScreenJoin = false;
    bool hasManager = true;
    // Its screen.
    int screen = 0;
    int displays = 1;
    bool screenHasContent = false;
    bool screenOnOwnDisplay = false;  // the screen is a window on its own display
    int showInOneScreen = 0;          // the effective mode
    // The dialogs that work on a cell.
    bool streamLogVisible = false;
    bool ptzOpen = false;
    bool channelControlOpen = false;
    bool moveToOpen = false;
    bool meetingChannelManagerOpen = false;
    // The meeting.
    bool inMeeting = false;
    int ownRole = 0;                    // the own member's user type (3 controller, 4 host)
    BYTE ownPermissions = 0;            // bit 0: PTZ control
    bool memberRecord = false;          // kind 3: the member exists
    bool memberAudioOn = false;         // kind 3: that member channel speaks
    bool avChannelRecord = false;       // kind 5: the meeting AV channel exists
    bool avChannelAudioOn = false;      // kind 5
    // Kind 7: the station's status record and its two call words (group, peer number).
    bool stationStatus = false;
    DWORD stationGroup = 0;
    DWORD stationPeer = 0;
    // The language text that 32810 reads outside the one-screen modes (ANSI).
    std::string oneScreenText;
};

// One entry of the menu as it will be shown. Labels are ANSI.
struct CellMenuItem {
    UINT id = 0;  // 0: a separator, or the sub-menu when `children` is not empty
    std::string label;
    bool enabled = true;
    bool checked = false;
    std::vector<CellMenuItem> children;
};

struct CellMenuModel {
    bool show = false;   // false: no menu at all
    int subMenu = -1;    // 0..3 of menu 147
    std::vector<CellMenuItem> items;

    // The entry with that command id anywhere in the menu, or null.
    const CellMenuItem* Find(UINT id) const;
};

// The menu for a cell in that state.
CellMenuModel BuildCellMenu(const CellMenuState& state);

// Brings a sub-menu loaded from menu 147 into the model's shape: entries the model left out
// go (separators too), the others take the model's state and label.
void ApplyCellMenu(CMenu* sub, const CellMenuModel& model);

// Registers menu 147 (once; safe to call again).
void RegisterVideoWindowMenu();
