/*
 * Converts a mono 16-bit stream chunk by chunk, with one speexdsp state that carries the filter's
 * history from one call to the next. SetRates decides whether that state exists, and Process takes
 * a null state as the sign to copy its input. Output is appended, so several chunks can be
 * collected in one vector.
 */
#include "libs/mevik/audio/AudioResampler.h"

#include <speex/speex_resampler.h>

#include <cstddef>

CAudioResampler::~CAudioResampler() {
    if (m_state) speex_resampler_destroy(m_state);
}

bool CAudioResampler::SetRates(int inRate, int outRate) {
    if (inRate < 1000 || inRate > 192000 || outRate < 1000 || outRate > 192000) return false;
    // Returning here leaves the state untouched, so SetRates may be called before each chunk
    // without disturbing the stream.
    if (inRate == m_inRate && outRate == m_outRate) return true;
    if (inRate == outRate) {
        if (m_state) speex_resampler_destroy(m_state);
        m_state = nullptr;
    } else if (m_state) {
        if (speex_resampler_set_rate(m_state, static_cast<spx_uint32_t>(inRate),
                                     static_cast<spx_uint32_t>(outRate)) != RESAMPLER_ERR_SUCCESS)
            return false;
    } else {
        int err = 0;
        m_state = speex_resampler_init(1, static_cast<spx_uint32_t>(inRate),
                                       static_cast<spx_uint32_t>(outRate), kQuality, &err);
        if (!m_state) return false;
    }
    m_inRate = inRate;
    m_outRate = outRate;
    return true;
}

void CAudioResampler::Process(const int16_t* in, int count, std::vector<int16_t>& out) {
    if (count <= 0) return;
    if (!m_state) {
        out.insert(out.end(), in, in + count);
        return;
    }
    // Room for the whole ratio plus the filter's rounding.
    size_t room = static_cast<size_t>(
                      (static_cast<int64_t>(count) * m_outRate + m_inRate - 1) / m_inRate) + 16;
    // For 160 samples from 8000 to 16000 Hz, room is 320 + 16 = 336.
    size_t base = out.size();
    out.resize(base + room);
    spx_uint32_t inLen = static_cast<spx_uint32_t>(count);
    spx_uint32_t outLen = static_cast<spx_uint32_t>(room);
    speex_resampler_process_int(m_state, 0, in, &inLen, out.data() + base, &outLen);
    // speexdsp has replaced outLen with the number of samples it wrote, so the spare room is cut
    // off again.
    out.resize(base + outLen);
}
