#pragma once
// The texts of the frame's title band, built from a plain state: the title line (system or
// meeting name, the focused screen, mute, recording and link marks) and the user line with
// the meeting role. Any thread; no window is involved.

#include <string>

#include "platform/Win32Types.h"

// Colours of the title band (COLORREF).
constexpr COLORREF MAIN_TITLE_YELLOW = 0x00FFFF;
constexpr COLORREF MAIN_TITLE_MUTED_RED = 0x0000FF;

// What the title line shows. Texts are ANSI.
struct tag_MAIN_TITLE_STATE {
    std::string systemName;
    std::string meetingName;
    int busyState = 0;  // CMS_BUSY_STATE: 0 none, 1 in a call, 2 in a meeting
    int focusedScreen = 0;
    int meetingScreen = 0;
    bool muted = false;  // own member record, byte 345 bit 0x20; counts only in a meeting
    bool recording = false;
    int linkState = 2;  // CMS_STATE: 0 idle (offline), 1 connecting, 2 logged in
};

// The language texts the line is made of (section "NUVRO").
struct tag_MAIN_TITLE_TEXTS {
    std::string talking;      // "nuvro_status_talking"
    std::string screenMain;   // "meeting_screen_main"
    std::string screenIndex;  // "meeting_screen_index"
    std::string mute;         // "main_user_mute"
    std::string offline;      // "offline"
    std::string loging;       // "loging"
};

struct tag_MAIN_TITLE_LINE {
    std::string text;
    COLORREF colour = MAIN_TITLE_YELLOW;
};

tag_MAIN_TITLE_LINE BuildMainTitle(const tag_MAIN_TITLE_STATE& state, const tag_MAIN_TITLE_TEXTS& texts);

// The language key of a meeting role (3 controller, 4 host, 5 attendee, 6 auditor), null
// for any other value.
const char* MeetingRoleTextKey(int role);
// "%s<%s>" of the user name and the role text, or the name alone for a null role text.
std::string BuildMainUserLine(const std::string& userName, const char* roleText);

// The colour of a load in percent in the status area: green below 50, yellow below 80,
// red otherwise.
COLORREF StatusLoadColour(int percent);
// The memory load in percent from the platform's facts: (total - available) / total; 0
// when the total is 0.
int MemoryLoadPercent(uint64_t totalBytes, uint64_t availableBytes);
// Total and available memory from the text of /proc/meminfo (MemTotal, MemAvailable);
// false when either is missing.
bool ParseMemInfo(const std::string& text, uint64_t* totalBytes, uint64_t* availableBytes);
// The load of this machine's memory from /proc/meminfo, 0 when it cannot be read.
int ReadMemoryLoad();
