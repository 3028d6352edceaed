// The audio engine: mixer inputs on the output hub of the [WaveOut] device, and the
// microphone through the capture hub with echo cancelling against what that hub plays.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/mevik/audio/AudioCaptureHub.h"
#include "libs/mevik/audio/AudioCodec.h"
#include "libs/mevik/audio/AudioOutputHub.h"
#include "libs/mevik/audio/AudioProcessor.h"
#include "libs/mevik/audio/AudioResampler.h"
#include "libs/mevik/audio/AudioServices.h"
#include "libs/mevik/audio/AudioSettings.h"
#include "libs/mevik/audio/EchoDelayEstimator.h"
#include "libs/mevik/audio/EchoReference.h"
#include "libs/mevik/audio/IAudioEngine.h"
#include "libs/mevik/audio/MicTimeline.h"

namespace {

// The microphone of one StartCapture: resampled to the engine rate, cut into 20 ms
// frames, processed and handed to the event. Runs on the capture hub's thread; shared by
// the engine and the hub, so that one stopped from inside its own callback lives until
// that callback has returned.
class CEngineMic final : public IMicConsumer {
public:
    CEngineMic(int rate, CEchoReference* far, IAudioCaptureEvent* event)
        : m_rate(rate), m_far(far), m_event(event), m_processor(rate), m_delay(rate),
          m_frame(static_cast<size_t>(rate / 50)), m_farFrame(static_cast<size_t>(rate / 50)) {}

    void OnMicFrame(const int16_t* pcm, int samples, int rate, int64_t startNs) override {
        // The frame follows what is pending, by the count of samples; when the hub's stamps
        // jump (the device's clock re-synchronised, or a stall), the microphone follows them.
        m_time.Arrive(startNs, int64_t(m_pending.size()) * 1000000000 / m_rate);
        if (!m_resampler.SetRates(rate, m_rate)) return;
        m_resampler.Process(pcm, samples, m_pending);
        const size_t n = m_frame.size();
        const int64_t frameNs = int64_t(n) * 1000000000 / m_rate;
        size_t used = 0;
        while (m_pending.size() - used >= n) {
            std::copy(m_pending.begin() + static_cast<ptrdiff_t>(used),
                      m_pending.begin() + static_cast<ptrdiff_t>(used + n), m_frame.begin());
            used += n;
            tag_AUDIO_SWITCHES sw = GetAudioSwitches();
            if (!m_far) sw.bAEC = false;
            if (sw.bAEC) {
                FollowEchoDelay(m_time.FirstNs());
                // The far end as long before the microphone frame as the echo takes, less
                // kEchoLeadMs: the echo path of a sound server spreads a few samples either
                // side of its peak (its resampler), and whatever of it came before the far
                // end would be beyond the canceller.
                m_far->Read(m_time.FirstNs() - m_farDelayNs, m_farFrame.data(), static_cast<int>(n));
            }
            m_time.Take(frameNs);
            if (!m_processor.Process(m_frame.data(), m_farFrame.data(), sw)) continue;
            int level = GetWaveVolume(m_frame.data(), static_cast<int>(n), 50);
            m_event->OnAudioCaptured(0, m_frame.data(), static_cast<int>(n * 2), level);
            // Stopped from inside the event: no further call, and the engine's far end
            // and event may be gone already.
            if (m_bStopped.load()) return;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(used));
    }

    // Any thread; before the hub lets go of the consumer.
    void Stop() { m_bStopped.store(true); }

private:
    // How long before its echo the far end is given to the canceller once the echo's delay
    // is known (the echo then comes this much after it); the least delay after the far end
    // that the canceller is left with, and the part of its tail kept spare at the far end.
    static constexpr int kEchoLeadMs = 5;
    static constexpr int kEchoLagMinMs = 2;
    static constexpr int kEchoLagSpareMs = 25;
    // A found delay this much off the one found before is a step of the echo path (the
    // delays of one path found in a row differ by a value of the finder, 0.5 ms; two
    // devices of separate clocks drift apart by far less between two findings).
    static constexpr int kEchoStepMs = 2;

