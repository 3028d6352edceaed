#pragma once
// The records a meeting manager and a member's terminal exchange to read and change the
// member's capture settings: the member's device list, its video settings of one channel and
// its audio settings. Little-endian wire layouts; the blocks that carry them on the meeting
// link (query, answers and sets) are built and read by the meeting layer, the settings pages
// show and edit them.
//
// Texts are the program's ANSI, NUL-terminated within their fields; the signed fields are
// the capture type and the device indexes (-1 = none), every other byte, the baud rate and
// the camera port are unsigned.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the records are read in place");

#pragma pack(push, 1)

// Up to four device names; the count is shown clamped to 0..4.
struct tag_REMOTE_DEVICE_LIST {
    uint32_t Count;
    char Name[4][60];  // at most 59 characters each
};
static_assert(sizeof(tag_REMOTE_DEVICE_LIST) == 244);
static_assert(offsetof(tag_REMOTE_DEVICE_LIST, Name) == 4);

struct tag_REMOTE_VIDEO_SETTING {
    uint8_t Reserved0[3];
    int8_t CaptureType;
    int8_t VideoCaptureDeviceIndex;
    uint8_t VideoCaptureColorSpace;
    uint8_t VideoCaptureDeinterlace;
    uint8_t VideoCaptureCodec;
    int16_t VideoCaptureWidth;
    int16_t VideoCaptureHeight;
    int16_t VideoCaptureFPS;
    int16_t VideoCaptureKBPS;
    uint8_t OSD_Enable;
    char OSD_Text[63];
    int16_t OSD_X;
    int16_t OSD_Y;
    uint32_t OSD_Color;  // COLORREF
    uint8_t OSD_Font[60];  // Win32 ANSI LOGFONT
    uint8_t Reserved1;
    uint8_t ptz_type;     // PTZ_PROTOCOL id
    uint8_t ptz_com;      // serial port index, 0 = COM1
    uint8_t ptz_address;  // 1..255
    uint16_t ptz_bspeed;  // baud
    uint8_t Reserved2[2];
    uint32_t IPC_Type;
    char IPC_IP[20];
    char IPC_Account[20];
    char IPC_Password[12];
    uint16_t IPC_Port;  // 0..65535: the two bytes are read unsigned
    uint8_t IPC_Channel;
    uint8_t IPC_Stream;
};
static_assert(sizeof(tag_REMOTE_VIDEO_SETTING) == 216);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, CaptureType) == 3);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, VideoCaptureWidth) == 8);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, OSD_Enable) == 16);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, OSD_X) == 80);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, OSD_Font) == 88);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, ptz_type) == 149);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, ptz_bspeed) == 152);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, IPC_Type) == 156);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, IPC_Account) == 180);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, IPC_Password) == 200);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, IPC_Port) == 212);
static_assert(offsetof(tag_REMOTE_VIDEO_SETTING, IPC_Stream) == 215);

struct tag_REMOTE_AUDIO_SETTING {
    int8_t WaveInIndex;  // -1 = none
    uint8_t WaveInVolumn;  // 1..100
    uint8_t AudioCodec;
    uint8_t AEC;
    uint8_t AEC_Delay_MS;  // 50..200
    uint8_t VAD;
    uint8_t NS;
    uint8_t AGC;
    int8_t WaveOutIndex;
    uint8_t WaveOutVolumn;  // 1..100
    uint8_t Reserved[2];
};
static_assert(sizeof(tag_REMOTE_AUDIO_SETTING) == 12);
static_assert(offsetof(tag_REMOTE_AUDIO_SETTING, WaveOutIndex) == 8);

#pragma pack(pop)

// The remote-settings blocks on the meeting link: {u8 channel, u8 kind, ...}; kind 1 video,
// kind 0 audio. Query: {channel, kind}.
constexpr int kRemoteSettingsQueryBytes = 2;
constexpr int kRemoteVideoAnswerBytes = 2 + 244 + 216;        // 462: list at 2, block at 246
constexpr int kRemoteAudioAnswerBytes = 2 + 244 + 244 + 12;   // 502: lists at 2 and 246, block at 490
constexpr int kRemoteVideoSetBytes = 2 + 216;                 // 218
constexpr int kRemoteAudioSetBytes = 2 + 12;                  // 14
