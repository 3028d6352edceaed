#pragma once
// Audio codec ids. An audio frame's media payload type is its codec id (payload types below
// 100 are audio), so these values travel on the wire and must not change.

#include <cstddef>

#include "platform/Win32Types.h"

enum AUDIO_CODEC : int {
    AUDIO_CODEC_GSM610 = 0,     // GSM 06.10 full rate, 8000 Hz
    AUDIO_CODEC_G7231 = 2,      // G.723.1 at 6.3 kbit/s, 8000 Hz
    AUDIO_CODEC_NONE = 17,      // no audio received yet; players are opened with it
    AUDIO_CODEC_ZJT = 18,       // relay-station audio: G.711 A-law, 160-byte frames, 8000 Hz
    AUDIO_CODEC_G722 = 19,      // G.722 at 64 kbit/s; its PCM is 8000 Hz on both sides
    AUDIO_CODEC_SPEEX_NB = 20,  // Speex narrow band, 16 kbit/s, 8000 Hz
    AUDIO_CODEC_SPEEX_WB = 21,  // Speex wide band, 16 kbit/s, 16000 Hz
    AUDIO_CODEC_SPEEX_UWB = 22, // Speex ultra-wide band, 16 kbit/s, 32000 Hz
};

// The PCM rate a codec's frames are encoded from and decoded to, which is also the rate the
// terminal plays them at: 16000 for 21, 32000 for 22, 8000 for every other id.
int GetAudioCodecSampleRate(int codec);

// Whether CreateIAudioEncoder / CreateIAudioDecoder accept the id.
bool IsAudioCodecSupported(int codec);

// Any thread. Copies the codec's display label ("GSM6.10", "G723.1 (6.4kbps)", "G722",
// "NB (16kbps)(8000HZ)", "WB (16kbps)(16000HZ)", "UWB (16kbps)(32000HZ)") into out, cut to
// capacity - 1 bytes and terminated. Ids without a label (17, 18 and unknown ones) give an
// empty text and false. Nothing is written when capacity is 0 or out is null.
bool GetStringFromAudioCodec(int codec, char* out, int capacity);
