/*
 * Fetches the playback settings through the ini reader, limiting the volume to 0..100 and passing
 * the device index on as read.
 */
#include "libs/mevik/audio/AudioSettings.h"

#include <algorithm>

#include "libs/mevik/core/MevikIni.h"

tag_WAVE_OUT_SETTING ReadWaveOutSetting() {
    tag_WAVE_OUT_SETTING s;
    s.nDevice = ReadIniInt("WaveOut", "WaveOutIndex", 0, "data\\nuvro.ini");
    s.nVolume = std::clamp(ReadIniInt("WaveOut", "WaveOutVolumn", 50, "data\\nuvro.ini"), 0, 100);
    return s;
}
