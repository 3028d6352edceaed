// G.723.1 (FFmpeg g723_1, 6.3 kbit/s) and G.722 (FFmpeg adpcm_g722, 64 kbit/s). G.722 codes
// 16000 Hz audio, but the terminal hands it and plays it at 8000 Hz like every codec other
// than 21 and 22: the encoder resamples its input up, the decoder its output down.
#include "libs/mevik/audio/AudioFrameCodec.h"
#include "libs/mevik/audio/AudioResampler.h"
#include "libs/mevik/audio/AvAudioCodec.h"

namespace {

constexpr int kG7231Samples = 240;  // 30 ms
constexpr int kG7231Bytes = 24;     // a 6.3 kbit/s frame
constexpr int kG722Samples = 160;   // 20 ms at 8000 Hz
constexpr int kG722Bytes = 160;     // 320 samples at 16000 Hz, 4 bits each

class CG7231Encoder final : public CFrameEncoder {
public:
    CG7231Encoder() : CFrameEncoder(AUDIO_CODEC_G7231, kG7231Samples, kG7231Bytes) {}

protected:
    bool OpenCodec() override {
        return m_av.OpenEncoder("g723_1", 8000, 6300) && m_av.GetFrameSize() == kG7231Samples;
    }
    int EncodeFrame(const int16_t* pcm, uint8_t* out) override {
        m_out.clear();
        if (!m_av.Encode(pcm, kG7231Samples, m_out) || m_out.size() > kG7231Bytes) return -1;
        for (size_t i = 0; i < m_out.size(); ++i) out[i] = m_out[i];
        return static_cast<int>(m_out.size());
    }

private:
    CAvAudioCodec m_av;
    std::vector<uint8_t> m_out;
};

class CG7231Decoder final : public CFrameDecoder {
public:
    CG7231Decoder() : CFrameDecoder(AUDIO_CODEC_G7231) {}

protected:
    bool OpenCodec() override { return m_av.OpenDecoder("g723_1", 8000); }
    // The low two bits of a frame's first byte give its kind: 6.3 kbit/s, 5.3 kbit/s,
    // silence description, or an untransmitted frame.
    int NextFrameBytes(const uint8_t* data, int avail) override {
        static const int kSizes[4] = {24, 20, 4, 1};
        int n = kSizes[data[0] & 3];
        return n <= avail ? n : 0;
    }
    bool DecodeFrame(const uint8_t* data, int bytes, std::vector<int16_t>& out) override {
        return m_av.Decode(data, bytes, out);
    }

private:
    CAvAudioCodec m_av;
};

class CG722Encoder final : public CFrameEncoder {
public:
    CG722Encoder() : CFrameEncoder(AUDIO_CODEC_G722, kG722Samples, kG722Bytes) {}

protected:
    bool OpenCodec() override {
        if (!m_av.OpenEncoder("g722", 16000, 0) || !m_up.SetRates(8000, 16000)) return false;
        m_codecFrame = m_av.GetFrameSize() > 0 ? m_av.GetFrameSize() : 2 * kG722Samples;
        return true;
    }
    int EncodeFrame(const int16_t* pcm, uint8_t* out) override {
        m_up.Process(pcm, kG722Samples, m_wide);
        m_out.clear();
        size_t used = 0;
        const size_t step = static_cast<size_t>(m_codecFrame);
        while (m_wide.size() - used >= step) {
            if (!m_av.Encode(m_wide.data() + used, m_codecFrame, m_out)) return -1;
            used += step;
        }
        m_wide.erase(m_wide.begin(), m_wide.begin() + static_cast<ptrdiff_t>(used));
        if (m_out.size() > static_cast<size_t>(kG722Bytes)) m_out.resize(kG722Bytes);
        for (size_t i = 0; i < m_out.size(); ++i) out[i] = m_out[i];
        return static_cast<int>(m_out.size());
    }

private:
    CAvAudioCodec m_av;
    CAudioResampler m_up;
    int m_codecFrame = 0;
    std::vector<int16_t> m_wide;
    std::vector<uint8_t> m_out;
};

class CG722Decoder final : public CFrameDecoder {
public:
    CG722Decoder() : CFrameDecoder(AUDIO_CODEC_G722) {}

protected:
    bool OpenCodec() override {
        return m_av.OpenDecoder("g722", 16000) && m_down.SetRates(16000, 8000);
    }
    // Every byte carries two samples, so any number of bytes decodes.
    int NextFrameBytes(const uint8_t*, int avail) override {
        return avail < kG722Bytes ? avail : kG722Bytes;
    }
    bool DecodeFrame(const uint8_t* data, int bytes, std::vector<int16_t>& out) override {
        m_wide.clear();
        if (!m_av.Decode(data, bytes, m_wide)) return false;
        m_down.Process(m_wide.data(), static_cast<int>(m_wide.size()), out);
        return true;
    }

private:
    CAvAudioCodec m_av;
    CAudioResampler m_down;
    std::vector<int16_t> m_wide;
};

}  // namespace

IAudioEncoder* NewG7231Encoder() { return new CG7231Encoder(); }
IAudioDecoder* NewG7231Decoder() { return new CG7231Decoder(); }
IAudioEncoder* NewG722Encoder() { return new CG722Encoder(); }
IAudioDecoder* NewG722Decoder() { return new CG722Decoder(); }
