#pragma once
// One output hub per output device: the mixer that the engine and every player write into,
// played in 20 ms frames through the back end by the hub's thread. The hub runs while it
// has users and keeps its object for the life of the process. Internal.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/mevik/audio/AudioMixer.h"
#include "libs/mevik/audio/HubWorker.h"

// Sees every frame the hub plays (the echo canceller's far end). Called on the hub thread.
class IPlaybackTap {
public:
    // `startNs` is the steady-clock time at which the frame's first sample is played.
    virtual void OnPlayed(const int16_t* frame, int samples, int rate, int64_t startNs) = 0;

protected:
    virtual ~IPlaybackTap() = default;
};

class CAudioOutputHub {
public:
    // Any thread. The hub of `device`, started at `rate` unless it already runs (then it
    // keeps its rate; users resample into it). Pair with Leave.
    static CAudioOutputHub* Join(int device, int rate);
    // Any thread but the hub's. The last user stops the hub.
    void Leave();

    // Any thread, while joined. The mixer of the running hub.
    CAudioMixer* GetMixer() { return m_mixer.get(); }
    int GetRate() const { return m_rate; }
    // Any thread. Output gain applied after mixing, 0..100 linear.
    void SetVolume(int percent);
    // Any thread. After RemoveTap returns the tap is not called again.
    void AddTap(IPlaybackTap* tap);
    void RemoveTap(IPlaybackTap* tap);

    static constexpr int kFrameMs = 20;
    // How far ahead of real time the hub writes into a device.
    static constexpr int kLeadMs = 80;

private:
    CAudioOutputHub() = default;
    void Tap(const int16_t* frame, int samples, int64_t startNs);

    std::mutex m_stateLock;  // users, start and stop
    int m_users = 0;
    int m_rate = 0;
    std::unique_ptr<CAudioMixer> m_mixer;
    CHubWorker m_worker;
    std::atomic<int> m_volume{100};

    std::mutex m_tapLock;  // held while taps are called, so RemoveTap waits for a call
    std::vector<IPlaybackTap*> m_taps;
};
