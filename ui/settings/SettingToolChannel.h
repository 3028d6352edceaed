#pragma once
// The external settings tool ("Tunora.exe" beside the executable) as the video and audio
// pages start it: a camera preview (video mode, argument "0;page;preview;channel;") or a
// microphone test (audio mode, "1;page;page;channel;"). The page and preview handles in the
// argument are X11 window ids of native windows (NativeWindowId).
//
// The tool reports back over a Unix socket whose path it finds in its environment: records
// {u32 window, u32 message, u32 wParam, u32 lParam}, little-endian; a record with message
// WM_SETTING_TOOL_NOTIFY reaches the window given to Start as that message (wParam, lParam).
// Records are taken only from the child this channel started; WM_QUIT goes back the same
// way, only to that child.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>

class CWnd;

class CSettingToolChannel {
public:
    CSettingToolChannel();
    ~CSettingToolChannel();  // ends a running tool
    CSettingToolChannel(const CSettingToolChannel&) = delete;
    CSettingToolChannel& operator=(const CSettingToolChannel&) = delete;

    // Ends every same-user process named "tunora.exe", then starts the tool with the one
    // argument (no shell). False when the tool could not be started.
    bool Start(CWnd* notifyWindow, const std::string& argument);
    // WM_QUIT to the tool; ends it when it does not end promptly. Nothing when none runs.
    void Stop();
    bool IsRunning() const;

    // The X11 id of a window's native window, made native when it is not yet; 0 without X11.
    static uint32_t NativeWindowId(CWnd* window);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
