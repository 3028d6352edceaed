/*
 * Answers from fixed switches what rate a codec id runs at, whether it is supported and how it is
 * labelled. The switches are independent, so a new id has to be considered in each. An unknown id
 * still gets 8000 Hz, so the rate is no proof of support.
 */
#include "libs/mevik/audio/AudioCodec.h"

#include "libs/mevik/core/MevikLabel.h"

int GetAudioCodecSampleRate(int codec) {
    switch (codec) {
    case AUDIO_CODEC_SPEEX_WB: return 16000;
    case AUDIO_CODEC_SPEEX_UWB: return 32000;
    default: return 8000;
    }
}

bool IsAudioCodecSupported(int codec) {
    switch (codec) {
    case AUDIO_CODEC_GSM610:
    case AUDIO_CODEC_G7231:
    case AUDIO_CODEC_ZJT:
    case AUDIO_CODEC_G722:
    case AUDIO_CODEC_SPEEX_NB:
    case AUDIO_CODEC_SPEEX_WB:
    case AUDIO_CODEC_SPEEX_UWB: return true;
    default: return false;
    }
}

// Null for AUDIO_CODEC_ZJT too, although that id is supported.
static const char* AudioCodecLabel(int codec) {
    switch (codec) {
    case AUDIO_CODEC_GSM610: return "GSM6.10";
    case AUDIO_CODEC_G7231: return "G723.1 (6.4kbps)";
    case AUDIO_CODEC_G722: return "G722";
    case AUDIO_CODEC_SPEEX_NB: return "NB (16kbps)(8000HZ)";
    case AUDIO_CODEC_SPEEX_WB: return "WB (16kbps)(16000HZ)";
    case AUDIO_CODEC_SPEEX_UWB: return "UWB (16kbps)(32000HZ)";
    default: return nullptr;
    }
}

bool GetStringFromAudioCodec(int codec, char* out, int capacity) {
    return CopyCodecLabel(AudioCodecLabel(codec), out, capacity);
}
