#pragma once
// What a video cell shows, the drag-and-drop record that moves contents onto cells, and the
// command codes of WM_VIDEO_WINDOW_COMMAND.

#include <cstddef>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/Win32Types.h"

// A cell's content; a cell is found by kind, first id and second id.
enum VIDEO_WINDOW_KIND : int32_t {
    VWK_NONE = 0,
    VWK_DEVICE = 1,         // directory channel id, 0
    VWK_LOCAL = 2,          // 0, own camera 0..7 (7 = own screen)
    VWK_USER = 3,           // user (terminal or member) id, camera 0..7 (7 = his screen)
    VWK_WHITEBOARD = 4,     // 0, 0
    VWK_MEETING = 5,        // meeting id, meeting AV channel 0 or 1
    VWK_GATEWAY = 6,        // H.323 gateway id, gateway channel 0..3
    VWK_RELAY_STATION = 7,  // station id, 0
};

// Byte 0 of the drag share buffer.
enum VIDEO_DRAG_KIND : BYTE {
    VDK_WINDOW = 1,           // u32 handle of the source cell (a registry id, never a pointer)
    VDK_DEVICE_CHANNEL = 2,   // u32 directory channel id
    VDK_USER_CAMERA = 3,      // u8 camera, u32 user id
    VDK_MEETING_CHANNEL = 4,  // u8 meeting AV channel
    VDK_GATEWAY_CHANNEL = 5,  // u8 gateway channel, u32 gateway id
    VDK_RELAY_STATION = 6,    // u32 station id
};

// The 100-byte share buffer, read field by field: byte 0 the kind, then the packed fields.
struct tag_VIDEO_DRAG_DATA {
    static constexpr size_t kSize = 100;
    BYTE kind = 0;
    DWORD id = 0;      // offset 1 for the u32 kinds (1, 2, 6); offset 2 for kinds 3 and 5
    BYTE channel = 0;  // offset 1 for kinds 3, 4 and 5

    static tag_VIDEO_DRAG_DATA Read(const BYTE* buffer) {
        tag_VIDEO_DRAG_DATA d;
        d.kind = buffer[0];
        switch (d.kind) {
        case VDK_WINDOW: case VDK_DEVICE_CHANNEL: case VDK_RELAY_STATION:
            d.id = GetU32LE(buffer + 1);
            break;
        case VDK_USER_CAMERA: case VDK_GATEWAY_CHANNEL:
            d.channel = buffer[1];
            d.id = GetU32LE(buffer + 2);
            break;
        case VDK_MEETING_CHANNEL:
            d.channel = buffer[1];
            break;
        }
        return d;
    }
    void Write(BYTE* buffer) const {
        memset(buffer, 0, kSize);
        buffer[0] = kind;
        switch (kind) {
        case VDK_WINDOW: case VDK_DEVICE_CHANNEL: case VDK_RELAY_STATION:
            PutU32LE(buffer + 1, id);
            break;
        case VDK_USER_CAMERA: case VDK_GATEWAY_CHANNEL:
            buffer[1] = channel;
            PutU32LE(buffer + 2, id);
            break;
        case VDK_MEETING_CHANNEL:
            buffer[1] = channel;
            break;
        }
    }
};

// lParam of WM_VIDEO_WINDOW_COMMAND with wParam 1.
enum VIDEO_WINDOW_COMMAND_CODE : LPARAM {
    VWC_TOGGLE_PTZ_BAR = 0,
    VWC_TOGGLE_TITLE = 1,
    VWC_TOGGLE_MAXIMIZE = 2,
    VWC_TOGGLE_MUTE = 3,
    VWC_CLOSE = 4,
    VWC_NOTHING = 5,
    VWC_VIDEO_ADJUST = 6,
    VWC_VIDEO_INPUT = 7,
    VWC_VIDEO_FLIP = 8,
    VWC_STREAM_LOG = 9,
};
// wParam of WM_VIDEO_WINDOW_COMMAND.
constexpr WPARAM VWCMD_MENU = 1;
constexpr WPARAM VWCMD_ENTER = 4;
constexpr WPARAM VWCMD_LEAVE_JOIN = 5;

// The meeting's source code of a content kind (focus and move reports); -1 for kind 7 and
// an empty cell, which are not reported.
constexpr int MeetingSourceCode(int kind) {
    switch (kind) {
    case VWK_DEVICE: return 1;
    case VWK_LOCAL: case VWK_USER: return 0;
    case VWK_WHITEBOARD: return 2;
    case VWK_MEETING: return 3;
    case VWK_GATEWAY: return 4;
    default: return -1;
    }
}
