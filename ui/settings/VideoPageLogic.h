#pragma once
// The video page's logic as plain functions over plain values: the combos' items, the
// mappings between stored values and combo positions, the enable table per capture type,
// the network-camera summary, and the remote answer and set blocks. The page renders and
// forwards; tests and the fuzz target drive these without widgets. No Qt here.
//
// Any thread, one value per caller.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/settings/RemoteSettingRecords.h"
#include "platform/Win32Types.h"

// One combo item: its label (ANSI; the fixed labels are ASCII) and its item data.
struct tag_VIDEO_COMBO_ITEM {
    std::string label;
    int data = 0;
};
using VideoComboItems = std::vector<tag_VIDEO_COMBO_ITEM>;

const VideoComboItems& VideoCodecItems();        // 1161: "H264" 6, "MPEG4" 0, "H263" 6 ...
const VideoComboItems& VideoColorSpaceItems();   // 1184
const VideoComboItems& VideoSizeItems();         // 1183: data = index into the size table
const VideoComboItems& VideoFrameRateItems();    // 1185: 5..60 fps
const VideoComboItems& VideoBitRateItems();      // 1186: 16..2048 kbit/s
const VideoComboItems& VideoSerialPortItems();   // 10098: "COM1".."COM10", data 0..9
const VideoComboItems& VideoPtzProtocolItems();  // 1027: 43 protocols, no id 3
const VideoComboItems& IpcTypeItems();  // 1074: "XELT IPC" 44, "Hikvision IPC" 2, "Onvif IPC" 18

// The capture types "data\videocap.conf" lists: the recognised words (case-sensitive) in
// file order, each type once.
VideoComboItems ParseVideoCaptureTypes(std::string_view text);

// The position of the first item with this data, or -1.
int VideoItemPosition(const VideoComboItems& items, int data);

// Size table index of a width and height; 3 ("320X240") when the pair is not listed.
int VideoSizeIndex(int width, int height);
// False (outputs untouched) for an index outside the table.
bool VideoSizeFromIndex(int index, int* width, int* height);
// The item data of the bit rate a stored rate shows as (by ranges; above 1024 → 2048).
int VideoBitRateItem(int kbps);
// The codec combo position of a stored codec: 6 "H264", 0 and 1 "MPEG4", 4 "H263",
// 5 "H263+", any other "H263++".
int VideoCodecPosition(int codec);

// Network-camera type ↔ position in 1074: 2 → 1, 18 → 2, else 0; and back.
int IpcTypePosition(int type);
int IpcTypeFromPosition(int position);
// "XELT%s:%d:%d:%d", "HK..." or "Onvif..." with address, port, camera channel and stream;
// "" for another type.
std::string IpcSummary(int type, const std::string& address, int port, int channel, int stream);

// How a capture type shows. Controls not named keep their state.
enum VIDEO_DEVICE_LIST_KIND {
    VDL_NONE,      // only "No Video"
    VDL_CAPTURE,   // the capture devices (local) or the member's list (remote)
    VDL_NUMBERED,  // numberedFormat 1..numberedCount
    VDL_IPC,       // one item, the network-camera summary, selected
};
enum VIDEO_CODEC_VIEW {
    VCV_BY_TABLE,  // VideoCodecPosition, enabled
    VCV_HK264,     // no item, the text "HK264", disabled
    VCV_FIRST,     // item 0, enabled
    VCV_UNCHANGED,
};
struct tag_VIDEO_ENABLE {
    UINT id;
    bool enable;
};
struct tag_VIDEO_TYPE_VIEW {
    int type = -1;  // the type shown (local mode shows 1 as 3)
    VIDEO_DEVICE_LIST_KIND devices = VDL_NONE;
    const char* numberedFormat = "";
    int numberedCount = 0;
    VIDEO_CODEC_VIEW codec = VCV_UNCHANGED;
    std::vector<tag_VIDEO_ENABLE> enable;
};
tag_VIDEO_TYPE_VIEW VideoCaptureTypeView(int type, bool localMode);

// Everything the page shows and saves. Texts are ANSI.
struct tag_VIDEO_PAGE_VALUES {
    int captureType = 0;
    int deviceIndex = 0;
    int colorSpace = 4;
    int deinterlace = 0;
    int codec = 6;
    int width = 352;
    int height = 288;
    int fps = 25;
    int kbps = 384;
    int osdEnable = 0;
    std::string osdText;
    int osdX = 5;
    int osdY = 5;
    COLORREF osdColor = 0;
    BYTE osdFont[60] = {};
    int ptzType = 2;
    int ptzCom = 0;
    int ptzAddress = 1;
    int ptzBaud = 9600;
    int ipcType = 18;
    std::string ipcAddress;
    std::string ipcAccount;
    std::string ipcPassword;
    int ipcPort = 80;
    int ipcChannel = 0;
    int ipcStream = 0;
};

// A member's answer as the page takes it: the names of its capture devices and its values.
struct tag_REMOTE_VIDEO_PAGE {
    int channel = 0;
    std::vector<std::string> devices;
    tag_VIDEO_PAGE_VALUES values;
};

// The device names of a member's list: the count clamped to 0..4, each name ending at its
// first NUL and at 59 bytes at most.
std::vector<std::string> VideoDevicesFromList(const tag_REMOTE_DEVICE_LIST& list);
// A member's block → the page's values. The block is a peer's input: texts end within their
// fields; combo values that no fixed combo lists become that combo's item 0 (colour space,
// codec, frame rate, PTZ protocol and port, camera type, channel and stream).
tag_VIDEO_PAGE_VALUES VideoValuesFromBlock(const tag_REMOTE_VIDEO_SETTING& block);
// A whole video answer {u8 channel, u8 kind 1, list, block}: exactly 462 bytes, kind 1.
// False (out untouched) for anything else.
bool ReadRemoteVideoAnswer(const uint8_t* data, size_t size, tag_REMOTE_VIDEO_PAGE* out);

// The page's values → a member's block: reserved bytes zero, texts cut on a character
// boundary to 62, 19, 19 and 11 bytes, numbers clamped into their fields (a baud rate above
// 65535 goes as 65535, the PTZ address into 0..255, the port into 0..65535).
void VideoValuesToBlock(const tag_VIDEO_PAGE_VALUES& values, tag_REMOTE_VIDEO_SETTING* block);
// The set message {u8 channel, u8 1, block}: 218 bytes.
std::vector<uint8_t> BuildRemoteVideoSet(int channel, const tag_REMOTE_VIDEO_SETTING& block);

// The ANSI text cut to at most `limit` bytes on a character boundary.
std::string VideoCutAnsi(std::string_view ansi, size_t limit);
// The stored or typed port as the page keeps it: 0..65535 (a stored negative value is the
// same two bytes read signed).
int VideoPortValue(int port);
