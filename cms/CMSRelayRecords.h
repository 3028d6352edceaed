#pragma once
// Relay-server records that the management server sends (relay lists, the terminal's own
// relay blocks, open-channel answers, talk and stream routes) and that the channels are
// opened with. Packed, little-endian; IPv4 numbers are host-order values; address texts are
// NUL-terminated in their 30-byte slots.

#include <cstddef>

#include "platform/Win32Types.h"

#pragma pack(push, 1)

// One relay (VTDU) server as the management server lists it.
struct tag_VTDU_ADDRESS {
    DWORD ID;
    char Address[4][30];  // up to four address texts of the same server
    DWORD Port;           // the low 16 bits are used
};
static_assert(sizeof(tag_VTDU_ADDRESS) == 128);

// A relay block of the terminal's own media relays, or of a meeting.
struct tag_VTDU_INFO {
    DWORD ID;
    char Address[4][30];
    BYTE Reserved1[30];  // carried unchanged
    WORD Port;
    BYTE Reserved2[16];  // carried unchanged
};
static_assert(sizeof(tag_VTDU_INFO) == 172);

// The server's answer to an open-channel request, and the init record of a device channel.
struct tag_DEVICE_CHANNEL_INFO {
    DWORD AnswerID;   // returned in the close notice
    DWORD DeviceID;
    DWORD ChannelNo;
    DWORD ChannelID;
    DWORD StreamID;
    DWORD DeviceIP[4];
    DWORD DevicePort;  // 0: the device cannot be reached directly
    tag_VTDU_ADDRESS VTDU[2];
    BYTE Reserved1[5];
    BYTE DirectOnly;
    BYTE Reserved2[2];
};
static_assert(sizeof(tag_DEVICE_CHANNEL_INFO) == 304);

#pragma pack(pop)

constexpr size_t DEVICE_CHANNEL_INFO_OLD_SIZE = 284;  // the older open-channel answer
