#pragma once
// The settings the audio library reads for itself: [WaveOut] of "data\nuvro.ini".
// Read at the point of use (engine and player Open). Internal.

struct tag_WAVE_OUT_SETTING {
    int nDevice;  // WaveOutIndex, default 0
    int nVolume;  // WaveOutVolumn 0..100, default 50
};

tag_WAVE_OUT_SETTING ReadWaveOutSetting();
