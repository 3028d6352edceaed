/*
 * Runs one worker thread per input device and fans its frames out to the registered consumers.
 * AddConsumer finds or makes the hub, lists the consumer and starts the worker if it is idle; the
 * worker reads or substitutes a frame, and Deliver calls the consumers outside the list lock.
 * RemoveConsumer takes the entry out, waits for its callback and stops an idle hub. Where
 * m_stateLock and m_listLock are both held, m_stateLock is taken first.
 */
#include "libs/mevik/audio/AudioCaptureHub.h"

#include <algorithm>
#include <map>

#include "libs/mevik/audio/AudioBackend.h"
#include "libs/mevik/audio/DeviceClock.h"

namespace {

std::mutex g_hubsLock;
// Hubs are not removed from the map, so a pointer returned by AddConsumer stays valid after its
// worker has stopped.
std::map<int, CAudioCaptureHub*>* g_hubs = nullptr;

}  // namespace

CAudioCaptureHub* CAudioCaptureHub::AddConsumer(int device, int rate,
                                                std::shared_ptr<IMicConsumer> consumer) {
    if (!consumer) return nullptr;
    CAudioCaptureHub* hub;
    {
        std::lock_guard<std::mutex> lock(g_hubsLock);
        if (!g_hubs) g_hubs = new std::map<int, CAudioCaptureHub*>();
        // Mapped before the lookup, so that indexes meaning the same device share one hub.
        device = AudioHubKey(device);
        CAudioCaptureHub*& slot = (*g_hubs)[device];
        if (!slot) slot = new CAudioCaptureHub();
        hub = slot;
    }
    // Held from listing the consumer until the worker runs, so that a concurrent RemoveConsumer
    // cannot stop the worker between the two steps.
    std::lock_guard<std::mutex> state(hub->m_stateLock);
    auto entry = std::make_shared<Entry>();
    entry->consumer = std::move(consumer);
    {
        std::lock_guard<std::mutex> list(hub->m_listLock);
        hub->m_entries.push_back(entry);
    }
    // A worker already running keeps its rate; the `rate` of a later consumer has no effect, and
    // OnMicFrame tells it the real one.
    if (!hub->m_worker.IsRunning()) {
        bool started = hub->m_worker.Start([hub, device, rate](const std::atomic<bool>& stop) {
            std::unique_ptr<IAudioSource> source = OpenAudioSource(device, rate);
            const int srcRate = source->GetRate();
            // Samples in one 20 ms frame: 160 at 8000 Hz, 960 at 48000 Hz.
            const int samples = srcRate * kFrameMs / 1000;
            std::vector<int16_t> frame(static_cast<size_t>(samples));
            const int64_t frameNs = int64_t(kFrameMs) * 1000000;
            int64_t origin = AudioSteadyNowNs();
            CDeviceClock clock;
            CReopenBackoff backoff;
            if (source->IsStandIn()) {
                // The device did not open: it is tried again like a lost one.
                source.reset();
                backoff.Lost(origin);
            }
            for (int64_t k = 0; !stop.load(); ++k) {
                // Computed from the frame count instead of added to the last wake-up time, so that
                // late wake-ups do not build up into drift.
                int64_t start = origin + k * frameNs;
                if (source && source->IsSelfPaced()) {
                    if (source->Read(frame.data(), samples)) {
                        // Stamped by the device's clock, so that a stall (a slow start) does
                        // not part the microphone from the far end it is paired with.
                        hub->Deliver(frame.data(), samples, srcRate,
                                     clock.Stamp(start, source->LastCaptureTimeNs()));
                        continue;
                    }
                    // Lost: silence in real time by the steady clock, and the device tried
                    // again now and then.
                    source.reset();
                    // Moves the time base so that frame k ends now. At k = 100 the origin lies
                    // 2020 ms back and the frame starts 20 ms ago, so the sleep below returns at
                    // once and silence follows without a burst of catch-up frames.
                    origin = AudioSteadyNowNs() - (k + 1) * frameNs;
                    start = origin + k * frameNs;
                    backoff.Lost(start);
                }
                AudioSleepUntilNs(start + frameNs);
                if (source) {
                    source->Read(frame.data(), samples);
                } else {
                    std::fill(frame.begin(), frame.end(), int16_t(0));
                    if (backoff.Due(AudioSteadyNowNs())) {
                        // Reopened at exactly srcRate because the frame buffer and sample count
                        // are fixed for the thread's life. This pass still delivers silence;
                        // reading resumes with the next one.
                        source = ReopenAudioSource(device, srcRate);
                        if (source) clock.Reset();
                        else backoff.Failed(AudioSteadyNowNs());
                    }
                }
                hub->Deliver(frame.data(), samples, srcRate, start);
            }
        });
        if (!started) {
            std::lock_guard<std::mutex> list(hub->m_listLock);
            // m_stateLock has kept other additions out, so the last entry is the one added above.
            hub->m_entries.pop_back();
            return nullptr;
        }
    }
    return hub;
}

void CAudioCaptureHub::Deliver(const int16_t* pcm, int samples, int rate, int64_t startNs) {
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard<std::mutex> list(m_listLock);
        // Works on a copy, so that callbacks may add or remove consumers. The shared pointers keep
        // a removed entry alive until this round ends.
        entries = m_entries;
    }
    for (const std::shared_ptr<Entry>& e : entries) {
        std::lock_guard<std::recursive_mutex> call(e->callLock);
        // Checked under callLock: a consumer removed after the copy was made is skipped.
        if (e->active.load()) e->consumer->OnMicFrame(pcm, samples, rate, startNs);
    }
}

void CAudioCaptureHub::RemoveConsumer(IMicConsumer* consumer) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> list(m_listLock);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if ((*it)->consumer.get() == consumer) {
                entry = *it;
                m_entries.erase(it);
                break;
            }
        }
    }
    if (!entry) return;
    // Cleared before waiting on callLock, so that a delivery that gets the lock afterwards finds
    // the entry inactive.
    entry->active.store(false);
    {
        // Waits for a callback in progress on the hub thread; re-entrant from inside it.
        std::lock_guard<std::recursive_mutex> call(entry->callLock);
    }
    std::lock_guard<std::mutex> state(m_stateLock);
    bool empty;
    {
        std::lock_guard<std::mutex> list(m_listLock);
        // Looked up again under m_stateLock, since another consumer may have joined during the
        // wait and needs the worker.
        empty = m_entries.empty();
    }
    if (empty) m_worker.Stop();
}
