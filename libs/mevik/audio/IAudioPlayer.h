#pragma once
// Plays one stream of encoded audio frames on the [WaveOut] device, next to the engine's
// mixer. PlayFrame is called by one thread at a time; the other methods from any thread.

#include "platform/Win32Types.h"

class IAudioPlayer {
public:
    // `notify` receives `message` (wParam 0, lParam the level 0..32768) at most every 50 ms
    // while frames play (0 = no messages). `codec` is the expected codec (17 = whichever
    // arrives); `channels` must be 1. False for a second Open or when all mixer inputs
    // are used.
    virtual bool Open(HWND notify, UINT message, int codec, int channels) = 0;
    virtual void SetNotifyWindow(HWND notify) = 0;
    // 0..100, linear (100 = as decoded); the default is 100.
    virtual void SetVolume(int volume) = 0;
    // Decodes one packet of `codec` (a codec change makes a new decoder) and queues its
    // PCM. `time` is the sender's timestamp, not used for playout. False when the player is
    // not open or the packet does not decode.
    virtual bool PlayFrame(const void* data, int length, int codec, DWORD time) = 0;
    virtual void Release() = 0;

protected:
    virtual ~IAudioPlayer() = default;
};

bool CreateIAudioPlayer(IAudioPlayer** out);
