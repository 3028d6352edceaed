#pragma once
// Decodes single encoded video frames (H.264, MPEG-4 Part 2, MJPEG) with libavcodec: low
// delay, no frame threading, so each frame's picture comes out of the call that fed it.
// Frames may carry the size prefix or not. Used by one thread at a time.

#include <cstddef>
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CVideoDecoder {
public:
    CVideoDecoder();
    ~CVideoDecoder();
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    // Decodes one frame of the codec (a codec change reopens the decoder). True when a new
    // picture came out; it stays available through GetPicture until the next one. False for
    // an unknown codec, empty input or a frame the decoder refuses (a frame that needs a key
    // frame before it, for instance).
    bool Decode(const uint8_t* data, size_t length, int codec);
    // The newest picture, or null before the first one. Valid until the next Decode.
    const AVFrame* GetPicture() const;
    int GetCodec() const { return m_nCodec; }

private:
    bool OpenCodec(int codec);
    void CloseCodec();

    AVCodecContext* m_pCtx = nullptr;  // owned
    AVPacket* m_pPacket = nullptr;     // owned
    AVFrame* m_pWork = nullptr;        // owned; receives each decoded picture
    AVFrame* m_pPicture = nullptr;     // owned; the newest complete picture
    bool m_bHavePicture = false;
    int m_nCodec = -1;
};
