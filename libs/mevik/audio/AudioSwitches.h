#pragma once
// The process-wide processing switches behind Mevik_SetAudio*. Internal.

struct tag_AUDIO_SWITCHES {
    bool bAEC;
    bool bNS;
    bool bVAD;
    bool bAGC;
};

// Any thread: the switches as they stand now.
tag_AUDIO_SWITCHES GetAudioSwitches();
