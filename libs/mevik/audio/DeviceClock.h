#pragma once
// Time keeping of the device hubs. Internal.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

// Time limits of the sound devices. The defaults are the system's; tests pass shorter ones
// (SetAudioDeviceTiming, before any hub starts).
struct tag_AUDIO_DEVICE_TIMING {
    int nStallMs = 1000;       // a device that takes or gives no samples this long is lost
    int nStartMs = 3000;       // an input that has given nothing since it opened, this long
                               //   (a sound server's monitor can take 2 s to start)
    int nRetryMs = 1000;       // a lost device is opened again this often at first,
    int nFastRetries = 5;      //   this many times,
    int nSlowRetryMs = 5000;   //   and this often after that
};
void SetAudioDeviceTiming(const tag_AUDIO_DEVICE_TIMING& timing);
tag_AUDIO_DEVICE_TIMING GetAudioDeviceTiming();

// Stamps a hub's frames by the device's clock: the time the frame count gives plus an offset
// taken from the device's own time. That time is measured late by varying amounts (a sound
// server's buffer reports its room in whole periods, a capture wakes after its samples
// came), so the offset is the earliest measurement of the last kWindowFrames frames. Its
// bias also wanders by tens of milliseconds over seconds (a sound server's buffers
// growing) while the samples flow without a gap, so the offset follows only a jump: the
// earliest measurement moving more than kResyncNs away from its recent course (a stall, the
// slow start of a stream, a reopened device). A gradual wander is tracked but never
// followed, so that two hubs of one device keep their samples paired the way they were: a
// step in one hub's stamps that the other does not make at the same moment would move the
// echo against its far end. Hub thread only.
class CDeviceClock {
public:
    int64_t Stamp(int64_t countedNs, int64_t deviceNs) {
        if (deviceNs < 0) return countedNs + m_llOffset;
        const int64_t offset = deviceNs - countedNs;
        if (!m_bSet) {
            Restart(offset);
            return countedNs + m_llOffset;
        }
        m_window[m_nSeen++ % kWindowFrames] = offset;
        int64_t earliest = offset;
        for (int i = 0; i < std::min(m_nSeen, kWindowFrames); ++i)
            earliest = std::min(earliest, m_window[i]);
        // Far later three times in a row: a stall or a slow start, followed at once rather
        // than after a window of later measurements.
        m_nFarLate = offset - m_llTrack > kFarLateNs ? m_nFarLate + 1 : 0;
        if (std::llabs(earliest - m_llTrack) > kResyncNs || m_nFarLate >= kFarLateFrames) {
            Restart(offset);
        } else {
            // The first window after a start or a jump settles on its earliest measurement.
            if (m_nSeen <= kWindowFrames) m_llOffset = std::min(m_llOffset, offset);
            m_llTrack += (earliest - m_llTrack) / kTrackFrames;
        }
        return countedNs + m_llOffset;
    }
    void Reset() { m_bSet = false; }

    // More than the measurements' own steps: a sound server's buffer reports its room (and
    // gives its samples) in whole 20 ms periods, so the earliest of a half second can move
    // by a whole period either way while the device plays on without a gap (seen under
    // load: a playback clock 20.0 ms off its course, the echo not moved against its samples).
    static constexpr int64_t kResyncNs = 30 * 1000000;
    // The measurements the earliest is taken from (half a second of frames).
    static constexpr int kWindowFrames = 25;
    // A measurement this much later than the course, kFarLateFrames times in a row: a jump
    // (more than a sound server's periods scatter the measurements by).
    static constexpr int64_t kFarLateNs = 50 * 1000000;
    static constexpr int kFarLateFrames = 3;
    // The course of the earliest measurement: an average over about this many frames.
    static constexpr int64_t kTrackFrames = 50;

private:
    void Restart(int64_t offset) {
        m_bSet = true;
        m_llOffset = offset;
        m_llTrack = offset;
        m_window[0] = offset;
        m_nSeen = 1;
        m_nFarLate = 0;
    }

    bool m_bSet = false;
    int64_t m_llOffset = 0;
    int64_t m_llTrack = 0;   // the recent course of the earliest measurement
    int64_t m_window[kWindowFrames] = {};
    int m_nSeen = 0;         // measurements since the last start or jump
    int m_nFarLate = 0;      // measurements in a row far later than the course
};

// When a lost device is tried again. Hub thread only.
class CReopenBackoff {
public:
    void Lost(int64_t nowNs) {
        m_nTries = 0;
        m_llNextNs = nowNs + int64_t(GetAudioDeviceTiming().nRetryMs) * 1000000;
    }
    bool Due(int64_t nowNs) const { return nowNs >= m_llNextNs; }
    void Failed(int64_t nowNs) {
        const tag_AUDIO_DEVICE_TIMING t = GetAudioDeviceTiming();
        ++m_nTries;
        m_llNextNs = nowNs + int64_t(m_nTries < t.nFastRetries ? t.nRetryMs : t.nSlowRetryMs) * 1000000;
    }

private:
    int m_nTries = 0;
    int64_t m_llNextNs = 0;
};
