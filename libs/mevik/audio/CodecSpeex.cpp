// Speex narrow, wide and ultra-wide band through libspeex, at a constant 16 kbit/s with
// 20 ms frames. At a constant bit rate every frame of one mode has the same size, which is
// how a packet of several frames is split again.
#include <speex/speex.h>

#include "libs/mevik/audio/AudioFrameCodec.h"

namespace {

constexpr int kSpeexBitrate = 16000;

// Any codec other than the two wider bands gets the narrow-band mode.
const SpeexMode* SpeexModeOf(int codec) {
    switch (codec) {
    case AUDIO_CODEC_SPEEX_WB: return speex_lib_get_mode(SPEEX_MODEID_WB);
    case AUDIO_CODEC_SPEEX_UWB: return speex_lib_get_mode(SPEEX_MODEID_UWB);
    default: return speex_lib_get_mode(SPEEX_MODEID_NB);
    }
}

// 20 ms is a fiftieth of a second: a rate of 8000 Hz gives 160 samples.
int SpeexFrameSamples(int codec) { return GetAudioCodecSampleRate(codec) / 50; }

// Bytes of one frame at the bit rate the encoder settles on for the mode.
int SpeexEncodedBytes(int codec) {
    // A temporary encoder is asked because Speex takes the requested bit rate only as an upper
    // target and picks one of the mode's own rates. If it can't be created, the result 0 later
    // makes OpenCodec fail.
    void* st = speex_encoder_init(SpeexModeOf(codec));
    if (!st) return 0;
    spx_int32_t rate = kSpeexBitrate;
    speex_encoder_ctl(st, SPEEX_SET_BITRATE, &rate);
    speex_encoder_ctl(st, SPEEX_GET_BITRATE, &rate);
    speex_encoder_destroy(st);
    // A settled rate of 15000 bit/s gives 300 bits a frame, and (300 + 7) / 8 rounds up to 38
    // bytes.
    int bits = static_cast<int>(rate) / 50;
    return (bits + 7) / 8;
}

class CSpeexEncoder final : public CFrameEncoder {
public:
    explicit CSpeexEncoder(int codec)
        : CFrameEncoder(codec, SpeexFrameSamples(codec), SpeexEncodedBytes(codec)) {}
    ~CSpeexEncoder() override {
        // m_bits is initialised only once the state exists, so the state pointer guards both.
        if (m_state) {
            speex_encoder_destroy(m_state);
            speex_bits_destroy(&m_bits);
        }
    }

protected:
    bool OpenCodec() override {
        m_state = speex_encoder_init(SpeexModeOf(m_codec));
        if (!m_state) return false;
        speex_bits_init(&m_bits);
        spx_int32_t rate = kSpeexBitrate;
        // Must be the same request as in SpeexEncodedBytes, or the frames would not match the size
        // computed there.
        speex_encoder_ctl(m_state, SPEEX_SET_BITRATE, &rate);
        return m_encodedBytes > 0;
    }
    int EncodeFrame(const int16_t* pcm, uint8_t* out) override {
        // Without the reset, the new frame's bits would be added behind the previous frame's.
        speex_bits_reset(&m_bits);
        speex_encode_int(m_state, const_cast<spx_int16_t*>(pcm), &m_bits);
        int n = speex_bits_nbytes(&m_bits);
        // Checked before writing, since speex_bits_write would cut a longer frame to the limit
        // without an error.
        if (n > m_encodedBytes) return -1;
        n = speex_bits_write(&m_bits, reinterpret_cast<char*>(out), m_encodedBytes);
        // Pad so that every frame has the mode's size.
        for (int i = n; i < m_encodedBytes; ++i) out[i] = 0;
        return m_encodedBytes;
    }

private:
    void* m_state = nullptr;
    SpeexBits m_bits{};
};

// Finds frame borders by size alone, from the same SpeexEncodedBytes the encoder uses, so both
// ends must agree on kSpeexBitrate. The decoder state carries over from frame to frame.
class CSpeexDecoder final : public CFrameDecoder {
public:
    explicit CSpeexDecoder(int codec)
        : CFrameDecoder(codec),
          m_frameSamples(SpeexFrameSamples(codec)),
          m_frameBytes(SpeexEncodedBytes(codec)) {}
    ~CSpeexDecoder() override {
        if (m_state) {
            speex_decoder_destroy(m_state);
            speex_bits_destroy(&m_bits);
        }
    }

protected:
    bool OpenCodec() override {
        m_state = speex_decoder_init(SpeexModeOf(m_codec));
        if (!m_state) return false;
        speex_bits_init(&m_bits);
        return m_frameBytes > 0;
    }
    int NextFrameBytes(const uint8_t*, int avail) override {
        return avail >= m_frameBytes ? m_frameBytes : 0;
    }
    bool DecodeFrame(const uint8_t* data, int bytes, std::vector<int16_t>& out) override {
        // Replaces the whole content of m_bits, so padding left unread from the previous frame is
        // dropped here.
        speex_bits_read_from(&m_bits, reinterpret_cast<const char*>(data), bytes);
        size_t base = out.size();
        // libspeex writes straight into `out`, so the room must exist first; a nonzero result (end
        // of stream or corrupt data) takes it back and leaves the earlier samples as they were.
        out.resize(base + static_cast<size_t>(m_frameSamples));
        if (speex_decode_int(m_state, &m_bits, out.data() + base) != 0) {
            out.resize(base);
            return false;
        }
        return true;
    }

private:
    const int m_frameSamples;
    const int m_frameBytes;
    void* m_state = nullptr;
    SpeexBits m_bits{};
};

}  // namespace

IAudioEncoder* NewSpeexEncoder(int codec) { return new CSpeexEncoder(codec); }
IAudioDecoder* NewSpeexDecoder(int codec) { return new CSpeexDecoder(codec); }
