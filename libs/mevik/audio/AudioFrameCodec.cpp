/*
 * Encode turns a stream of PCM bytes into whole codec frames and keeps any remainder for the next
 * call; Decode walks one packet and carries no bytes over. Both refuse to work until their Open
 * has succeeded, and an Open that failed may be tried again. The length argument goes in as the
 * room in the caller's buffer and comes back as the bytes written.
 */
#include "libs/mevik/audio/AudioFrameCodec.h"

#include <algorithm>
#include <cstring>

bool CFrameEncoder::Open(int /*reserved*/) {
    if (m_bOpen) return true;
    m_bOpen = OpenCodec();
    return m_bOpen;
}

bool CFrameEncoder::Encode(const void* pcm, int length, void* out, int* outLength) {
    if (!outLength) return false;
    int capacity = *outLength;
    *outLength = 0;
    // Null PCM with length 0 passes, so a caller can drain pending frames without adding audio.
    if (!m_bOpen || out == nullptr || length < 0 || (pcm == nullptr && length > 0) ||
        capacity < 0)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(pcm);
    m_pending.insert(m_pending.end(), in, in + length);
    // One second of PCM at most: a caller that stops draining loses the oldest audio.
    const size_t frameBytes = static_cast<size_t>(m_frameSamples) * 2;
    const size_t limit = static_cast<size_t>(GetAudioCodecSampleRate(m_codec)) * 2;
    if (m_pending.size() > limit) {
        size_t drop = m_pending.size() - limit;
        // Rounds up to whole frames so that the remaining PCM still starts on a frame boundary:
        // 100 bytes over the limit with 640-byte frames drops 640.
        drop += (frameBytes - drop % frameBytes) % frameBytes;
        drop = std::min(drop, m_pending.size());
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(drop));
    }
    uint8_t* dst = static_cast<uint8_t*>(out);
    size_t used = 0;
    // Holds one frame, so m_frameSamples must not exceed 1024.
    int16_t frame[1024];
    // Frames that do not fit stay pending. With room for 100 bytes and 33-byte frames, three are
    // written (99) and the fourth waits.
    while (m_pending.size() - used >= frameBytes && *outLength + m_encodedBytes <= capacity) {
        std::memcpy(frame, m_pending.data() + used, frameBytes);
        int n = EncodeFrame(frame, dst + *outLength);
        used += frameBytes;
        if (n < 0) continue;  // a frame the codec failed on is lost, the stream goes on
        *outLength += n;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(used));
    return true;
}

bool CFrameDecoder::Open() {
    if (m_bOpen) return true;
    m_bOpen = OpenCodec();
    return m_bOpen;
}

bool CFrameDecoder::Decode(const void* data, int length, void* pcm, int* pcmLength) {
    if (!pcmLength) return false;
    int capacity = *pcmLength;
    *pcmLength = 0;
    if (!m_bOpen || data == nullptr || pcm == nullptr || length <= 0 || capacity < 2)
        return false;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    const size_t maxSamples = static_cast<size_t>(capacity) / 2;
    int16_t* dst = static_cast<int16_t*>(pcm);
    size_t written = 0;
    int pos = 0;
    while (pos < length && written < maxSamples) {
        int n = NextFrameBytes(src + pos, length - pos);
        // A bad length ends the walk, as the next frame cannot be found; what was decoded before
        // it is kept.
        if (n <= 0 || n > length - pos) break;
        m_scratch.clear();
        // A refused frame is skipped, since its length is still known.
        if (DecodeFrame(src + pos, n, m_scratch)) {
            size_t take = std::min(m_scratch.size(), maxSamples - written);
            std::memcpy(dst + written, m_scratch.data(), take * 2);
            written += take;
        }
        pos += n;
    }
    *pcmLength = static_cast<int>(written * 2);
    return written > 0;
}
