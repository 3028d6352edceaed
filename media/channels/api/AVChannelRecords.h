#pragma once
// The channel kinds and the records a channel is opened with. The management-server client
// and the windows fill these records and the channels read them, so their layouts are fixed:
// packed, little-endian, IPv4 numbers as host-order values, address texts NUL-terminated in
// their 30-byte slots. The relay records (tag_VTDU_ADDRESS, tag_VTDU_INFO) and the device
// channel record (tag_DEVICE_CHANNEL_INFO) arrive from the server and live with the server's
// records.

#include <cstdint>

#include "cms/CMSRelayRecords.h"
#include "platform/Win32Types.h"

// What IAVChannelBase::GetChannelType answers and the first argument of
// CAVManager::CreateChannel. 4 and 6 are not used.
enum AV_CHANNEL_TYPE : DWORD {
    AV_CHANNEL_DEVICE = 1,       // a device camera through relays; tag_DEVICE_CHANNEL_INFO
    AV_CHANNEL_MY = 2,           // own camera 0-6, 7 the screen, 100 the audio broadcast;
                                 // tag_MEDIA_ADDRESS_INFO; always reports owner 0
    AV_CHANNEL_USER = 3,         // another terminal's stream; tag_MEDIA_ADDRESS_INFO
    AV_CHANNEL_MEETING = 5,      // one meeting stream (0 or 1) over the MCU link;
                                 // tag_MEETING_CHANNEL_INFO
    AV_CHANNEL_ZJT = 7,          // the relay-station audio link; tag_VTDU_ADDRESS
    AV_CHANNEL_DEVICE_TALK = 8,  // two-way audio with a device; tag_DEVICE_TALK_INFO
};

#pragma pack(push, 1)

// Where a terminal's stream is published: the own publish targets of a local capture channel,
// the peer's stream of a user channel, and the bytes of the user-call accept and connect.
struct tag_MEDIA_ADDRESS_INFO {
    DWORD StreamID;
    tag_VTDU_INFO VTDU[2];
};
static_assert(sizeof(tag_MEDIA_ADDRESS_INFO) == 348);

// Init record of a meeting channel.
struct tag_MEETING_CHANNEL_INFO {
    DWORD OwnUserID;
    DWORD OwnMemberID;
    DWORD CameraNumber;  // own meeting stream 0 or 1; sent as one byte
    DWORD StreamKey;     // the camera's stream key / 10
    DWORD McuIP[4];      // tried in turn; the first must be non-zero
};
static_assert(sizeof(tag_MEETING_CHANNEL_INFO) == 32);

// Init record of a device talk channel, from words 0 and 1 of the own channel-0 key. Both
// must be non-zero.
struct tag_DEVICE_TALK_INFO {
    DWORD LocalStreamID;   // the own audio is published under it
    DWORD DeviceStreamID;  // the device's audio is pulled under it
};
static_assert(sizeof(tag_DEVICE_TALK_INFO) == 8);

// Inside the device's talk reply; handed to UpdateInfo of the talk channel to start the talk.
struct tag_DEVICE_TALK_UPDATE {
    int8_t AudioCodec;     // AUDIO_CODEC of the device's audio
    DWORD DeviceStreamID;  // must equal the Init record's
    tag_VTDU_ADDRESS VTDU[2];
};
static_assert(sizeof(tag_DEVICE_TALK_UPDATE) == 261);

#pragma pack(pop)
