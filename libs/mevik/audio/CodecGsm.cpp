// GSM 06.10 full rate through libgsm: 160 samples at 8000 Hz in 33 bytes.
#include <gsm.h>

#include "libs/mevik/audio/AudioFrameCodec.h"

namespace {

constexpr int kGsmSamples = 160;
// 260 coded bits and the 4-bit signature make 264 bits, which is 33 bytes.
constexpr int kGsmBytes = 33;

// The libgsm handle carries the codec's prediction from frame to frame, so one encoder serves one
// continuous stream.
class CGsmEncoder final : public CFrameEncoder {
public:
    CGsmEncoder() : CFrameEncoder(AUDIO_CODEC_GSM610, kGsmSamples, kGsmBytes) {}
    ~CGsmEncoder() override {
        if (m_gsm) gsm_destroy(m_gsm);
    }

protected:
    bool OpenCodec() override {
        m_gsm = gsm_create();
        return m_gsm != nullptr;
    }
    int EncodeFrame(const int16_t* pcm, uint8_t* out) override {
        // libgsm's prototype lacks const, hence the cast; the call reports no error, so the full
        // size is always returned.
        gsm_encode(m_gsm, const_cast<gsm_signal*>(pcm), out);
        return kGsmBytes;
    }

private:
    gsm m_gsm = nullptr;
};

class CGsmDecoder final : public CFrameDecoder {
public:
    CGsmDecoder() : CFrameDecoder(AUDIO_CODEC_GSM610) {}
    ~CGsmDecoder() override {
        if (m_gsm) gsm_destroy(m_gsm);
    }

protected:
    bool OpenCodec() override {
        m_gsm = gsm_create();
        return m_gsm != nullptr;
    }
    int NextFrameBytes(const uint8_t*, int avail) override {
        // Only whole frames can be decoded, so a shorter tail is answered with 0.
        return avail >= kGsmBytes ? kGsmBytes : 0;
    }
    bool DecodeFrame(const uint8_t* data, int, std::vector<int16_t>& out) override {
        // Decoding into a local array leaves `out` unchanged when the frame is refused.
        gsm_signal frame[kGsmSamples];
        // libgsm refuses a frame without its 0xD signature nibble.
        if (gsm_decode(m_gsm, const_cast<gsm_byte*>(data), frame) != 0) return false;
        out.insert(out.end(), frame, frame + kGsmSamples);
        return true;
    }

private:
    gsm m_gsm = nullptr;
};

}  // namespace

IAudioEncoder* NewGsmEncoder() { return new CGsmEncoder(); }
IAudioDecoder* NewGsmDecoder() { return new CGsmDecoder(); }
