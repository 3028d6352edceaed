#pragma once
// Encoded microphone frames for a channel that sends its own audio without the engine's
// echo cancelling. It shares the input device with the engine and every other capture.

#include "libs/mevik/audio/IAudioCaptureEvent.h"
#include "platform/Win32Types.h"

// Message posted to the level window: wParam 0, lParam the level 0..32768.
constexpr UINT kAudioCaptureLevelMessage = 9912;

class IAudioCapture {
public:
    // Captures input device `device` and delivers every frame of *codec (one codec frame per
    // OnAudioEncoded call) to `event`, borrowed until Release returns. `window` receives
    // the level messages until SetLevelWindow names another. False for an unsupported
    // codec, a null argument, a second Open or a device that cannot be opened.
    virtual bool Open(HWND window, int device, const int* codec, IAudioCaptureEvent* event) = 0;
    // Any thread. The window the capture belongs to; kept for the channel, nothing is
    // posted to it once a level window is set.
    virtual void SetNotifyWindow(HWND window) = 0;
    // Any thread. Receives kAudioCaptureLevelMessage at most every 300 ms (0 = none).
    virtual void SetLevelWindow(HWND window) = 0;
    // Any thread but the capture's own callbacks. Returns after the last callback.
    virtual void Release() = 0;

protected:
    virtual ~IAudioCapture() = default;
};

// Kinds 0 and 1 both deliver encoded frames; any other kind fails.
bool CreateIAudioCapture(int kind, IAudioCapture** out);
