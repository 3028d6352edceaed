/*
 * Maps a codec id to a new encoder or decoder through two parallel switches. Both clear the output
 * first, so that an unknown id leaves null there and not an old pointer.
 */
#include "libs/mevik/audio/AudioFrameCodec.h"

bool CreateIAudioEncoder(int codec, IAudioEncoder** out) {
    if (!out) return false;
    *out = nullptr;
    switch (codec) {
    case AUDIO_CODEC_GSM610: *out = NewGsmEncoder(); break;
    case AUDIO_CODEC_G7231: *out = NewG7231Encoder(); break;
    case AUDIO_CODEC_ZJT: *out = NewAlawEncoder(); break;
    case AUDIO_CODEC_G722: *out = NewG722Encoder(); break;
    case AUDIO_CODEC_SPEEX_NB:
    case AUDIO_CODEC_SPEEX_WB:
    // One implementation serves the three Speex bands, so it needs the id to tell them apart.
    case AUDIO_CODEC_SPEEX_UWB: *out = NewSpeexEncoder(codec); break;
    default: return false;
    }
    // A constructor function that returned null is reported as failure, like an unknown id.
    return *out != nullptr;
}

bool CreateIAudioDecoder(int codec, IAudioDecoder** out) {
    if (!out) return false;
    *out = nullptr;
    switch (codec) {
    case AUDIO_CODEC_GSM610: *out = NewGsmDecoder(); break;
    case AUDIO_CODEC_G7231: *out = NewG7231Decoder(); break;
    case AUDIO_CODEC_ZJT: *out = NewAlawDecoder(); break;
    case AUDIO_CODEC_G722: *out = NewG722Decoder(); break;
    case AUDIO_CODEC_SPEEX_NB:
    case AUDIO_CODEC_SPEEX_WB:
    case AUDIO_CODEC_SPEEX_UWB: *out = NewSpeexDecoder(codec); break;
    default: return false;
    }
    return *out != nullptr;
}
