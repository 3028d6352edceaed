// The remote-settings sets over any block a manager may send: a refused set leaves the
// settings file byte for byte as it was, an applied one never stores the screen capture or a
// device index outside the local lists, and no set touches [video_7] AllowRemoteControl.
// Each input then has both answers built from what the file holds.
//
// Input: byte 0 the device counts (low two bits video, next two sound, next two output), the
// rest the set block as the meeting link hands it over.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "media/settings/CaptureSettings.h"
#include "media/settings/RemoteSettingBlocks.h"
#include "platform/PathResolver.h"
#include "platform/ProtectedStore.h"

namespace {

std::filesystem::path Ini() {
    static const std::filesystem::path ini = [] {
        std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("fuzz-remote-settings-" + std::to_string(getpid()));
        std::filesystem::create_directories(p / "data");
        SetDataRootOverride(p.string());
        SetProtectedStoreKeyDir((p / "key").string());
        WriteAllowRemoteControl(1);
        return p / "data" / "nuvro.ini";
    }();
    return ini;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Names(int n, const char* stem) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(stem + std::to_string(i));
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::filesystem::path ini = Ini();
    tag_LOCAL_DEVICE_LISTS devices;
    devices.videoCapture = Names(data[0] & 3, "cam");
    devices.soundCapture = Names((data[0] >> 2) & 3, "mic");
    devices.waveOut = Names((data[0] >> 4) & 3, "spk");
    ++data;
    --size;

    const std::string before = ReadAll(ini);
    const REMOTE_SET_RESULT result = ApplyRemoteSettingsSet(data, size, devices);
    if (result == REMOTE_SET_RESULT::Refused && ReadAll(ini) != before) abort();
    if (result == REMOTE_SET_RESULT::VideoWritten) {
        const tag_VIDEO_CAPTURE_SETTING v = ReadVideoCaptureSetting(data[0]);
        if (v.nCaptureType < 0 || v.nCaptureType > 5) abort();
        if (v.nDeviceIndex < -1 || v.nDeviceIndex >= static_cast<int>(devices.videoCapture.size())) abort();
    }
    if (result == REMOTE_SET_RESULT::AudioWritten) {
        const int in = ReadAudioCaptureSetting(data[0]).nDevice;
        const int out = ReadAudioPlaySetting().nDevice;
        if (in < -1 || in >= static_cast<int>(devices.soundCapture.size())) abort();
        if (out < -1 || out >= static_cast<int>(devices.waveOut.size())) abort();
    }
    if (ReadAllowRemoteControl() != 1) abort();

    const uint8_t channel = size > 0 ? data[0] : 0;
    if (BuildRemoteVideoAnswer(channel, devices).size() != 462) abort();
    if (BuildRemoteAudioAnswer(channel, devices).size() != 502) abort();
    return 0;
}
