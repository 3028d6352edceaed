// Relay-station audio: G.711 A-law, 160 samples at 8000 Hz in one 160-byte frame.
#include "libs/mevik/audio/AudioFrameCodec.h"
#include "libs/mevik/audio/G711Alaw.h"

namespace {

constexpr int kAlawSamples = 160;

class CAlawEncoder final : public CFrameEncoder {
public:
    CAlawEncoder() : CFrameEncoder(AUDIO_CODEC_ZJT, kAlawSamples, kAlawSamples) {}

protected:
    bool OpenCodec() override { return true; }
    int EncodeFrame(const int16_t* pcm, uint8_t* out) override {
        for (int i = 0; i < kAlawSamples; ++i) out[i] = AlawFromLinear(pcm[i]);
        return kAlawSamples;
    }
};

class CAlawDecoder final : public CFrameDecoder {
public:
    CAlawDecoder() : CFrameDecoder(AUDIO_CODEC_ZJT) {}

protected:
    bool OpenCodec() override { return true; }
    // Every byte is one sample, so a short last frame still decodes.
    int NextFrameBytes(const uint8_t*, int avail) override {
        return avail < kAlawSamples ? avail : kAlawSamples;
    }
    bool DecodeFrame(const uint8_t* data, int bytes, std::vector<int16_t>& out) override {
        for (int i = 0; i < bytes; ++i) out.push_back(AlawToLinear(data[i]));
        return true;
    }
};

}  // namespace

IAudioEncoder* NewAlawEncoder() { return new CAlawEncoder(); }
IAudioDecoder* NewAlawDecoder() { return new CAlawDecoder(); }
