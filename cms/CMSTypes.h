#pragma once
// Link states, busy states, connection codes and window messages of the management-server
// client, and the process-wide identity texts that the login reply fills.

#include <atomic>

#include "platform/Messages.h"
#include "platform/Win32Types.h"

// Posted to the notify window by the session threads (the main window's numbers).
constexpr UINT WM_CMS_DATA = WM_USER + 2;   // (0, 0): frames are waiting in the receive queue
constexpr UINT WM_CMS_STATE = WM_USER + 3;  // (1, state) a new link state; (0, code) an error

// wParam of WM_CMS_STATE.
constexpr WPARAM CMS_NOTIFY_ERROR = 0;
constexpr WPARAM CMS_NOTIFY_STATE = 1;

enum CMS_STATE : int32_t {
    CMS_STATE_IDLE = 0,
    CMS_STATE_CONNECTING = 1,
    CMS_STATE_LOGGED_IN = 2,
};

enum CMS_BUSY_STATE : int32_t {
    BUSY_NONE = 0,
    BUSY_CALL = 1,     // a user call or a device talk
    BUSY_MEETING = 2,  // in a meeting room
};

// Codes of a connect attempt and of a lost link, posted as WM_CMS_STATE (0, code).
enum CMS_CONNECT_RESULT : int32_t {
    CMS_CONNECT_OK = 0,              // never posted
    CMS_CONNECT_REFUSED = 16,        // direct connect failed early (or the name did not resolve)
    CMS_CONNECT_LINK_LOST = 18,      // a read failed or the server went silent while logged in
    CMS_CONNECT_ELSEWHERE = 19,      // posted by the main window itself
    CMS_CONNECT_TIMEOUT = 20,        // direct connect failed late, or the proxy connect failed
    CMS_CONNECT_NO_HOST = 102,
    CMS_CONNECT_NO_PORT = 103,
    CMS_CONNECT_HELLO_FAILED = 106,  // the login packet was not sent whole
};

// The terminal's own TerminalID; written by the login reply on the UI thread, read by the
// relay-station login on worker threads, hence an atomic word.
extern std::atomic<DWORD> g_dwOwnTerminalId;
// Display name and system name from the login reply, in ANSI. UI thread only.
extern char g_szUserName[128];
extern char g_szSystemName[128];
