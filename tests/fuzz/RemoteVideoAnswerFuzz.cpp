// A member's video-settings answer (462 bytes: channel, kind, device list, video block) read
// as the page takes it: every name and text must end within its field, the device count
// stays within four, and the block written back from the values must read back to the same
// values (nothing past the fields, nothing the page would not offer).
//
// Input: any bytes. They are read as they are (refused unless exactly 462 bytes of kind 1),
// then as a 462-byte answer of kind 1 made from them (cut or zero-padded).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/settings/VideoPageLogic.h"

namespace {

void Check(const tag_REMOTE_VIDEO_PAGE& page) {
    if (page.devices.size() > 4) abort();
    for (const std::string& name : page.devices) {
        if (name.size() > 59 || name.find('\0') != std::string::npos) abort();
    }
    const tag_VIDEO_PAGE_VALUES& v = page.values;
    if (v.osdText.size() > 62 || v.ipcAddress.size() > 19 || v.ipcAccount.size() > 19 ||
        v.ipcPassword.size() > 11) {
        abort();
    }
    if (v.ipcPort < 0 || v.ipcPort > 65535 || v.ipcChannel < 0 || v.ipcChannel > 15 ||
        v.ipcStream < 0 || v.ipcStream > 1 || (v.osdColor >> 24) != 0) {
        abort();
    }
    if (VideoItemPosition(VideoColorSpaceItems(), v.colorSpace) < 0 ||
        VideoItemPosition(VideoFrameRateItems(), v.fps) < 0 ||
        VideoItemPosition(VideoPtzProtocolItems(), v.ptzType) < 0 ||
        VideoItemPosition(VideoSerialPortItems(), v.ptzCom) < 0 ||
        VideoItemPosition(IpcTypeItems(), v.ipcType) < 0) {
        abort();
    }
    tag_REMOTE_VIDEO_SETTING block;
    VideoValuesToBlock(v, &block);
    const std::vector<uint8_t> set = BuildRemoteVideoSet(page.channel, block);
    if (set.size() != 218) abort();
    tag_REMOTE_VIDEO_SETTING again;
    memcpy(&again, set.data() + 2, sizeof(again));
    const tag_VIDEO_PAGE_VALUES w = VideoValuesFromBlock(again);
    if (w.osdText != v.osdText || w.ipcAddress != v.ipcAddress || w.ipcPassword != v.ipcPassword ||
        w.ipcPort != v.ipcPort || w.codec != v.codec || w.kbps != v.kbps || w.width != v.width ||
        memcmp(w.osdFont, v.osdFont, sizeof(v.osdFont)) != 0) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tag_REMOTE_VIDEO_PAGE page;
    const bool exact = ReadRemoteVideoAnswer(data, size, &page);
    if (exact != (size == 462 && data[1] == 1)) abort();
    if (exact) Check(page);

    std::vector<uint8_t> answer(462, 0);
    memcpy(answer.data(), data, size < answer.size() ? size : answer.size());
    answer[1] = 1;
    tag_REMOTE_VIDEO_PAGE framed;
    if (!ReadRemoteVideoAnswer(answer.data(), answer.size(), &framed)) abort();
    Check(framed);
    return 0;
}
