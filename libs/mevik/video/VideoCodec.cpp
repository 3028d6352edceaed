/*
 * Sorts codec ids into encodable and decodable ones and gives them display labels; whatever can be
 * encoded also counts as decodable, because the second test builds on the first.
 */
#include "libs/mevik/video/VideoCodec.h"

#include "libs/mevik/core/MevikLabel.h"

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
    // An id without a label, such as 8, reaches CopyCodecLabel as null.
    default: return nullptr;
    }
}

bool GetStringFromVideoCodec(int codec, char* out, int capacity) {
    return CopyCodecLabel(VideoCodecLabel(codec), out, capacity);
}
