/*
 * Holds the fixed lists behind the video page's combos and converts between three forms of the
 * same settings: combo positions, the page's plain values and the packed block sent to or received
 * from a meeting member. A received answer passes through ReadRemoteVideoAnswer, which checks it,
 * then VideoDevicesFromList and VideoValuesFromBlock, which replace what the page cannot show. On
 * the way out VideoValuesToBlock narrows the values into the block and BuildRemoteVideoSet puts
 * the message header before it. The lists are function-local statics built on first use and never
 * changed afterwards, so the functions share no mutable state.
 */
#include "ui/settings/VideoPageLogic.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"

namespace {

struct tag_SIZE_ENTRY {
    int width;
    int height;
};
// The index into this table is the item data of the size combo and the argument of
// VideoSizeFromIndex, so moving an entry changes what an index already held elsewhere means.
constexpr tag_SIZE_ENTRY kSizes[] = {
    {160, 120},  {176, 144},   {240, 176},   {320, 240},   {352, 288},  {640, 480},
    {704, 576},  {720, 576},   {704, 288},   {800, 600},   {960, 720},  {1024, 768},
    {1280, 720}, {1280, 1024}, {1440, 1080}, {1600, 1200}, {1920, 1080}};
constexpr int kSizeCount = static_cast<int>(std::size(kSizes));
// Must go on naming the 320 by 240 entry: inserting a size before it would move the fallback to
// another resolution.
constexpr int kUnlistedSizeIndex = 3;

// Must stay ascending, because VideoBitRateItem returns the first rate that is not below the
// stored one.
constexpr int kBitRates[] = {16, 32, 64, 128, 256, 384, 512, 768, 1024, 2048};

// Codec combo positions.
enum { kCodecH264 = 0, kCodecMpeg4, kCodecH263, kCodecH263Plus, kCodecH263PlusPlus };

// Lets a list made by a loop initialise a function-local static in one expression, so it is filled
// once even when several threads ask for it first.
template <typename Fill>
VideoComboItems MakeItems(Fill fill) {
    VideoComboItems items;
    fill(items);
    return items;
}

// The text of a fixed field: up to its first NUL, never past the field.
std::string FieldText(const char* field, size_t size) {
    // Without a NUL the whole given size is taken. Callers pass the field's size less one, so the
    // last byte of a field never becomes text.
    const void* nul = memchr(field, 0, size);
    return std::string(field, nul != nullptr ? static_cast<const char*>(nul) - field : size);
}

// The field is zeroed first and at most size - 1 bytes are copied, so the text is always
// terminated and no old bytes remain behind a short one. A size of 0 is not allowed, since size -
// 1 would wrap.
void PutFieldText(char* field, size_t size, const std::string& ansi) {
    memset(field, 0, size);
    const std::string cut = VideoCutAnsi(ansi, size - 1);
    memcpy(field, cut.data(), cut.size());
}

// The value when a fixed combo lists it, else the data of that combo's item 0.
int Listed(const VideoComboItems& items, int value) {
    // Needs a list with at least one item, because front() is read when the value is not found.
    return VideoItemPosition(items, value) >= 0 ? value : items.front().data;
}

int Clamp(int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
}

}  // namespace

// Four labels share the data 6, so a search by data finds position 0 for all of them.
// VideoCodecPosition exists for that reason and maps the stored codec to a position directly.
const VideoComboItems& VideoCodecItems() {
    static const VideoComboItems items{
        {"H264", 6}, {"MPEG4", 0}, {"H263", 6}, {"H263+", 6}, {"H263++", 6}};
    return items;
}

// Data and position part after the fourth item: "MJPG" is at position 4 with data 10, so a stored
// value has to be looked up with VideoItemPosition.
const VideoComboItems& VideoColorSpaceItems() {
    static const VideoComboItems items{{"RGB24", 0}, {"I420", 1},  {"YUY2", 2},
                                       {"IYUV", 3},  {"MJPG", 10}, {"H264", 14}};
    return items;
}

