// What the meeting channel manager's controls map to: the encoder combos, the cell-count
// combo, the quick layouts, the cells' labels and the requests of drops.
#include "ui/dialogs/MeetingChannelGrid.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/wall/VideoWallTypes.h"
#include "platform/ByteOrder.h"
#include "ui/dialogs/IMeetingChannelHost.h"
#include "ui/dialogs/LayoutSettingModel.h"

// Not interchangeable with kQuickLayouts: the order differs, and "1_4" is type 41 with 2 here,
// against type 21 with 4 there.
const tag_QUICK_LAYOUT kChannelQuickLayouts[MCM_QUICK_LAYOUT_COUNT] = {
    {1073, "1x1", 1, 1},   {1077, "2x2", 1, 2},   {1081, "3x3", 1, 3},   {1083, "4x4", 1, 4},
    {1076, "2x1", 35, 1},  {1078, "2x3", 39, 1},  {1079, "L6", 2, 3},    {1080, "L8", 2, 4},
    {1082, "L10", 2, 5},   {1084, "1+4", 20, 4},  {1086, "1+5", 20, 5},  {1087, "1+6", 20, 6},
    {1088, "1_4", 41, 2},  {1095, "1_5", 21, 5},  {1103, "1_6", 21, 6},  {1091, "12+1", 10, 4},
    {1092, "2+8", 11, 4},  {1093, "2_8", 12, 4},
};

namespace {

// A position in these tables is the combo index in both directions, so AudioCodecIndex and
// FrameRateIndex, which have positions written into them, must follow any change of order.
constexpr BYTE kAudioCodecs[] = {2, 20, 21, 22};
constexpr int kFrameRates[] = {1, 5, 10, 15, 20, 25, 30};
constexpr int kBitrates[] = {128, 256, 384, 512, 756, 1024, 1536, 2048, 3072, 4096};
constexpr int kResolutions = 4;

bool ValidStream(int stream) { return stream >= 0 && stream < 3; }

}  // namespace

// On false neither `code` nor `data` has been touched. The cell bound is checked before the cell
// is narrowed to a byte.
bool BuildDropRequest(const BYTE* shareBuffer, int cell, BYTE* code, std::vector<BYTE>* data) {
    if (shareBuffer == nullptr || cell < 0 || cell >= MCM_MAX_CELLS) {
        return false;
    }
    const tag_VIDEO_DRAG_DATA drag = tag_VIDEO_DRAG_DATA::Read(shareBuffer);
    BYTE b[7] = {};
    switch (drag.kind) {
    case VDK_DEVICE_CHANNEL:
        *code = MCM_OPEN_DEVICE;
        // Five bytes: the id in little-endian order, then the cell. Id 0x0102 for cell 3 gives 02
        // 01 00 00 03.
        PutU32LE(b, drag.id);
        b[4] = static_cast<BYTE>(cell);
        data->assign(b, b + 5);
        return true;
    case VDK_USER_CAMERA:
    case VDK_GATEWAY_CHANNEL:
        *code = MCM_OPEN_SOURCE;
        // Seven bytes: the kind, the id, the source's channel and the cell. The kind byte tells
        // the receiver whether the id is a member's or an endpoint's, as both share one code.
        b[0] = drag.kind == VDK_USER_CAMERA ? MCM_KIND_MEMBER : MCM_KIND_ENDPOINT;
        PutU32LE(b + 1, drag.id);
        b[5] = drag.channel;
        b[6] = static_cast<BYTE>(cell);
        data->assign(b, b + 7);
        return true;
    default:
        return false;
    }
}

int AudioCodecIndex(BYTE codec) {
    switch (codec) {
    case 20:
        return 1;
    case 21:
        return 2;
    case 22:
        return 3;
    default:
        // Codec 2 and any unlisted codec show the first item, which reads back as 2.
        return 0;
    }
}

// Codes 1 to 3 give items 0 to 2; any other value, 0 included, gives item 3, which reads back as
// 4.
int ResolutionIndex(BYTE resolution) { return resolution >= 1 && resolution <= 3 ? resolution - 1 : 3; }

