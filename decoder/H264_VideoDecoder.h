#pragma once
// The one decoder class behind IVideoDecoder: MPEG-4, MJPEG or H.264 through libavcodec,
// chosen by the type given to Open.

#include <cstdint>
#include <vector>

#include "decoder/FFmpegLibrary.h"
#include "decoder/include/IVideoDecoder.h"

class H264_VideoDecoder : public IVideoDecoder {
public:
    H264_VideoDecoder() = default;
    H264_VideoDecoder(const H264_VideoDecoder&) = delete;
    H264_VideoDecoder& operator=(const H264_VideoDecoder&) = delete;

    // Any thread; serialised with every other decoder's Open and Release.
    bool Open(int type, int width, int height, int nUnused1, int nUnused2,
              IVideoDecoderEvent* pEvent) override;
    // Any thread, once; deletes this object.
    void Release() override;
    void SetOption(int nOption) override { m_nOption = nOption; }
    bool Reserved3() override { return false; }
    void Reserved4(intptr_t) override {}
    void Reserved5() override {}
    void Reserved6(intptr_t, intptr_t, intptr_t, intptr_t) override {}
    void Reserved7(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) override {}
    void Reserved8(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) override {}
    void Reserved9(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) override {}
    void Reserved10(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) override {}
    void Reserved11(intptr_t) override {}
    bool SetExtraData(const uint8_t*, int) override { return false; }
    // The thread that uses this decoder; takes no lock.
    int Decode(const uint8_t* pData, int nLength, uint8_t* pOut, int* pOutLength, int nMode,
               int* pWidth, int* pHeight, int nUnused) override;

protected:
    ~H264_VideoDecoder() override = default;

private:
    // Sends one access unit and keeps the last picture it yields in m_pPicture.
    bool DecodeAccessUnit(const uint8_t* pData, int nLength);
    // Lays the current picture out for `nMode`; false when it cannot be, with nothing written.
    bool WritePicture(uint8_t* pOut, int* pOutLength, int nMode, int* pWidth, int* pHeight);

    int m_nCodecType = 6;
    int m_nCodecId = AV_CODEC_ID_H264;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nLumaSize = 0;
    int m_nChromaSize = 0;
    IVideoDecoderEvent* m_pEvent = nullptr;  // the host's; kept, never called
    AVFrame* m_pPicture = nullptr;           // the newest picture
    AVFrame* m_pSpare = nullptr;             // receives the next one, then swaps with it
    AVCodecContext* m_pCodecCtx = nullptr;   // null until opened
    AVPacket* m_pPacket = nullptr;
    int m_nOption = 1;  // stored for the host, not read
    // The access unit copied with FFmpeg's zero padding after it, since FFmpeg's bitstream
    // readers may read past the end of what they are given.
    std::vector<uint8_t> m_input;
};
