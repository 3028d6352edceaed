#pragma once
// Time keeping of the device hubs. Internal.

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
// that follows the device's own time when the two part by more than kResyncNs (a stall, the
// slow start of a stream, a reopened device), so that jitter of the measurement never
// moves the stamps. Hub thread only.
class CDeviceClock {
public:
    int64_t Stamp(int64_t countedNs, int64_t deviceNs) {
        if (deviceNs >= 0) {
            const int64_t offset = deviceNs - countedNs;
            if (!m_bSet || std::llabs(offset - m_llOffset) > kResyncNs) m_llOffset = offset;
            m_bSet = true;
        }
        return countedNs + m_llOffset;
    }
    void Reset() { m_bSet = false; }

    static constexpr int64_t kResyncNs = 20 * 1000000;

private:
    bool m_bSet = false;
    int64_t m_llOffset = 0;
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
