#pragma once
// Video players: CreateIVideoPlayer(10) decodes encoded frames, CreateIVideoPlayer(0) shows
// raw YUV 4:2:0 pictures (the split-screen parts). A player draws into the video surface of
// its window (VideoSurface.h); without a window, or while the window has no surface, it
// still decodes and keeps the newest picture, which SetWindow and SetRect show at once.
//
// Threads: DrawFrame and DrawPicture run on the caller's thread (a receive or playout
// thread) and never wait for the UI thread; QueueFrame decodes on the player's own thread; the other operations may be called from any
// thread (normally the UI thread). Release must not race with a running DrawFrame of the
// same player: the owner stops its frame thread first.

#include "platform/Win32Types.h"

class IVideoPlayer {
public:
    // width x height: the picture size of a picture player (0) and the expected size of a
    // decoding player (10). format: plane order of raw pictures, 1 = Y, V, U and 4 = Y, U, V
    // (the picture player's default for DrawPicture). False for a size outside 16..4096 x
    // 16..4096 (picture player) or a second Open.
    virtual bool Open(HWND hWnd, int width, int height, int reserved, int format) = 0;
    // Size of the newest picture; a decoding player answers 0 until it has decoded one, a
    // picture player its Open size.
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // The window drawn into (0: none); shows the newest picture there at once.
    virtual void SetWindow(HWND hWnd) = 0;
    // The picture's place in the window's client area (left, top, right, bottom); an empty
    // rectangle fills the window's video surface (at its own size where the surface does not
    // tell its size). Shows the newest picture again.
    virtual void SetRect(int left, int top, int right, int bottom) = 0;
    // Decoding player: one encoded frame of `codec` (VIDEO_CODEC; with or without the size
    // prefix). True when it gave a picture (shown when the window has a surface).
    virtual bool DrawFrame(const void* data, int length, int codec, int key, DWORD time) = 0;
    // Decoding player: hands one encoded frame to the player's own decoding thread and
    // returns at once, so a slow decode never holds the caller (the receive source's delivery
    // thread, under its sink lock). At most 8 frames wait; a frame that finds them full is
    // dropped with them, and so is every frame after it until a key frame. True when the
    // frame was queued; *dropped (may be null) is how many frames this call dropped, itself
    // included.
    virtual bool QueueFrame(const void* data, int length, int codec, int key, DWORD time,
                            int* dropped) = 0;
    // Picture player: one width x height picture of `bytes` bytes (at least w x h x 3 / 2) in
    // plane order `format` (1 or 4). False for a short buffer or another format.
    virtual bool DrawPicture(const void* yuv, int bytes, int format) = 0;
    // Writes the newest picture as a 24-bit BMP file of its own size; false when there is
    // no picture yet or the file cannot be written.
    virtual bool SaveSnapshot(const char* path) = 0;
    // Frees the player.
    virtual void Release() = 0;

protected:
    virtual ~IVideoPlayer() = default;
};

// Any thread. kind 10: decoding player; kind 0: picture player. Other kinds fail.
bool CreateIVideoPlayer(int kind, IVideoPlayer** out);
