#pragma once
// The audio-broadcast start record (relay type 10) and the banner message record (relay
// type 11 and the server's banner list). Packed, little-endian.

#include "cms/CMSRelayRecords.h"
#include "framework/runtime/ZRTimeUtil.h"
#include "platform/Win32Types.h"

#pragma pack(push, 1)

// After the call-type byte 2 of an audio-broadcast relay; a stop carries the single byte 0.
struct tag_CMS_BROADCAST_START {
    BYTE Start;            // 1
    DWORD StreamKey;       // of the broadcast audio
    tag_VTDU_INFO Vtdu;    // the relay the broadcaster publishes it to
};
static_assert(sizeof(tag_CMS_BROADCAST_START) == 177);

// One banner message.
struct tag_CMS_BROADCAST_MESSAGE {
    DWORD Value;
    tag_DATE_TIME Start;  // unset when it converts to 0
    tag_DATE_TIME End;    // unset when it converts to 0
    char Text[255];       // NUL-terminated, UTF-8 on the wire
    BYTE Enabled;         // 1 = may be shown
};
static_assert(sizeof(tag_CMS_BROADCAST_MESSAGE) == 276);

#pragma pack(pop)