    // Measures the echo's delay on the microphone frame in m_frame (recorded from
    // `startNs`) and, when the echo is outside the canceller's reach or has stepped since
    // it was last found, takes the far end from where the echo is and lets the canceller
    // start anew. An adapted canceller does not follow a step of its echo path: after one
    // of a whole 20 ms period it was seen to cancel nothing for seconds, whereas started
    // anew it is back within a second.
    void FollowEchoDelay(int64_t startNs) {
        int64_t delayNs = 0;
        if (!m_delay.AddMic(m_frame.data(), static_cast<int>(m_frame.size()), startNs, *m_far, &delayNs))
            return;
        const int64_t ms = 1000000;
        const bool stepped = m_bEchoFound && std::llabs(delayNs - m_echoNs) > kEchoStepMs * ms;
        m_bEchoFound = true;
        m_echoNs = delayNs;
        const int64_t lagNs = delayNs - m_farDelayNs;
        if (!stepped && lagNs >= kEchoLagMinMs * ms &&
            lagNs <= (CAudioProcessor::kEchoTailMs - kEchoLagSpareMs) * ms)
            return;
        m_farDelayNs = delayNs - kEchoLeadMs * ms;
        m_processor.ResetEcho();
    }

    std::atomic<bool> m_bStopped{false};
    const int m_rate;
    CEchoReference* m_far;  // borrowed from the engine; null without playback
    IAudioCaptureEvent* m_event;
    CAudioProcessor m_processor;
    CEchoDelayEstimator m_delay;
    int64_t m_farDelayNs = 0;  // the far end is read this long before the microphone
    bool m_bEchoFound = false;
    int64_t m_echoNs = 0;      // the delay last found
    CAudioResampler m_resampler;
    std::vector<int16_t> m_pending;
    CMicTimeline m_time;  // when the first pending sample was recorded
    std::vector<int16_t> m_frame;
    std::vector<int16_t> m_farFrame;
};

class CAudioEngine final : public IAudioEngine {
public:
    bool Open(int codec, int channels, int playback, int capture, int reserved) override;
    int GetCodec() override { return m_codec.load(); }
    bool StartCapture(int device, IAudioCaptureEvent* event) override;
    void StopCapture() override;
    void StopCapture(IAudioCaptureEvent* event) override;
    int AddMixerInput() override;
    void RemoveMixerInput(int id) override;
    bool WriteMixerInput(int id, const void* pcm, int bytes, int rate) override;
    void Release() override;

private:
    ~CAudioEngine() override = default;

    std::atomic<int> m_codec{AUDIO_CODEC_NONE};
    int m_rate = 0;
    bool m_bCapture = false;
    std::atomic<CAudioOutputHub*> m_output{nullptr};
    std::unique_ptr<CEchoReference> m_far;

    std::mutex m_openLock;  // Open and Release

    // One running microphone of one capture sink.
    struct CaptureSink {
        IAudioCaptureEvent* event;
        CAudioCaptureHub* hub;
        std::shared_ptr<CEngineMic> mic;
    };
    // Takes the sinks of `event` (all for null) out of the set under the lock.
    std::vector<CaptureSink> TakeSinks(IAudioCaptureEvent* event);
    // Outside the lock: the removal waits for a running callback, and that callback may
    // itself be stopping its capture.
    static void StopSinks(std::vector<CaptureSink>& sinks);

    std::mutex m_captureLock;  // guards the set; never held while waiting for a microphone
    std::vector<CaptureSink> m_sinks;

