/*
 * Wraps one libavcodec context with a frame and a packet that are reused for each call. An object
 * is opened once, as encoder or as decoder, and both ways end in Finish. Encode and Decode then
 * send one input to the codec and drain what it has ready into the caller's vector, so one input
 * may yield no output or several pieces.
 */
#include "libs/mevik/audio/AvAudioCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>

// The FFmpeg free functions accept null members, so an object that was never opened, or only
// partly, is destroyed the same way.
CAvAudioCodec::~CAvAudioCodec() {
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

bool CAvAudioCodec::OpenEncoder(const char* name, int rate, int bitRate) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    // A context that exists already, even one left by a failed open, makes this return false; it
    // is kept until the destructor.
    if (!codec || m_ctx) return false;
    m_ctx = avcodec_alloc_context3(codec);
    if (!m_ctx) return false;
    m_ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    if (bitRate > 0) m_ctx->bit_rate = bitRate;
    m_ctx->sample_rate = rate;
    av_channel_layout_default(&m_ctx->ch_layout, 1);
    if (avcodec_open2(m_ctx, codec, nullptr) < 0) return false;
    return Finish(true, rate);
}

bool CAvAudioCodec::OpenDecoder(const char* name, int rate) {
    const AVCodec* codec = avcodec_find_decoder_by_name(name);
    if (!codec || m_ctx) return false;
    m_ctx = avcodec_alloc_context3(codec);
    if (!m_ctx) return false;
    m_ctx->sample_rate = rate;
    av_channel_layout_default(&m_ctx->ch_layout, 1);
    // Only a request: a decoder may still deliver float samples, which AppendFrame converts.
    m_ctx->request_sample_fmt = AV_SAMPLE_FMT_S16;
    if (avcodec_open2(m_ctx, codec, nullptr) < 0) return false;
    return Finish(false, rate);
}

bool CAvAudioCodec::Finish(bool encoder, int rate) {
    (void)rate;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet) return false;
    // Encode fills its frames with 16-bit samples, so the encoder must have stayed with that
    // format.
    if (encoder && m_ctx->sample_fmt != AV_SAMPLE_FMT_S16) return false;
    return true;
}

int CAvAudioCodec::GetFrameSize() const { return m_ctx ? m_ctx->frame_size : 0; }

bool CAvAudioCodec::Encode(const int16_t* pcm, int count, std::vector<uint8_t>& out) {
    if (!m_ctx || count <= 0) return false;
    // The codec may still hold a reference to the previous frame's buffer, so that one is released
    // and a new one allocated rather than overwritten.
    av_frame_unref(m_frame);
    m_frame->format = AV_SAMPLE_FMT_S16;
    m_frame->nb_samples = count;
    m_frame->sample_rate = m_ctx->sample_rate;
    if (av_channel_layout_copy(&m_frame->ch_layout, &m_ctx->ch_layout) < 0) return false;
    if (av_frame_get_buffer(m_frame, 0) < 0) return false;
    std::memcpy(m_frame->data[0], pcm, static_cast<size_t>(count) * 2);
    if (avcodec_send_frame(m_ctx, m_frame) < 0) return false;
    // The loop normally ends because the encoder wants more input; true with nothing appended is
    // therefore possible.
    while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
        out.insert(out.end(), m_packet->data, m_packet->data + m_packet->size);
        av_packet_unref(m_packet);
    }
    return true;
}

void CAvAudioCodec::AppendFrame(std::vector<int16_t>& out) {
    int n = m_frame->nb_samples;
    if (n <= 0) return;
    size_t base = out.size();
    out.resize(base + static_cast<size_t>(n));
    // With one channel, planar and packed layouts are the same and data[0] holds all samples.
    switch (m_frame->format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        std::memcpy(out.data() + base, m_frame->data[0], static_cast<size_t>(n) * 2);
        break;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP: {
        const float* f = reinterpret_cast<const float*>(m_frame->data[0]);
        for (int i = 0; i < n; ++i) {
            float v = f[i] * 32768.0f;
            // Full scale 1.0 becomes 32768, one more than int16_t holds, and is clamped to 32767;
            // 0.5 becomes 16384.
            v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
            out[base + static_cast<size_t>(i)] = static_cast<int16_t>(v);
        }
        break;
    }
    default: out.resize(base); break;
    }
}

bool CAvAudioCodec::Decode(const uint8_t* data, int bytes, std::vector<int16_t>& out) {
    if (!m_ctx || bytes <= 0) return false;
    av_packet_unref(m_packet);
    // av_new_packet adds the zeroed padding that FFmpeg decoders may read beyond the data, which
    // the caller's buffer need not have.
    if (av_new_packet(m_packet, bytes) < 0) return false;
    std::memcpy(m_packet->data, data, static_cast<size_t>(bytes));
    if (avcodec_send_packet(m_ctx, m_packet) < 0) return false;
    bool got = false;
    while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
        AppendFrame(out);
        av_frame_unref(m_frame);
        got = true;
    }
    // Also false when the packet was accepted but gave no frame yet.
    return got;
}