const VideoComboItems& VideoSizeItems() {
    static const VideoComboItems items = MakeItems([](VideoComboItems& out) {
        for (int i = 0; i < kSizeCount; ++i) {
            out.push_back(
                {std::to_string(kSizes[i].width) + "X" + std::to_string(kSizes[i].height), i});
        }
    });
    return items;
}

const VideoComboItems& VideoFrameRateItems() {
    static const VideoComboItems items = MakeItems([](VideoComboItems& out) {
        for (int fps = 5; fps <= 60; fps += 5) {
            out.push_back({std::to_string(fps) + "(fps)", fps});
        }
    });
    return items;
}

const VideoComboItems& VideoBitRateItems() {
    static const VideoComboItems items = MakeItems([](VideoComboItems& out) {
        for (int rate : kBitRates) {
            // Only the label changes unit; the data stays in kbit/s. 768 reads "768(kbps)" and
            // 2048 reads "2(mbps)".
            out.push_back({rate >= 1024 ? std::to_string(rate / 1024) + "(mbps)"
                                        : std::to_string(rate) + "(kbps)",
                           rate});
        }
    });
    return items;
}

const VideoComboItems& VideoSerialPortItems() {
    static const VideoComboItems items = MakeItems([](VideoComboItems& out) {
        for (int i = 0; i < 10; ++i) {
            // The label counts from 1 and the data from 0, so "COM1" stores 0.
            out.push_back({"COM" + std::to_string(i + 1), i});
        }
    });
    return items;
}

// Because one id is left out, position and id agree only up to 2: "SAMSUNG" has id 4 but position
// 3.
const VideoComboItems& VideoPtzProtocolItems() {
    // PTZ_PROTOCOL ids; id 3 is not offered. "B01SD " keeps its trailing blank.
    static const VideoComboItems items{
        {"USB", 0},         {"PELCO_PSD", 1},   {"PELCO_DSD", 2},   {"SAMSUNG", 4},
        {"V1200", 5},       {"NEOCAM", 6},      {"ADR8060", 7},     {"PELCO_P", 8},
        {"PELCO_D0", 9},    {"VICON", 10},      {"YAAN", 11},       {"SANTE", 12},
        {"V1200_H", 13},    {"PELCO_P_H", 14},  {"KDT_312", 15},    {"PELFU", 16},
        {"PELCO_D1", 17},   {"PELCO_D2", 18},   {"PELCO_D3", 19},   {"YX", 20},
        {"PELCO_P_YX", 21}, {"PELCO_D_JJ", 22}, {"PELCO_P_JJ", 23}, {"YX_V1116", 24},
        {"SYYT", 25},       {"TC8560_700", 26}, {"PELCO_D_E", 27},  {"B01SD ", 28},
        {"PELCO_P_E", 29},  {"VIDEOTREC", 30},  {"YAAN_1", 31},     {"PELCO_D", 32},
        {"ABKSD", 33},      {"DSCPSD", 34},     {"KDT_312SD", 35},  {"SAMSUNGSD", 36},
        {"V1200_SD", 37},   {"YAAN_1SD", 38},   {"YAANSD", 39},     {"TC615P", 40},
        {"PTC_150S", 41},   {"VISCA", 42},      {"VISCA1", 43}};
    return items;
}

// The first item doubles as the fallback for an unknown type in IpcTypeFromPosition and
// VideoValuesFromBlock, so the order matters.
const VideoComboItems& IpcTypeItems() {
    static const VideoComboItems items{{"XELT IPC", 44}, {"Hikvision IPC", 2}, {"Onvif IPC", 18}};
    return items;
}

