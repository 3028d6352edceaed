#pragma once
// Video codec ids. A video frame's media payload type is 100 + its codec id, so these values
// travel on the wire and in recordings and must not change.

#include "platform/Win32Types.h"

enum VIDEO_CODEC : int {
    VIDEO_CODEC_MPEG4 = 0,     // MPEG-4 Part 2 (the encoders' id for it)
    VIDEO_CODEC_MPEG4_ALT = 1, // MPEG-4 Part 2 as well; accepted by encoders and decoders
    VIDEO_CODEC_H264 = 6,      // H.264; the default of every channel and capture setting
    VIDEO_CODEC_REFUSED = 8,   // never decoded
    VIDEO_CODEC_MJPEG = 9,     // Motion JPEG (decode only: network cameras send it)
};

// Payload type of a video frame of the codec, and the codec of a payload type (-1 for types
// below 100 or above 254).
constexpr int VideoPayloadType(int codec) { return 100 + codec; }
constexpr int VideoCodecFromPayloadType(int type) {
    return (type >= 100 && type <= 254) ? type - 100 : -1;
}

// Whether the video encoders (capture) and the video players accept the id.
bool IsVideoCodecEncodable(int codec);
bool IsVideoCodecDecodable(int codec);

// Any thread. Copies the codec's display label ("MPEG4" for 0 and 1, "H264" for 6, "MJPEG"
// for 9) into out, cut to capacity - 1 bytes and terminated. Other ids give an empty text
// and false. Nothing is written when capacity is 0 or out is null.
bool GetStringFromVideoCodec(int codec, char* out, int capacity);
