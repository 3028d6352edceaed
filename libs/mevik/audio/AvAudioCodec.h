#pragma once
// One FFmpeg audio encoder or decoder context for mono 16-bit PCM. Owner thread only.

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CAvAudioCodec {
public:
    CAvAudioCodec() = default;
    ~CAvAudioCodec();
    CAvAudioCodec(const CAvAudioCodec&) = delete;
    CAvAudioCodec& operator=(const CAvAudioCodec&) = delete;

    // Opens the named FFmpeg encoder or decoder at `rate` (bitRate 0 = the codec's own).
    bool OpenEncoder(const char* name, int rate, int bitRate);
    bool OpenDecoder(const char* name, int rate);
    // Samples per frame the encoder wants (0 when it takes any count).
    int GetFrameSize() const;
    // Encodes `count` samples; appends the packets' bytes to `out`. False on failure.
    bool Encode(const int16_t* pcm, int count, std::vector<uint8_t>& out);
    // Decodes one packet; appends its PCM to `out`. False when FFmpeg refuses it.
    bool Decode(const uint8_t* data, int bytes, std::vector<int16_t>& out);

private:
    bool Finish(bool encoder, int rate);
    void AppendFrame(std::vector<int16_t>& out);

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};