// Splits the text at white space and copies each known word's item. "IPC foo USB IPC" gives IPC
// (3) and then USB (0): the unknown word and the repeat are dropped.
VideoComboItems ParseVideoCaptureTypes(std::string_view text) {
    static const VideoComboItems known{{"USB", 0}, {"HK", 1},    {"VGA", 2},
                                       {"IPC", 3}, {"ipVGA", 4}, {"XELT", 5}};
    VideoComboItems out;
    size_t i = 0;
    while (i < text.size()) {
        // The cast is needed because isspace is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && !isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        const std::string_view word = text.substr(start, i - start);
        // A word is empty only when blanks ran up to the end of the text.
        if (word.empty()) {
            break;
        }
        for (const auto& k : known) {
            if (word == k.label && VideoItemPosition(out, k.data) < 0) {
                out.push_back(k);
            }
        }
    }
    return out;
}

int VideoItemPosition(const VideoComboItems& items, int data) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].data == data) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Both numbers must match exactly: 704 by 576 gives 6, 704 by 288 gives 8, and 704 by 480 gives
// the fallback 3.
int VideoSizeIndex(int width, int height) {
    for (int i = 0; i < kSizeCount; ++i) {
        if (kSizes[i].width == width && kSizes[i].height == height) {
            return i;
        }
    }
    return kUnlistedSizeIndex;
}

bool VideoSizeFromIndex(int index, int* width, int* height) {
    if (index < 0 || index >= kSizeCount) {
        return false;
    }
    *width = kSizes[index].width;
    *height = kSizes[index].height;
    return true;
}

int VideoBitRateItem(int kbps) {
    for (int rate : kBitRates) {
        // Rounds up to the next listed rate: 300 gives 384, and 0 or a negative rate gives 16. The
        // test for 2048 makes the last entry take everything above 1024, so 5000 gives 2048.
        if (rate == 2048 || kbps <= rate) {
            return rate;
        }
    }
    return 2048;
}

int VideoCodecPosition(int codec) {
    switch (codec) {
        case 6:
            return kCodecH264;
        case 0:  // the MPEG4 item stores 0: it must show as MPEG4 again
        case 1:
            return kCodecMpeg4;
        case 4:
            return kCodecH263;
        case 5:
            return kCodecH263Plus;
        default:
            return kCodecH263PlusPlus;
    }
}

int IpcTypePosition(int type) {
    const int pos = VideoItemPosition(IpcTypeItems(), type);
    // An unknown type shows as the first item instead of leaving the combo without a selection.
    return pos < 0 ? 0 : pos;
}

// A position outside the list, such as -1, gives the first item's type, 44.
int IpcTypeFromPosition(int position) {
    const VideoComboItems& items = IpcTypeItems();
    return position >= 0 && position < static_cast<int>(items.size()) ? items[position].data
                                                                      : items[0].data;
}

// Nothing separates the prefix from the address: type 2, address "cam", port 8000, channel 0 and
// stream 1 give "HKcam:8000:0:1".
std::string IpcSummary(int type, const std::string& address, int port, int channel, int stream) {
    const char* prefix = type == 44 ? "XELT" : type == 2 ? "HK" : type == 18 ? "Onvif" : nullptr;
    if (prefix == nullptr) {
        return std::string();
    }
    // Three 32-bit numbers of up to 11 characters, three colons and the NUL need 37 bytes, so the
    // tail is never cut.
    char tail[48];
    snprintf(tail, sizeof(tail), ":%d:%d:%d", port, channel, stream);
    return prefix + address + tail;
}

