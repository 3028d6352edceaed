#pragma once
// The 8-byte layout record of one video-wall screen. The same bytes travel in meeting
// messages (the layout command, the room login reply, the meeting state block) and are
// written into recordings, so its layout is a wire format: packed, little-endian.

#include <cstddef>
#include <cstdint>

#include "platform/Win32Types.h"

#pragma pack(push, 1)
struct tag_VIDEO_WINDOWS_LAYOUT {
    WORD Type;      // VWL_TYPE: 1..43 (100 only inside the geometry)
    WORD Number;    // size parameter n of the arrangement; 1..6 once normalised
    BYTE PINP;      // a maximised cell: 0 covers the others, 1 keeps them as thumbnails
    int8_t Screen;  // video-wall screen 0..3 the layout belongs to
    WORD Reserved;  // 0
};
#pragma pack(pop)
static_assert(sizeof(tag_VIDEO_WINDOWS_LAYOUT) == 8);
static_assert(offsetof(tag_VIDEO_WINDOWS_LAYOUT, Number) == 2);
static_assert(offsetof(tag_VIDEO_WINDOWS_LAYOUT, PINP) == 4);
static_assert(offsetof(tag_VIDEO_WINDOWS_LAYOUT, Screen) == 5);
static_assert(offsetof(tag_VIDEO_WINDOWS_LAYOUT, Reserved) == 6);
