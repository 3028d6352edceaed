#include "libs/mevik/video/VideoCodec.h"

#include <cstring>

bool IsVideoCodecEncodable(int codec) {
    return codec == VIDEO_CODEC_MPEG4 || codec == VIDEO_CODEC_MPEG4_ALT ||
           codec == VIDEO_CODEC_H264;
}

bool IsVideoCodecDecodable(int codec) {
    return IsVideoCodecEncodable(codec) || codec == VIDEO_CODEC_MJPEG;
}

static const char* VideoCodecLabel(int codec) {
    switch (codec) {
    case VIDEO_CODEC_MPEG4:
    case VIDEO_CODEC_MPEG4_ALT: return "MPEG4";
    case VIDEO_CODEC_H264: return "H264";
    case VIDEO_CODEC_MJPEG: return "MJPEG";
    default: return nullptr;
    }
}

bool GetStringFromVideoCodec(int codec, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return false;
    const char* label = VideoCodecLabel(codec);
    const char* text = label ? label : "";
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(capacity - 1)) n = static_cast<size_t>(capacity - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
    return label != nullptr;
}
