#pragma once
// The sink through which a channel reports to the window that shows it. A channel calls it
// only under its sink lock, from the channel's own threads; the window decides what to do on
// its UI thread. The channel borrows the sink; SetEvent(null) detaches it.

class IAVChannelBaseEvent {
public:
    // A link status text for the window's status line.
    virtual void OnChannelStatus(const char* text) = 0;
    // The video-wall screen of the window and its cell on that screen.
    virtual int GetScreenIndex() = 0;
    virtual int GetWindowIndex() = 0;
    // The display name, at most 254 characters, into a 255-byte buffer.
    virtual void GetChannelTitle(char* out) = 0;

protected:
    ~IAVChannelBaseEvent() = default;
};
