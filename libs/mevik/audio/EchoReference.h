#pragma once
// The far end for the echo canceller: what the output hub played, resampled to the
// engine rate and kept for two seconds with the time it was played, so that a microphone
// frame can be paired with the output of the same moment whatever the two threads'
// scheduling. Internal.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "libs/mevik/audio/AudioOutputHub.h"
#include "libs/mevik/audio/AudioResampler.h"

class CEchoReference final : public IPlaybackTap {
public:
    explicit CEchoReference(int rate);

    // Hub thread.
    void OnPlayed(const int16_t* frame, int samples, int rate, int64_t startNs) override;
    // Any thread. Fills `samples` samples played from `startNs` on; silence where nothing
    // was played or the history no longer reaches. When the output is running but has not
    // reached the end of the span yet (a busy machine delays its thread), waits for it up
    // to kCatchUpMs.
    void Read(int64_t startNs, int16_t* out, int samples);

    static constexpr int kCatchUpMs = 60;

private:
    static constexpr int kHistoryMs = 2000;

    const int m_rate;
    std::mutex m_lock;
    std::condition_variable m_played;
    CAudioResampler m_resampler;
    std::vector<int16_t> m_staged;
    std::vector<int16_t> m_ring;
    int64_t m_written = 0;      // samples written since the anchor
    int64_t m_anchorNs = 0;     // play time of sample 0 after the anchor
    int64_t m_expectNs = -1;    // play time the next frame should have; -1 = none yet
};