tag_VIDEO_TYPE_VIEW VideoCaptureTypeView(int type, bool localMode) {
    constexpr UINT kIpcButton = 102, kDeinterlace = 3049, kColorSpace = 1184, kSize = 1183,
                   kFps = 1185, kKbps = 1186, kOsd = 3050, kOsdText = 1055, kOsdX = 10044,
                   kOsdY = 10045, kFont = 10097;
    tag_VIDEO_TYPE_VIEW v;
    // The switch below works on the replaced type, so the numbered "HIK Video" view is reached
    // only when localMode is false.
    v.type = localMode && type == 1 ? 3 : type;
    // Types 0, 2 and 5 end with the OSD line on.
    const std::vector<tag_VIDEO_ENABLE> osdOn{
        {kOsd, true}, {kOsdText, true}, {kOsdX, true}, {kOsdY, true}, {kFont, true}};
    switch (v.type) {
        case 0:
        case 5:
            // Type 0 takes its names from a device list and so has a count of 0; type 5 gets four
            // made-up names, "VUD Video 1" to "VUD Video 4".
            v.devices = v.type == 0 ? VDL_CAPTURE : VDL_NUMBERED;
            v.numberedFormat = "VUD Video %d";
            v.numberedCount = v.type == 0 ? 0 : 4;
            v.codec = VCV_BY_TABLE;
            v.enable = {{kIpcButton, false}, {kColorSpace, true}, {kFps, true},
                        {kSize, true},       {kKbps, true},       {kDeinterlace, true}};
            v.enable.insert(v.enable.end(), osdOn.begin(), osdOn.end());
            break;
        case 1:
            v.devices = VDL_NUMBERED;
            v.numberedFormat = "HIK Video %d";
            v.numberedCount = 8;
            v.codec = VCV_HK264;
            // Type 1 lists its OSD controls itself instead of appending osdOn, because its font
            // button has to be off.
            v.enable = {{kIpcButton, false}, {kColorSpace, false}, {kFps, true},  {kSize, true},
                        {kKbps, true},       {kDeinterlace, true}, {kOsd, true},  {kOsdText, true},
                        {kOsdX, true},       {kOsdY, true},        {kFont, false}};
            break;
        case 2:
            v.devices = VDL_NUMBERED;
            v.numberedFormat = "VGA Video %d";
            v.numberedCount = 4;
            v.codec = VCV_FIRST;
            v.enable = {{kIpcButton, false}, {kColorSpace, false}, {kDeinterlace, false},
                        {kFps, true},        {kSize, true},        {kKbps, true}};
            v.enable.insert(v.enable.end(), osdOn.begin(), osdOn.end());
            break;
        case 3:
            v.devices = VDL_IPC;
            v.codec = VCV_FIRST;
            // The camera button is on for this type alone, and every other control named here is
            // off.
            v.enable = {{kIpcButton, true}, {kColorSpace, false},  {kFps, false}, {kSize, false},
                        {kKbps, false},     {kDeinterlace, false}, {kOsd, false}, {kOsdText, false},
                        {kOsdX, false},     {kOsdY, false},        {kFont, false}};
            break;
        // An unknown type keeps the struct's defaults: no devices, the codec combo unchanged and
        // an empty enable list, so no control changes state.
        default:
            break;
    }
    return v;
}

std::vector<std::string> VideoDevicesFromList(const tag_REMOTE_DEVICE_LIST& list) {
    // The count comes from the peer and is compared as unsigned, so a huge value becomes 4 and
    // cannot run past the names.
    const uint32_t count = std::min<uint32_t>(list.Count, 4);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        names.push_back(FieldText(list.Name[i], sizeof(list.Name[i]) - 1));
    }
    return names;
}

