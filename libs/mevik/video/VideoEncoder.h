#pragma once
// Encodes planar YUV 4:2:0 pictures with libavcodec: H.264 through libx264 (zero latency, no
// B-frames, SPS and PPS repeated in front of every key frame) or MPEG-4 Part 2 (headers in
// front of every key frame). Every output frame starts with the size prefix
// (VideoFramePrefix.h). A key-frame request makes the next frame an IDR / intra frame. Used
// by one thread at a time (the capture thread); the run-time changes are requested from any
// thread through the capture, which applies them here between frames.

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CVideoEncoder {
public:
    CVideoEncoder();
    ~CVideoEncoder();
    CVideoEncoder(const CVideoEncoder&) = delete;
    CVideoEncoder& operator=(const CVideoEncoder&) = delete;

    // codec 6 (H.264), 0 or 1 (MPEG-4 Part 2). Width and height are rounded down to even
    // values; fps 1..60, kbit/s 16..20000. False for other values or when the codec refuses.
    bool Open(int codec, int width, int height, int fps, int kbps);
    void Close();
    bool IsOpen() const { return m_pCtx != nullptr; }

    // Encodes one picture of the open size (pixel format YUV 4:2:0; `picture` is not
    // changed). On success `out` holds prefix + elementary stream and *key tells whether it
    // is a key frame; false when the encoder produced nothing.
    bool Encode(const AVFrame* picture, bool forceKey, std::vector<uint8_t>* out, bool* key);

    // Between frames. H.264 changes its bit rate in place; MPEG-4 and every frame-rate
    // change reopen the encoder (the next frame is then a key frame). False for values out
    // of range; the encoder keeps its settings then.
    bool SetBitrate(int kbps);
    bool SetFrameRate(int fps);

    int GetCodec() const { return m_nCodec; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetFrameRate() const { return m_nFps; }
    int GetBitrate() const { return m_nKbps; }

    static bool IsValidFrameRate(int fps) { return fps >= 1 && fps <= 60; }
    static bool IsValidBitrate(int kbps) { return kbps >= 16 && kbps <= 20000; }

private:
    bool OpenCodec();

    AVCodecContext* m_pCtx = nullptr;  // owned
    AVFrame* m_pFrame = nullptr;       // owned; a reference to the caller's picture
    AVPacket* m_pPacket = nullptr;     // owned
    int m_nCodec = -1;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nFps = 25;
    int m_nKbps = 384;
    int64_t m_nPts = 0;
};
