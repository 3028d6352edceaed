#include "libs/mevik/audio/AudioSettings.h"

#include <algorithm>

// Defaults until the media library's INI front is in the build.
tag_WAVE_OUT_SETTING ReadWaveOutSetting() {
    tag_WAVE_OUT_SETTING s{0, 50};
    s.nVolume = std::clamp(s.nVolume, 0, 100);
    return s;
}
