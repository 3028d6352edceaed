#pragma once
// Remote mouse and keyboard for a shared screen, injected with the XTest extension. Input
// arrives as 12-byte records {u32 message, u32 wParam, u32 lParam} with Win32 message
// numbers and virtual-key codes; mouse points are in the coordinates of the picture the
// peer sees and are scaled to the screen here.
//
// Any thread; calls are serialised inside. The display is opened on first use.

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/Win32Types.h"

struct _XDisplay;

class CX11RemoteInput {
public:
    // displayName: the X display to drive; empty uses $DISPLAY.
    explicit CX11RemoteInput(std::string displayName = std::string());
    ~CX11RemoteInput();
    CX11RemoteInput(const CX11RemoteInput&) = delete;
    CX11RemoteInput& operator=(const CX11RemoteInput&) = delete;

    // A mouse record (WM_MOUSEMOVE .. WM_MOUSEWHEEL) on a picture of pictureWidth x
    // pictureHeight. False for a record that is not a mouse message, a bad picture size or
    // when the display or XTest is not available.
    bool Mouse(UINT message, WPARAM wParam, LPARAM lParam, int pictureWidth, int pictureHeight);
    // A key record (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP); character messages are
    // accepted and ignored (the key events already type the character). False for other
    // messages, a virtual key without a mapping or no display.
    bool Key(UINT message, WPARAM wParam, LPARAM lParam);

    // The X keysym of a Win32 virtual-key code, 0 when there is none.
    static unsigned long KeysymFromVirtualKey(UINT vk);

private:
    bool EnsureDisplay();

    std::mutex m_mutex;
    std::string m_strDisplay;
    _XDisplay* m_pDisplay = nullptr;  // owned
    bool m_bFailed = false;           // the last attempt to open failed ...
    DWORD m_dwFailedTick = 0;         // ... at this tick; the next waits kRetryMs
    static constexpr DWORD kRetryMs = 1000;
};