int FrameRateIndex(int fps) {
    for (int i = 0; i < 5; ++i) {
        if (fps <= kFrameRates[i]) return i;
    }
    // Rates up to 20 have taken the next item not below them, so 12 shows 15. Here 21 to 25 give
    // item 5 (25), 26 to 30 give item 6 (30), and anything above 30 falls back to 25.
    return fps >= 26 && fps <= 30 ? 6 : 5;
}

// Rounds up to the next item: 500 gives 512 (index 3), and values above 4096 stay on the last one.
int BitrateIndex(int kbps) {
    for (int i = 0; i < static_cast<int>(std::size(kBitrates)); ++i) {
        if (kbps <= kBitrates[i]) return i;
    }
    return static_cast<int>(std::size(kBitrates)) - 1;
}

int AudioCodecAt(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kAudioCodecs)) ? kAudioCodecs[index] : -1;
}
int FrameRateAt(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kFrameRates)) ? kFrameRates[index] : -1;
}
int BitrateAt(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kBitrates)) ? kBitrates[index] : -1;
}

tag_MCM_ENCODER_COMBOS EncoderCombos(const tag_MCM_ENCODER& e, int stream) {
    tag_MCM_ENCODER_COMBOS c;
    c.audio = AudioCodecIndex(e.AudioCodec);
    // The audio codec is shared by the streams and is set regardless; for an invalid stream the
    // other three selections keep their defaults.
    if (ValidStream(stream)) {
        c.resolution = ResolutionIndex(e.Resolution[stream]);
        c.frameRate = FrameRateIndex(e.FrameRate[stream]);
        c.bitrate = BitrateIndex(e.Bitrate[stream]);
    }
    return c;
}

// A combo without a valid selection leaves its field alone. A value that was rounded for display
// is stored rounded: 12 fps shown as 15 comes back as 15.
void ReadEncoderCombos(tag_MCM_ENCODER& e, int stream, const tag_MCM_ENCODER_COMBOS& c) {
    if (AudioCodecAt(c.audio) >= 0) e.AudioCodec = static_cast<BYTE>(AudioCodecAt(c.audio));
    if (!ValidStream(stream)) return;
    if (c.resolution >= 0 && c.resolution < kResolutions) e.Resolution[stream] = static_cast<BYTE>(c.resolution + 1);
    if (FrameRateAt(c.frameRate) >= 0) e.FrameRate[stream] = static_cast<BYTE>(FrameRateAt(c.frameRate));
    if (BitrateAt(c.bitrate) >= 0) e.Bitrate[stream] = static_cast<WORD>(BitrateAt(c.bitrate));
}

std::vector<int> CellCountItems(int type) { return LayoutNumberItems(type); }

// Only raises: type 2 with 1 becomes 3, but 9 stays 9, where LayoutNumberFor would lower it to 6.
int RaisedCellCount(int type, int number) { return std::max(number, LayoutNumberMin(type)); }

std::string CellLabel(const tag_MCM_CELL_CONTENT& c, bool enlargedView, IMeetingChannelHost& host) {
    char text[160];
    std::string name;
    const int shown = static_cast<int>(c.Channel + 1);
    switch (c.Kind) {
    case MCM_KIND_MEMBER:
        // The result is not checked: CMeetingChannelSession leaves the name empty for an unknown
        // member, so channel 0 is then labelled "(1)".
        host.GetMemberName(c.SourceId, &name);
        // The name is limited to 120 bytes so that the number behind it always fits in the buffer.
        snprintf(text, sizeof(text), "%.120s(%d)", name.c_str(), shown);
        return text;
    case MCM_KIND_ENDPOINT:
        if (host.GetEndpointName(c.SourceId, &name)) {
            snprintf(text, sizeof(text), "%.120s(%d)", name.c_str(), shown);
        } else if (!enlargedView) {
            snprintf(text, sizeof(text), "End point id(%u)", static_cast<unsigned>(c.SourceId));
        } else {
            return {};
        }
        return text;
    case MCM_KIND_DEVICE:
        if (host.GetDeviceChannelName(c.SourceId, &name)) return name;
        if (enlargedView) return {};
        snprintf(text, sizeof(text), "Camera id(%u)", static_cast<unsigned>(c.SourceId));
        return text;
    default:
        return {};
    }
}
