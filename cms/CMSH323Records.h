#pragma once
// The conference endpoint record (H.323 and similar): the same 344 bytes on the meeting link
// (after the operation byte of the endpoint message), in the endpoint table and in the
// endpoint dialog. Packed, little-endian.

#include "platform/Win32Types.h"

// Protocol byte: index into "XELT", "H323", "SIP".
constexpr BYTE H323_PROTOCOL_XELT = 0;
constexpr BYTE H323_PROTOCOL_H323 = 1;
constexpr BYTE H323_PROTOCOL_SIP = 2;
constexpr WORD H323_DEFAULT_PORT = 1720;  // of the endpoints this terminal creates
constexpr int H323_MAX_CHANNELS = 8;
constexpr int H323_WINDOW_ENTRIES = 5;
constexpr int H323_WINDOW_ENTRY_SIZE = 24;

#pragma pack(push, 1)

struct tag_H323_ENDPOINT_INFO {
    DWORD ID;            // key of the table
    char Address[64];    // NUL-terminated, at most 63 characters
    WORD Port;
    BYTE Protocol;       // H323_PROTOCOL_*
    BYTE Vendor;         // index into the endpoint dialog's vendor list
    char Name[32];       // UTF-8 on the wire (at most 31 bytes), ANSI once received
    DWORD ChannelCount;
    DWORD StreamID[H323_MAX_CHANNELS];  // channel k's stream key is MakeStreamID(StreamID[k], 0)
    // Window entries of channels 0..4 in the layout of the meeting member's channel entry:
    // Screen at 13, Window at 14, VideoOn at 15, AudioOn at 16, Mode at 17, Mode2 at 18,
    // Focused at 20.
    BYTE Windows[H323_WINDOW_ENTRIES][H323_WINDOW_ENTRY_SIZE];
    BYTE Reserved1[77];
    BYTE CreatedHere;    // 1 for an endpoint this terminal creates from an address
    BYTE Connected;      // 1 while the endpoint's call is up
    BYTE State2;         // second state, shown next to Connected
    BYTE Reserved2[4];
};
static_assert(sizeof(tag_H323_ENDPOINT_INFO) == 344);

#pragma pack(pop)
