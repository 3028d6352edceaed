#include "libs/mevik/audio/AudioOutputHub.h"

#include <algorithm>
#include <map>

#include "libs/mevik/audio/AudioBackend.h"
#include "libs/mevik/audio/DeviceClock.h"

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
        std::shared_ptr<IAudioSink> first(OpenAudioSink(device, rate));
        hub->m_rate = first->GetRate();
        hub->m_mixer = std::make_unique<CAudioMixer>(hub->m_rate);
        hub->m_worker.Start([hub, device, first](const std::atomic<bool>& stop) {
            std::shared_ptr<IAudioSink> sink = first;
            const int samples = hub->m_rate * kFrameMs / 1000;
            std::vector<int16_t> frame(static_cast<size_t>(samples));
            const int64_t frameNs = int64_t(kFrameMs) * 1000000;
            int64_t origin = AudioSteadyNowNs();
            CDeviceClock clock;
            CReopenBackoff backoff;
            if (sink->IsStandIn()) {
                // The device did not open: it is tried again like a lost one.
                sink.reset();
                backoff.Lost(origin);
            }
            for (int64_t j = 0; !stop.load(); ++j) {
                int64_t due = origin + j * frameNs;
                hub->m_mixer->Mix(frame.data(), samples, hub->m_volume.load() / 100.0f);
                if (sink && sink->IsSelfPaced()) {
                    if (sink->Write(frame.data(), samples)) {
                        // The far end is stamped with the device's own play time.
                        hub->Tap(frame.data(), samples, clock.Stamp(due, sink->LastPlayTimeNs()));
                        // A device whose writes do not block (ALSA through a sound server
                        // takes seconds ahead) is kept at most kLeadMs ahead of real time.
                        const int64_t wake = due - int64_t(kLeadMs) * 1000000;
                        if (wake > AudioSteadyNowNs()) AudioSleepUntilNs(wake);
                        continue;
                    }
                    // Lost: from here the hub keeps real time by the steady clock and tries
                    // the device again now and then.
                    sink.reset();
                    origin = AudioSteadyNowNs() - j * frameNs;
                    due = origin + j * frameNs;
                    backoff.Lost(due);
                }
                hub->Tap(frame.data(), samples, due);
                AudioSleepUntilNs(due);
                if (sink) {
                    sink->Write(frame.data(), samples);
                } else if (backoff.Due(AudioSteadyNowNs())) {
                    sink = ReopenAudioSink(device, hub->m_rate);
                    if (sink) clock.Reset();
                    else backoff.Failed(AudioSteadyNowNs());
                }
            }
        });
    }
    return hub;
}

void CAudioOutputHub::Tap(const int16_t* frame, int samples, int64_t startNs) {
    std::lock_guard<std::mutex> taps(m_tapLock);
    for (IPlaybackTap* tap : m_taps) tap->OnPlayed(frame, samples, m_rate, startNs);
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
