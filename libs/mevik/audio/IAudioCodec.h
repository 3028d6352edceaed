#pragma once
// Audio encoders and decoders by AUDIO_CODEC id. PCM is 16-bit signed, mono, native byte
// order, at GetAudioCodecSampleRate(codec) on both sides.
//
// An object is used by one thread at a time (the caller's); different objects are
// independent. Factories fill the out pointer and return true, or leave it null and return
// false for an unsupported id. The caller frees the object with Release.

#include "libs/mevik/audio/AudioCodec.h"

class IAudioEncoder {
public:
    // Prepares the codec. `reserved` is 0. False when the codec library refuses.
    virtual bool Open(int reserved) = 0;
    // Appends `length` bytes of PCM to the encoder's buffer and encodes every whole codec
    // frame that fits into `out`. *outLength is the capacity of `out` on entry and the
    // number of bytes written on return (0 while less than one frame is buffered). Frames
    // that do not fit stay buffered for the next call; at most one second of PCM is kept
    // (the oldest is dropped). False for a null argument, a negative length, or an encoder
    // that is not open.
    virtual bool Encode(const void* pcm, int length, void* out, int* outLength) = 0;
    // The codec id, bytes of PCM per codec frame and bytes of one encoded frame.
    virtual int GetCodec() const = 0;
    virtual int GetFrameBytes() const = 0;
    virtual int GetEncodedFrameBytes() const = 0;
    virtual void Release() = 0;

protected:
    virtual ~IAudioEncoder() = default;
};

class IAudioDecoder {
public:
    virtual bool Open() = 0;
    // Decodes the codec frames in data[0..length). *pcmLength is the capacity of `pcm` in
    // bytes on entry and the number of bytes written on return: output beyond the capacity
    // is cut (in whole samples), never written. A trailing partial frame is ignored; a frame
    // the codec refuses is skipped. False for a null argument or nothing decoded.
    virtual bool Decode(const void* data, int length, void* pcm, int* pcmLength) = 0;
    virtual int GetCodec() const = 0;
    virtual void Release() = 0;

protected:
    virtual ~IAudioDecoder() = default;
};

// Any thread. Codecs 0, 2, 18, 19, 20, 21 and 22; any other id fails.
bool CreateIAudioEncoder(int codec, IAudioEncoder** out);
bool CreateIAudioDecoder(int codec, IAudioDecoder** out);
