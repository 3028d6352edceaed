#pragma once
// The window messages of the program in one place. Messages that lower layers post are
// defined there and only gathered here; the numbers 1025 and 1026 (WM_USER+1, +2) mean
// different messages to the main window, to video cells and to the video-info window.

#include "cms/CMSTypes.h"                  // WM_CMS_DATA, WM_CMS_STATE
#include "framework/window/CHotkeyDialog.h"  // WM_HOTKEY_CONTROL_CLICK
#include "framework/window/CZRSkinDialog.h"  // WM_SKIN_CLOSE_BUTTON
#include "cms/CMeetingRecords.h"           // WM_MEETING_DATA, WM_MEETING_STATE
#include "libs/mevik/audio/IAudioCapture.h"  // kAudioCaptureLevelMessage
#include "libs/uxora/VideoDropMessage.h"  // WM_VIDEO_DROP (WM_USER+1 to a video cell)
#include "platform/Messages.h"

// To a video cell: wParam 1 a command in lParam (VIDEO_WINDOW_COMMAND_CODE), 4 Enter on the
// focused screen, 5 leave the full-screen join.
constexpr UINT WM_VIDEO_WINDOW_COMMAND = WM_USER + 2;
// To the stream information log from itself: lines wait in its queue.
constexpr UINT WM_VIDEO_INFO_UPDATE = WM_USER + 1;
// Posted by channels to their notify window: lParam = audio level 0..32768.
constexpr UINT WM_AUDIO_LEVEL = WM_USER + 8888;
constexpr UINT WM_AUDIO_LEVEL2 = WM_USER + 8889;
// Posted by the relay-station session when its link changes state.
constexpr UINT WM_RELAY_STATION_STATE = WM_USER + 8890;

// To the main window: a child dialog ended (CHILD_DIALOG_CODE in wParam, its result in
// lParam).
constexpr UINT WM_CHILD_DIALOG_NOTIFY = WM_USER + 1;
// To the main window from the tray component: the code in lParam, its argument in wParam.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 6;
// To the main window from itself: the login form has painted once (the tray icon follows).
constexpr UINT WM_MAIN_FORM_PAINTED = WM_USER + 7;
// From the capture settings tool to its settings page.
constexpr UINT WM_SETTING_TOOL_NOTIFY = WM_USER + 888;
// A click of a frame's tool button (the button in wParam, 1 in lParam).
constexpr UINT WM_SKIN_TOOL_BUTTON = WM_USER + 1003;
// Handed to the recorder as its notify message: a recording asks for a new file.
constexpr UINT WM_RECORD_NOTIFY = WM_USER + 1006;

// wParam of WM_CHILD_DIALOG_NOTIFY: which dialog ended.
enum CHILD_DIALOG_CODE : int {
    DLGCODE_MAIN_UI = 1,
    DLGCODE_LOGOUT = 2,
    DLGCODE_SETTING = 3,
    DLGCODE_LAYOUT_SETTING = 4,
    DLGCODE_MESSAGE = 5,
    DLGCODE_CALL = 6,
    DLGCODE_MEETING_LIST = 7,
    DLGCODE_MEETING_MANAGER = 8,
    DLGCODE_VIDEO_MANAGER = 9,
    DLGCODE_AUDIO_MANAGER = 10,
    DLGCODE_PTZ_BAR = 11,
    DLGCODE_MEETING_USER_CONTROL = 12,
    DLGCODE_CHANNEL_CONTROL = 13,
    DLGCODE_REGISTER_MANAGER = 14,
    DLGCODE_REGISTER = 15,
    DLGCODE_VOTE_SEND = 16,
    DLGCODE_VOTE_RECV = 17,
    DLGCODE_BROADCAST_EXTRA = 18,
    DLGCODE_BROADCAST = 19,
    DLGCODE_MOVE_TO = 21,
    DLGCODE_REMOTE_SETTING = 22,
    DLGCODE_INPUT_PASSWORD = 23,
    DLGCODE_MEETING_CHANNEL_MANAGER = 24,
    DLGCODE_H323_MANAGER = 25,
    DLGCODE_CHAT = 26,
    DLGCODE_SEND_CHANNEL_EVENT = 27,
};

// The kind of a message box, which selects its buttons.
enum POPUP_KIND : int {
    POPUP_CONFIRM = 0,       // OK and cancel
    POPUP_INFORMATION = 1,   // cancel only
    POPUP_CALL_OUT = 2,      // cancel the call
    POPUP_CALL_IN = 3,       // accept and reject
    POPUP_NOTICE = 4,        // one button
    POPUP_EXIT = 5,          // logoff and quit, modal only
    POPUP_MEETING_INVITE = 6,  // accept and reject
};

// lParam of the pop-up's (DLGCODE_MESSAGE, answer) notification: the answer (1 OK or accept,
// 0 otherwise) in the low word and the serial of the pop-up that gave it in the high word, so
// that an answer still queued when its pop-up was replaced is not read against the new one.
constexpr LPARAM MakePopupAnswer(WORD serial, int result) {
    return static_cast<LPARAM>((static_cast<DWORD>(serial) << 16) | (result != 0 ? 1u : 0u));
}
constexpr WORD PopupAnswerSerial(LPARAM answer) { return static_cast<WORD>((static_cast<DWORD>(answer) >> 16) & 0xFFFF); }
constexpr int PopupAnswerResult(LPARAM answer) { return static_cast<int>(answer & 0xFFFF); }

static_assert(WM_VIDEO_DROP == WM_USER + 1);
static_assert(WM_CHILD_DIALOG_NOTIFY == 1025 && WM_TRAY_NOTIFY == 1030);
static_assert(WM_SETTING_TOOL_NOTIFY == 1912 && WM_HOTKEY_CONTROL_CLICK == 2029);
static_assert(WM_SKIN_CLOSE_BUTTON == 2025 && WM_SKIN_TOOL_BUTTON == 2027 && WM_RECORD_NOTIFY == 2030);
static_assert(WM_AUDIO_LEVEL == 9912 && WM_AUDIO_LEVEL == kAudioCaptureLevelMessage);
static_assert(WM_AUDIO_LEVEL2 == 9913 && WM_RELAY_STATION_STATE == 9914);
