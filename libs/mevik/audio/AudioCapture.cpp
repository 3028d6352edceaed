// An encoding capture: the shared microphone resampled to the codec's rate, encoded frame
// by frame and handed to the event, with a throttled level message.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/mevik/audio/AudioCaptureHub.h"
#include "libs/mevik/audio/AudioResampler.h"
#include "libs/mevik/audio/AudioServices.h"
#include "libs/mevik/audio/IAudioCapture.h"
#include "libs/mevik/audio/IAudioCodec.h"
#include "platform/Tick.h"
#include "platform/WindowRegistry.h"

namespace {

// Shortest gap between two level messages. The hub delivers a frame every 20 ms, so about one
// level in fifteen is posted.
constexpr DWORD kLevelIntervalMs = 300;

class CAudioCapture final : public IAudioCapture, private IMicConsumer {
public:
    bool Open(HWND window, int device, const int* codec, IAudioCaptureEvent* event) override;
    void SetNotifyWindow(HWND window) override { m_window.store(window); }
    // The window is stored before the flag, so that PostLevel cannot find the flag set and the
    // window not yet there. A null window given here silences the level messages; it does not
    // bring m_window back into use.
    void SetLevelWindow(HWND window) override {
        m_levelWindow.store(window);
        m_bLevelWindowSet.store(true);
    }
    void Release() override;

private:
    ~CAudioCapture() override {
        if (m_encoder) m_encoder->Release();
    }
    void OnMicFrame(const int16_t* pcm, int samples, int rate, int64_t startNs) override;
    void PostLevel(int level);

    // Held by Open and Release but not by OnMicFrame: Release waits for a running callback while
    // it holds this lock, so taking it there would deadlock.
    std::mutex m_openLock;
    CAudioCaptureHub* m_hub = nullptr;
    std::atomic<HWND> m_window{0};
    std::atomic<HWND> m_levelWindow{0};
    std::atomic<bool> m_bLevelWindowSet{false};

    // Set by Open before the hub knows this consumer; then the hub thread's.
    IAudioCaptureEvent* m_event = nullptr;
    IAudioEncoder* m_encoder = nullptr;
    int m_codec = 0;
    int m_rate = 0;
    CAudioResampler m_resampler;
    std::vector<int16_t> m_pcm;
    std::vector<uint8_t> m_frame;
    DWORD m_lastLevel = 0;
    bool m_bLevelSent = false;
};

bool CAudioCapture::Open(HWND window, int device, const int* codec, IAudioCaptureEvent* event) {
    std::lock_guard<std::mutex> lock(m_openLock);
    // A non-null m_hub means the capture is already open, and a second Open is refused.
    if (m_hub || !codec || !event || !IsAudioCodecSupported(*codec)) return false;
    if (!CreateIAudioEncoder(*codec, &m_encoder)) return false;
    if (!m_encoder->Open(0)) {
        m_encoder->Release();
        m_encoder = nullptr;
        return false;
    }
    // Everything OnMicFrame uses has to be in place before AddConsumer, as the hub thread may
    // deliver a frame before that call returns.
    m_codec = *codec;
    m_rate = GetAudioCodecSampleRate(m_codec);
    m_frame.resize(static_cast<size_t>(m_encoder->GetEncodedFrameBytes()));
    m_event = event;
    m_window.store(window);
    // The capture owns itself (Release, never from its own callback), so the hub only
    // borrows it.
    m_hub = CAudioCaptureHub::AddConsumer(
        device, m_rate, std::shared_ptr<IMicConsumer>(static_cast<IMicConsumer*>(this), [](IMicConsumer*) {}));
    return m_hub != nullptr;
}

void CAudioCapture::PostLevel(int level) {
    HWND target = m_bLevelWindowSet.load() ? m_levelWindow.load() : m_window.load();
    if (!target) return;
    DWORD now = GetTickCount();
    // After a level sent at tick 1000, one at 1299 is dropped and one at 1300 goes out.
    // m_bLevelSent lets the first level through whatever m_lastLevel holds.
    if (m_bLevelSent && TickElapsed(m_lastLevel, now) < kLevelIntervalMs) return;
    PostMessage(target, kAudioCaptureLevelMessage, 0, level);
    m_lastLevel = now;
    m_bLevelSent = true;
}

void CAudioCapture::OnMicFrame(const int16_t* pcm, int samples, int rate, int64_t) {
    // The rate comes with each frame because the device may run at another one than the codec: 960
    // samples at 48000 Hz become about 320 at 16000 Hz.
    if (!m_resampler.SetRates(rate, m_rate)) return;
    m_pcm.clear();
    m_resampler.Process(pcm, samples, m_pcm);
    const int level = GetWaveVolume(m_pcm.data(), static_cast<int>(m_pcm.size()), 50);
    PostLevel(level);
    const void* in = m_pcm.data();
    int inBytes = static_cast<int>(m_pcm.size() * 2);
    // One codec frame per call, so that each reaches the event on its own.
    for (;;) {
        int outBytes = static_cast<int>(m_frame.size());
        // The first pass hands over the new PCM; later passes give null and 0 bytes to draw
        // further frames from what the encoder still holds. outBytes carries the buffer's capacity
        // in and the frame's size out, hence its reset on each pass.
        if (!m_encoder->Encode(in, inBytes, m_frame.data(), &outBytes) || outBytes <= 0) break;
        in = nullptr;
        inBytes = 0;
        m_event->OnAudioEncoded(m_frame.data(), outBytes, m_codec, level);
    }
}

void CAudioCapture::Release() {
    {
        std::lock_guard<std::mutex> lock(m_openLock);
        if (m_hub) m_hub->RemoveConsumer(this);
        m_hub = nullptr;
    }
    // No callback can be running once RemoveConsumer has returned, so the hub thread is done with
    // this object. The lock's scope has to end first, as the mutex is a member.
    delete this;
}

}  // namespace

bool CreateIAudioCapture(int kind, IAudioCapture** out) {
    if (!out) return false;
    *out = nullptr;
    // Both accepted kinds give the same class.
    if (kind != 0 && kind != 1) return false;
    *out = new CAudioCapture();
    return true;
}
