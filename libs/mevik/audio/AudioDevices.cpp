/*
 * Copies the back end's device names into the caller's fixed-size slots, keeping their order so
 * that a slot's position is the device index.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "libs/mevik/audio/AudioBackend.h"
#include "libs/mevik/audio/AudioServices.h"

static int FillNames(const std::vector<std::string>& list,
                     char (*names)[kAudioDeviceNameSize], int slots) {
    if (!names || slots <= 0) return 0;
    int n = 0;
    for (const std::string& name : list) {
        // Extra devices are dropped: three names with two slots fill both and return 2.
        if (n >= slots) break;
        // Leaves one byte for the terminator, so longer names are cut.
        size_t len = std::min(name.size(), static_cast<size_t>(kAudioDeviceNameSize - 1));
        std::memcpy(names[n], name.data(), len);
        names[n][len] = '\0';
        ++n;
    }
    return n;
}

int GetSoundCaptureDeviceName(char (*names)[kAudioDeviceNameSize], int slots) {
    return FillNames(ListAudioDevices(true), names, slots);
}

int GetWaveOutDeviceName(char (*names)[kAudioDeviceNameSize], int slots) {
    return FillNames(ListAudioDevices(false), names, slots);
}