// Width, height and bit rate are passed on even when no combo lists them; VideoSizeIndex and
// VideoBitRateItem find the item to show for such values.
tag_VIDEO_PAGE_VALUES VideoValuesFromBlock(const tag_REMOTE_VIDEO_SETTING& b) {
    tag_VIDEO_PAGE_VALUES v;
    v.captureType = b.CaptureType;
    v.deviceIndex = b.VideoCaptureDeviceIndex;
    v.colorSpace = Listed(VideoColorSpaceItems(), b.VideoCaptureColorSpace);
    v.deinterlace = b.VideoCaptureDeinterlace != 0 ? 1 : 0;
    // The codecs the codec table knows; any other shows as item 0.
    const int codec = b.VideoCaptureCodec;
    // Listed would lose information here: the codec items carry only 6 and 0, so a stored 1, 4 or
    // 5 would turn into 6 although VideoCodecPosition can tell them apart.
    v.codec = codec == 0 || codec == 1 || codec == 4 || codec == 5 || codec == 6
                  ? codec
                  : VideoCodecItems()[0].data;
    v.width = b.VideoCaptureWidth;
    v.height = b.VideoCaptureHeight;
    v.fps = Listed(VideoFrameRateItems(), b.VideoCaptureFPS);
    v.kbps = b.VideoCaptureKBPS;
    v.osdEnable = b.OSD_Enable != 0 ? 1 : 0;
    v.osdText = FieldText(b.OSD_Text, sizeof(b.OSD_Text) - 1);
    v.osdX = b.OSD_X;
    v.osdY = b.OSD_Y;
    // Only the low 24 bits, the three colour bytes, are kept; VideoValuesToBlock applies the same
    // mask.
    v.osdColor = b.OSD_Color & 0x00FFFFFFu;
    memcpy(v.osdFont, b.OSD_Font, sizeof(v.osdFont));
    v.ptzType = Listed(VideoPtzProtocolItems(), b.ptz_type);
    v.ptzCom = Listed(VideoSerialPortItems(), b.ptz_com);
    v.ptzAddress = b.ptz_address;
    v.ptzBaud = b.ptz_bspeed;
    // The range is tested while the value is still unsigned, so a large one cannot turn negative
    // in the cast. 44 is the highest type the list has.
    v.ipcType = b.IPC_Type <= 44u ? Listed(IpcTypeItems(), static_cast<int>(b.IPC_Type))
                                  : IpcTypeItems()[0].data;
    v.ipcAddress = FieldText(b.IPC_IP, sizeof(b.IPC_IP) - 1);
    v.ipcAccount = FieldText(b.IPC_Account, sizeof(b.IPC_Account) - 1);
    v.ipcPassword = FieldText(b.IPC_Password, sizeof(b.IPC_Password) - 1);
    v.ipcPort = b.IPC_Port;
    v.ipcChannel = b.IPC_Channel < 16 ? b.IPC_Channel : 0;
    v.ipcStream = b.IPC_Stream < 2 ? b.IPC_Stream : 0;
    return v;
}

bool ReadRemoteVideoAnswer(const uint8_t* data, size_t size, tag_REMOTE_VIDEO_PAGE* out) {
    // The order matters: the size is known to be right before data[1] is read, and `out` is not
    // touched until every test has passed.
    if (data == nullptr || out == nullptr || size != static_cast<size_t>(kRemoteVideoAnswerBytes) ||
        data[1] != 1) {
        return false;
    }
    tag_REMOTE_DEVICE_LIST list;
    tag_REMOTE_VIDEO_SETTING block;
    // Copied into local records because the list starts at offset 2 of a byte buffer, which need
    // not be aligned for direct access through a struct pointer.
    memcpy(&list, data + 2, sizeof(list));
    memcpy(&block, data + 2 + sizeof(list), sizeof(block));
    out->channel = data[0];
    out->devices = VideoDevicesFromList(list);
    out->values = VideoValuesFromBlock(block);
    return true;
}

