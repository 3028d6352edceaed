#pragma once
// Video capture with its encoder: CreateIVideoCapture(0) a capture device (V4L2, or the
// test source), (1) a network camera (RTSP or HTTP), (3) the X11 screen. Each capture runs
// one thread of its own that reads pictures, filters them (deinterlace, size, flip,
// on-screen text), shows the preview in its window, and hands the raw and the encoded
// picture to its IVideoCaptureEvent.
//
// Threads: the event is called on the capture thread only, never after Release returned.
// Every other operation may be called from any thread (normally the UI thread; RemoteInput
// and RequestKeyFrame also from relay threads) and never waits for a picture.

#include <cstdint>

#include "platform/Win32Types.h"

// The capture format of Open, in memory as the callers fill it.
struct tag_VIDEO_CAPTURE_FORMAT {
    uint16_t usWidth;       // picture size sent (0: the source's own)
    uint16_t usHeight;
    uint16_t usFps;         // frames per second, 1..60
    uint16_t usColorSpace;  // what the device should deliver: 0 RGB24, 1 and 3 I420, 2 YUY2,
                            // 10 MJPG, 14 H.264; other values: the device's choice
    uint32_t dwCodec;       // VIDEO_CODEC of the encoder: 6 H.264, 0 or 1 MPEG-4
    uint16_t usReserved;
    uint8_t byDeinterlace;  // nonzero: deinterlace
    uint8_t byReserved;
    uint32_t dwKbps;  // bit rate in kbit/s, 16..20000
};
static_assert(sizeof(tag_VIDEO_CAPTURE_FORMAT) == 20);

// Remote input record types of RemoteInput.
enum VIDEO_REMOTE_INPUT : int {
    VRI_MOUSE = 11,       // {u32 message, u32 wParam, u32 lParam}; screen capture only
    VRI_KEY = 12,         // {u32 message, u32 wParam, u32 lParam}; screen capture only
    VRI_FRAME_RATE = 13,  // {u32 fps}, 1..60
    VRI_BITRATE = 14,     // {u32 kbit/s}, 16..20000
};

// Codes of OnVideoCaptureNotify.
enum VIDEO_CAPTURE_NOTIFY : int {
    VCN_RUNNING = 1,  // the source delivers pictures (again)
    VCN_LOST = 2,     // the source failed or went away; the capture keeps trying
};

class IVideoCaptureEvent {
public:
    virtual ~IVideoCaptureEvent() = default;
    // A filtered picture, packed planar YUV 4:2:0 (Y, then U, then V: format 4), width x
    // height x 3 / 2 bytes. The buffer is valid during the call only.
    virtual void OnVideoCaptured(const void* picture, int length, int width, int height,
                                 int format, DWORD timestamp) = 0;
    // One encoded frame: the size prefix, then the elementary stream. key 1 for a key frame.
    virtual void OnVideoEncoded(const void* data, int length, int key, int width, int height,
                                int codec, DWORD timestamp) = 0;
    virtual void OnVideoCaptureNotify(int code, int value) = 0;
};

class IVideoCapture {
public:
    // Kind 1. Builds the camera's URL from the camera type's template (NetworkCameraUrl.h);
    // false for a field that fails its checks. The connection is made by the capture thread
    // after Start, and made again whenever it is lost.
    virtual bool OpenNetworkCamera(HWND hWnd, int type, const char* address, int port,
                                   const char* account, const char* password, int channel,
                                   int stream, IVideoCaptureEvent* event) = 0;
    // Kinds 0 and 3. device: index in the device list (kind 0; ignored for the screen).
    // Opens the source at once; false when it cannot be opened, the format is out of range or
    // the codec cannot be encoded.
    virtual bool Open(HWND hWnd, int device, const tag_VIDEO_CAPTURE_FORMAT* format,
                      IVideoCaptureEvent* event) = 0;
    // The preview window (0: none).
    virtual void SetWindow(HWND hWnd) = 0;
    // New receivers appeared: the next frame is a key frame so that they can start at once.
    // Encoding runs in any case (recordings and meetings take the frames as well).
    virtual void SetReceiversPresent(bool present) = 0;
    // The next encoded frame is a key frame (an IDR for H.264).
    virtual void RequestKeyFrame() = 0;
    // Size of the pictures sent: the last filtered picture, else the configured size.
    virtual int GetHeight() = 0;
    virtual int GetWidth() = 0;
    // Remote input (VIDEO_REMOTE_INPUT). Safe to call with any data: records of the wrong
    // length or with values out of range are refused (false) and change nothing.
    virtual bool RemoteInput(int type, const void* data, int length) = 0;
    // The preview's place in the window's client area (left, top, right, bottom).
    virtual void SetRect(int left, int top, int right, int bottom) = 0;
    // Starts the capture thread. reserved is 0. False when not opened.
    virtual bool Start(int reserved) = 0;
    // The device's picture adjustments and video inputs (V4L2 devices only; nothing for the
    // other kinds or when no window layer provides the dialogs). UI thread.
    virtual void ShowAdjustPage() = 0;
    virtual void ShowInputPage() = 0;
    // Toggles the upside-down flag (the picture turned by 180 degrees); GetFlip reads it.
    virtual void SetFlip() = 0;
    virtual bool GetFlip() = 0;
    // The on-screen text: a 60-byte Win32 ANSI LOGFONT (height, weight, italic, character
    // set and face name are used), its colour, position (picture pixels from the top left)
    // and the text in the ANSI code page (an empty text shows nothing).
    virtual void SetOSDFont(const void* logFont60) = 0;
    virtual void SetOSDColor(COLORREF color) = 0;
    virtual void SetOSDText(const char* text) = 0;
    virtual void SetOSDPosition(int x, int y) = 0;
    // The last filtered picture as a 24-bit BMP of its size; false without a picture.
    virtual bool SaveSnapshot(const char* path) = 0;
    // Stops the thread (promptly, also while a network camera connects) and frees the object.
    virtual void Release() = 0;

protected:
    virtual ~IVideoCapture() = default;
};

// Any thread. Kinds 0, 1 and 3; other kinds fail.
bool CreateIVideoCapture(int kind, IVideoCapture** out);
