#include "libs/mevik/audio/AudioOutputHub.h"

#include <algorithm>
#include <map>

#include "libs/mevik/audio/AudioBackend.h"

namespace {

// Hubs live for the whole process, so that a hub thread never outlives its object.
std::mutex g_hubsLock;
std::map<int, CAudioOutputHub*>* g_hubs = nullptr;

}  // namespace

CAudioOutputHub* CAudioOutputHub::Join(int device, int rate) {
    CAudioOutputHub* hub;
    {
        std::lock_guard<std::mutex> lock(g_hubsLock);
        if (!g_hubs) g_hubs = new std::map<int, CAudioOutputHub*>();
        device = AudioHubKey(device);
        CAudioOutputHub*& slot = (*g_hubs)[device];
        if (!slot) slot = new CAudioOutputHub();
        hub = slot;
    }
    std::lock_guard<std::mutex> state(hub->m_stateLock);
    if (hub->m_users++ == 0) {
        std::shared_ptr<IAudioSink> sink(OpenAudioSink(device, rate));
        hub->m_rate = sink->GetRate();
        hub->m_mixer = std::make_unique<CAudioMixer>(hub->m_rate);
        hub->m_worker.Start([hub, sink](const std::atomic<bool>& stop) {
            const int samples = hub->m_rate * kFrameMs / 1000;
            std::vector<int16_t> frame(static_cast<size_t>(samples));
            const int64_t frameNs = int64_t(kFrameMs) * 1000000;
            const int64_t origin = AudioSteadyNowNs();
            for (int64_t j = 0; !stop.load(); ++j) {
                const int64_t due = origin + j * frameNs;
                hub->m_mixer->Mix(frame.data(), samples, hub->m_volume.load() / 100.0f);
                {
                    std::lock_guard<std::mutex> taps(hub->m_tapLock);
                    for (IPlaybackTap* tap : hub->m_taps)
                        tap->OnPlayed(frame.data(), samples, hub->m_rate, due);
                }
                if (!sink->IsSelfPaced()) AudioSleepUntilNs(due);
                sink->Write(frame.data(), samples);
            }
        });
    }
    return hub;
}

void CAudioOutputHub::Leave() {
    std::lock_guard<std::mutex> state(m_stateLock);
    if (m_users <= 0) return;
    if (--m_users == 0) m_worker.Stop();
}

void CAudioOutputHub::SetVolume(int percent) {
    m_volume.store(std::clamp(percent, 0, 100));
}

void CAudioOutputHub::AddTap(IPlaybackTap* tap) {
    std::lock_guard<std::mutex> lock(m_tapLock);
    m_taps.push_back(tap);
}

void CAudioOutputHub::RemoveTap(IPlaybackTap* tap) {
    std::lock_guard<std::mutex> lock(m_tapLock);
    m_taps.erase(std::remove(m_taps.begin(), m_taps.end(), tap), m_taps.end());
}