    std::mutex m_inputLock;  // the mixer inputs this engine holds, removed at Release
    std::vector<int> m_inputs;
};

bool CAudioEngine::Open(int codec, int channels, int playback, int capture, int /*reserved*/) {
    std::lock_guard<std::mutex> lock(m_openLock);
    if (m_codec.load() != AUDIO_CODEC_NONE || !IsAudioCodecSupported(codec) || channels != 1)
        return false;
    m_rate = GetAudioCodecSampleRate(codec);
    m_bCapture = capture != 0;
    if (playback) {
        tag_WAVE_OUT_SETTING out = ReadWaveOutSetting();
        CAudioOutputHub* hub = CAudioOutputHub::Join(out.nDevice, m_rate);
        hub->SetVolume(out.nVolume);
        m_far = std::make_unique<CEchoReference>(m_rate);
        hub->AddTap(m_far.get());
        m_output.store(hub);
    }
    m_codec.store(codec);
    return true;
}

bool CAudioEngine::StartCapture(int device, IAudioCaptureEvent* event) {
    if (!event || m_codec.load() == AUDIO_CODEC_NONE || !m_bCapture) return false;
    StopCapture(event);
    auto mic = std::make_shared<CEngineMic>(m_rate, m_far.get(), event);
    CAudioCaptureHub* hub = CAudioCaptureHub::AddConsumer(device, m_rate, mic);
    if (!hub) return false;
    std::vector<CaptureSink> raced;
    {
        std::lock_guard<std::mutex> lock(m_captureLock);
        for (auto it = m_sinks.begin(); it != m_sinks.end();) {
            if (it->event == event) {
                raced.push_back(std::move(*it));
                it = m_sinks.erase(it);
            } else {
                ++it;
            }
        }
        m_sinks.push_back({event, hub, std::move(mic)});
    }
    // Two StartCapture calls of one event at once: the one that lost keeps no microphone.
    StopSinks(raced);
    return true;
}

std::vector<CAudioEngine::CaptureSink> CAudioEngine::TakeSinks(IAudioCaptureEvent* event) {
    std::vector<CaptureSink> taken;
    std::lock_guard<std::mutex> lock(m_captureLock);
    for (auto it = m_sinks.begin(); it != m_sinks.end();) {
        if (event == nullptr || it->event == event) {
            taken.push_back(std::move(*it));
            it = m_sinks.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void CAudioEngine::StopSinks(std::vector<CaptureSink>& sinks) {
    for (CaptureSink& sink : sinks) {
        sink.mic->Stop();
        sink.hub->RemoveConsumer(sink.mic.get());
    }
    sinks.clear();
}

void CAudioEngine::StopCapture() {
    std::vector<CaptureSink> sinks = TakeSinks(nullptr);
    StopSinks(sinks);
}

void CAudioEngine::StopCapture(IAudioCaptureEvent* event) {
    if (!event) return;
    std::vector<CaptureSink> sinks = TakeSinks(event);
    StopSinks(sinks);
}

int CAudioEngine::AddMixerInput() {
    CAudioOutputHub* hub = m_output.load();
    if (!hub) return -1;
    int id = hub->GetMixer()->AddInput();
    if (id != -1) {
        std::lock_guard<std::mutex> lock(m_inputLock);
        m_inputs.push_back(id);
    }
    return id;
}

void CAudioEngine::RemoveMixerInput(int id) {
    CAudioOutputHub* hub = m_output.load();
    if (!hub) return;
    std::lock_guard<std::mutex> lock(m_inputLock);
    for (auto it = m_inputs.begin(); it != m_inputs.end(); ++it) {
        if (*it == id) {
            m_inputs.erase(it);
            hub->GetMixer()->RemoveInput(id);
            return;
        }
    }
}

bool CAudioEngine::WriteMixerInput(int id, const void* pcm, int bytes, int rate) {
    CAudioOutputHub* hub = m_output.load();
    if (!hub || bytes < 0 || (bytes > 0 && pcm == nullptr)) return false;
    return hub->GetMixer()->Write(id, static_cast<const int16_t*>(pcm), bytes / 2, rate);
}

void CAudioEngine::Release() {
    StopCapture();
    {
        std::lock_guard<std::mutex> lock(m_openLock);
        if (CAudioOutputHub* hub = m_output.exchange(nullptr)) {
            std::lock_guard<std::mutex> inputs(m_inputLock);
            for (int id : m_inputs) hub->GetMixer()->RemoveInput(id);
            m_inputs.clear();
            hub->RemoveTap(m_far.get());
            hub->Leave();
        }
    }
    delete this;
}

}  // namespace

bool CreateIAudioEngine(IAudioEngine** out) {
    if (!out) return false;
    *out = new CAudioEngine();
    return true;
}
