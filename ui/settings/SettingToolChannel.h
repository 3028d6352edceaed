#pragma once
// The external settings tool ("Tunora.exe" beside the executable) as the video and audio
// pages start it: a camera preview (video mode, argument "0;page;preview;channel;") or a
// microphone test (audio mode, "1;page;page;channel;"). The page and preview handles in the
// argument are X11 window ids of native windows (NativeWindowId).
//
// The tool reports back over a Unix socket whose path it finds in its environment: records
// {u32 window, u32 message, u32 wParam, u32 lParam}, little-endian; a record with message
// WM_SETTING_TOOL_NOTIFY reaches the window given to Start as that message (wParam, lParam).
// Records are taken only from the child this channel started (its pid, from the socket's
// peer credentials); wParam 0 passes once per start, records of other messages are dropped,
// and the record's window field is not used: notices go to the window given to Start only.
// WM_QUIT goes back the same way, only to that child. The socket lives in a folder of its
// own (mode 0700) in $XDG_RUNTIME_DIR, else /tmp, and is removed at Stop.
//
// Stop waits for the tool to end: up to 1.5 s after WM_QUIT, then SIGTERM and 1 s more,
// then SIGKILL. The tool reads the program's settings: it inherits the environment, and a
// data root set with SetDataRootOverride reaches it as NUVRO_HOME.
//
// UI thread only.

#include <sys/types.h>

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

    // Stops a tool this channel runs, ends every same-user process named "tunora.exe", then
    // starts the tool with the one argument (no shell). False when the socket or the tool
    // could not be started (nothing is left running then).
    bool Start(CWnd* notifyWindow, const std::string& argument);
    // WM_QUIT to the tool; ends it when it does not end promptly. Nothing when none runs.
    void Stop();
    bool IsRunning() const;

    // The X11 id of a window's native window, made native when it is not yet; 0 without X11.
    static uint32_t NativeWindowId(CWnd* window);

    // The started tool's process id (0 when none runs) and its socket's path ("" when
    // none); for tests.
    pid_t GetProcessId() const;
    std::string GetSocketPath() const;
    // The tool's full path: "Tunora.exe" beside the executable, or in the folder a test
    // set (an empty string clears it).
    static std::string GetToolPath();
    static void SetToolDirectoryOverride(const std::string& dir);

private:
    void OnConnection();
    void OnReadable();

    struct State;
    std::unique_ptr<State> m_state;
};
