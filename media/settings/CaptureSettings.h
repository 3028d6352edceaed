#pragma once
// The settings of the terminal's own capture channels, their serial PTZ and its audio
// devices in "data\nuvro.ini": one section [video_N] per local video channel (0..7, 7 the
// screen) and [audio_N] per audio channel (the broadcast microphone, channel 100, uses
// section 0), [WaveOut] for playback. Readers fill every output, with the defaults below for
// whatever is missing; writers write every key of their group and report whether all of it
// was written.
//
// Texts that remote settings carry (OSD text, camera address, account, password) are refused
// whole when they hold a line break: the writer then changes nothing and answers false. The
// camera password is kept protected (platform/ProtectedStore.h) and never logged; a readable
// value of an older file is still read and is protected at the next write.
//
// Threads: any thread (PTZ settings are read on relay and MCU threads). The file is read at
// the point of use.

#include <cstdint>

#include "platform/Win32Types.h"

// The settings file.
constexpr const char kCaptureSettingsFile[] = "data\\nuvro.ini";
// The camera address when none is stored: a private-network address (see README.md).
constexpr const char kDefaultIPCAddress[] = "192.168.1.64";
// The raw on-screen-text font record (a Win32 ANSI LOGFONT).
constexpr int kOsdFontBytes = 60;

struct tag_VIDEO_CAPTURE_SETTING {
    int nCaptureType = 0;   // 1 and 3 both select the network camera
    int nDeviceIndex = 0;
    int nColorSpace = 4;
    int nDeinterlace = 0;
    int nCodec = 6;         // VIDEO_CODEC of the encoder
    int nWidth = 352;
    int nHeight = 288;
    int nFPS = 25;
    int nKBPS = 384;
};

struct tag_IPC_SETTING {
    int nType = 18;
    char szAddress[256] = {};
    int nPort = 80;
    char szAccount[32] = {};   // at most 31 characters are used
    char szPassword[20] = {};  // at most 19 characters are used
    int nChannel = 0;
    int nStream = 0;
};

struct tag_VIDEO_OSD_SETTING {
    int nEnable = 0;
    char szText[256] = {};
    int nX = 5;
    int nY = 5;
    COLORREF crColor = 0;
    BYTE font[kOsdFontBytes] = {};
};

struct tag_PTZ_SETTING {
    int nProtocol = 2;  // PTZ_PROTOCOL id
    int nPort = 0;      // serial port index, 0 = COM1
    int nAddress = 1;
    int nBaud = 9600;
};

struct tag_AUDIO_CAPTURE_SETTING {
    int nDevice = 0;  // -1 = no audio capture
    int nVolume = 50;
    int nCodec = 21;  // AUDIO_CODEC of the encoder
    int nAEC = 1;
    int nAECDelay = 150;
    int nVAD = 1;
    int nNS = 1;
    int nAGC = 1;
};

struct tag_AUDIO_PLAY_SETTING {
    int nDevice = 0;
    int nVolume = 50;
};

// Text outputs take their buffer's capacity and are cut to it (terminated); a null buffer or
// a zero capacity is left alone. Every other output may be null.
void ReadIPCSetting(int n, int* type, char* address, DWORD addressSize, int* port,
                    char* account, DWORD accountSize, char* password, DWORD passwordSize,
                    int* channel, int* stream);
bool WriteIPCSetting(int n, int type, const char* address, int port, const char* account,
                     const char* password, int channel, int stream);

void ReadVideoCaptureSetting(int n, int* captureType, int* deviceIndex, int* colorSpace,
                             int* deinterlace, int* codec, int* width, int* height, int* fps,
                             int* kbps);
bool WriteVideoCaptureSetting(int n, int captureType, int deviceIndex, int colorSpace,
                              int deinterlace, int codec, int width, int height, int fps,
                              int kbps);

// The font file "data\vosd_font_N" first (the default font when it cannot be read; a shorter
// file replaces only its first bytes), then the keys.
void ReadVideoOSDSetting(int n, int* enable, char* text, DWORD textSize, int* x, int* y,
                         COLORREF* color, BYTE* font60);
// The font file is replaced whole through a temporary file (skipped when it cannot be
// written; the keys are still written), then the keys.
bool WriteVideoOSDSetting(int n, int enable, const char* text, int x, int y, COLORREF color,
                          const BYTE* font60);
// The font when no file is there: height -20, weight 700, character set 134, face "黑体".
void GetDefaultOsdFont(BYTE* font60);

void ReadPTZSetting(int n, int* protocol, int* port, int* address, int* baud);
bool WritePTZSetting(int n, int protocol, int port, int address, int baud);

void ReadAudioCaptureSetting(int n, int* device, int* volume, int* codec, int* aec,
                             int* aecDelay, int* vad, int* ns, int* agc);
// Then switches echo cancellation, noise suppression, voice detection and gain control of
// the media library at once.
bool WriteAudioCaptureSetting(int n, int device, int volume, int codec, int aec, int aecDelay,
                              int vad, int ns, int agc);

void ReadAudioPlaySetting(int* device, int* volume);
bool WriteAudioPlaySetting(int device, int volume);

// [Generic] VideoChannelNumber (nothing reads it back).
bool WriteVideoChannelNumber(int n);
// [AVManager] ReceiveVideoData, default 1; nonzero = device and user channels want video.
int ReadReceiveVideoData();
bool WriteReceiveVideoData(int on);
// [video_7] AllowRemoteControl, default 0: whether viewers of the screen channel may send
// mouse and keyboard input.
int ReadAllowRemoteControl();
bool WriteAllowRemoteControl(int on);

// The record forms of the groups above, through the same readers and writers.
tag_VIDEO_CAPTURE_SETTING ReadVideoCaptureSetting(int n);
tag_IPC_SETTING ReadIPCSetting(int n);
tag_VIDEO_OSD_SETTING ReadVideoOSDSetting(int n);
tag_PTZ_SETTING ReadPTZSetting(int n);
tag_AUDIO_CAPTURE_SETTING ReadAudioCaptureSetting(int n);
tag_AUDIO_PLAY_SETTING ReadAudioPlaySetting();