// Every number is clamped before it is narrowed, so an outsize value stops at the field's limit
// instead of wrapping: a width of 40000 goes as 32767, not as a negative number.
void VideoValuesToBlock(const tag_VIDEO_PAGE_VALUES& v, tag_REMOTE_VIDEO_SETTING* b) {
    // Must come first: it zeroes the bytes that no assignment below reaches.
    memset(b, 0, sizeof(*b));
    b->CaptureType = static_cast<int8_t>(Clamp(v.captureType, -128, 127));
    b->VideoCaptureDeviceIndex = static_cast<int8_t>(Clamp(v.deviceIndex, -128, 127));
    b->VideoCaptureColorSpace = static_cast<uint8_t>(Clamp(v.colorSpace, 0, 255));
    b->VideoCaptureDeinterlace = v.deinterlace != 0 ? 1 : 0;
    b->VideoCaptureCodec = static_cast<uint8_t>(Clamp(v.codec, 0, 255));
    b->VideoCaptureWidth = static_cast<int16_t>(Clamp(v.width, -32768, 32767));
    b->VideoCaptureHeight = static_cast<int16_t>(Clamp(v.height, -32768, 32767));
    b->VideoCaptureFPS = static_cast<int16_t>(Clamp(v.fps, -32768, 32767));
    b->VideoCaptureKBPS = static_cast<int16_t>(Clamp(v.kbps, -32768, 32767));
    b->OSD_Enable = v.osdEnable != 0 ? 1 : 0;
    PutFieldText(b->OSD_Text, sizeof(b->OSD_Text), v.osdText);
    b->OSD_X = static_cast<int16_t>(Clamp(v.osdX, -32768, 32767));
    b->OSD_Y = static_cast<int16_t>(Clamp(v.osdY, -32768, 32767));
    b->OSD_Color = v.osdColor & 0x00FFFFFFu;
    memcpy(b->OSD_Font, v.osdFont, sizeof(b->OSD_Font));
    b->ptz_type = static_cast<uint8_t>(Clamp(v.ptzType, 0, 255));
    b->ptz_com = static_cast<uint8_t>(Clamp(v.ptzCom, 0, 255));
    b->ptz_address = static_cast<uint8_t>(Clamp(v.ptzAddress, 0, 255));
    b->ptz_bspeed = static_cast<uint16_t>(Clamp(v.ptzBaud, 0, 65535));
    // A negative type goes as 0; unclamped, it would become a huge unsigned number.
    b->IPC_Type = static_cast<uint32_t>(std::max(v.ipcType, 0));
    PutFieldText(b->IPC_IP, sizeof(b->IPC_IP), v.ipcAddress);
    PutFieldText(b->IPC_Account, sizeof(b->IPC_Account), v.ipcAccount);
    PutFieldText(b->IPC_Password, sizeof(b->IPC_Password), v.ipcPassword);
    b->IPC_Port = static_cast<uint16_t>(VideoPortValue(v.ipcPort));
    b->IPC_Channel = static_cast<uint8_t>(Clamp(v.ipcChannel, 0, 255));
    b->IPC_Stream = static_cast<uint8_t>(Clamp(v.ipcStream, 0, 255));
}

std::vector<uint8_t> BuildRemoteVideoSet(int channel, const tag_REMOTE_VIDEO_SETTING& block) {
    // The buffer's size has to equal the two header bytes plus the block, or the copy below would
    // not fit it. Only the low byte of the channel is sent.
    std::vector<uint8_t> out(kRemoteVideoSetBytes);
    out[0] = static_cast<uint8_t>(channel);
    out[1] = 1;
    memcpy(out.data() + 2, &block, sizeof(block));
    return out;
}

// Goes through UTF-16 when the text is too long, because cutting the bytes directly could split a
// double-byte character. Text within the limit is returned as it is, without conversion.
std::string VideoCutAnsi(std::string_view ansi, size_t limit) {
    if (ansi.size() <= limit) {
        return std::string(ansi);
    }
    std::u16string wide(ansi.size(), u'\0');
    // The buffer has one UTF-16 unit for each input byte, and the resize then drops the units the
    // conversion did not fill. The cut below works the same way with `limit` bytes.
    wide.resize(AnsiToUtf16(ansi.data(), ansi.size(), wide.data(), wide.size()));
    std::string cut(limit, '\0');
    cut.resize(Utf16ToAnsi(wide.data(), wide.size(), cut.data(), limit));
    // The text may be a password: its wide copy is not left in freed memory.
    std::fill(wide.begin(), wide.end(), u'\0');
    return cut;
}

// Negative values that fit 16 bits are reread as unsigned: -1 gives 65535 and -32768 gives 32768.
// Anything else is clamped, so 70000 gives 65535 and -40000 gives 0.
int VideoPortValue(int port) {
    if (port >= -32768 && port < 0) {
        return port & 0xFFFF;
    }
    return Clamp(port, 0, 65535);
}
