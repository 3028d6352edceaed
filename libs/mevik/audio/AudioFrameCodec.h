#pragma once
// Common framing of the codecs: the encoder side buffers PCM into whole codec frames, the
// decoder side walks the frames of a packet and cuts the PCM at the caller's capacity.
// Each codec supplies only its per-frame work. Internal to the audio library.

#include <cstdint>
#include <vector>

#include "libs/mevik/audio/IAudioCodec.h"

class CFrameEncoder : public IAudioEncoder {
public:
    bool Open(int reserved) override;
    bool Encode(const void* pcm, int length, void* out, int* outLength) override;
    int GetCodec() const override { return m_codec; }
    int GetFrameBytes() const override { return m_frameSamples * 2; }
    int GetEncodedFrameBytes() const override { return m_encodedBytes; }
    void Release() override { delete this; }

protected:
    CFrameEncoder(int codec, int frameSamples, int encodedBytes)
        : m_codec(codec), m_frameSamples(frameSamples), m_encodedBytes(encodedBytes) {}
    // Prepares the codec library; called once by Open.
    virtual bool OpenCodec() = 0;
    // Encodes one frame of m_frameSamples samples into `out` (room for m_encodedBytes);
    // returns the bytes written, or -1 when the codec fails.
    virtual int EncodeFrame(const int16_t* pcm, uint8_t* out) = 0;

    const int m_codec;
    const int m_frameSamples;
    int m_encodedBytes;

private:
    bool m_bOpen = false;
    std::vector<uint8_t> m_pending;  // PCM bytes not yet encoded
};

class CFrameDecoder : public IAudioDecoder {
public:
    bool Open() override;
    bool Decode(const void* data, int length, void* pcm, int* pcmLength) override;
    int GetCodec() const override { return m_codec; }
    void Release() override { delete this; }

protected:
    explicit CFrameDecoder(int codec) : m_codec(codec) {}
    virtual bool OpenCodec() = 0;
    // Bytes of the frame that starts at data (avail bytes left), or 0 when no whole frame
    // is left.
    virtual int NextFrameBytes(const uint8_t* data, int avail) = 0;
    // Decodes one frame and appends its PCM to `out`; false when the codec refuses it.
    virtual bool DecodeFrame(const uint8_t* data, int bytes, std::vector<int16_t>& out) = 0;

    const int m_codec;

private:
    bool m_bOpen = false;
    std::vector<int16_t> m_scratch;
};

// The per-codec classes, one factory each (AudioCodecFactory.cpp picks by id).
IAudioEncoder* NewGsmEncoder();
IAudioDecoder* NewGsmDecoder();
IAudioEncoder* NewAlawEncoder();
IAudioDecoder* NewAlawDecoder();
IAudioEncoder* NewSpeexEncoder(int codec);
IAudioDecoder* NewSpeexDecoder(int codec);
IAudioEncoder* NewG7231Encoder();
IAudioDecoder* NewG7231Decoder();
IAudioEncoder* NewG722Encoder();
IAudioDecoder* NewG722Decoder();
