#pragma once
// When the microphone samples an engine holds were recorded. The samples a hub delivers
// are counted on from the first stamp, and the count gives way to the hub's stamps only at
// a jump (more than CDeviceClock::kResyncNs off: a stall, a slow start, a reopened device).
// A hub's clock still settles by a few milliseconds in the first half second after a start
// (its earliest measurement); following that would move the microphone against the far end
// while the echo canceller learns the echo path, and restart its learning in effect. The
// counted time stays within the clock's own tolerance of the stamps, and the echo delay
// check measures the rest from the signals. Owner thread only.

#include <cstdint>
#include <cstdlib>

#include "libs/mevik/audio/DeviceClock.h"

class CMicTimeline {
public:
    // A hub frame stamped `startNs` arrives after `pendingNs` worth of samples still waiting.
    void Arrive(int64_t startNs, int64_t pendingNs) {
        if (!m_bSet || std::llabs(startNs - (m_firstNs + pendingNs)) > CDeviceClock::kResyncNs) {
            m_firstNs = startNs - pendingNs;
            m_bSet = true;
        }
    }
    // When the first waiting sample was recorded.
    int64_t FirstNs() const { return m_firstNs; }
    // `ns` worth of samples were taken from the front.
    void Take(int64_t ns) { m_firstNs += ns; }

private:
    bool m_bSet = false;
    int64_t m_firstNs = 0;
};
