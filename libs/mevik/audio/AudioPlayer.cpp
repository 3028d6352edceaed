// A player: decodes one stream's frames and plays them through its own input of the output
// hub's mixer, posting the level to its notify window.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "libs/mevik/audio/AudioOutputHub.h"
#include "libs/mevik/audio/AudioServices.h"
#include "libs/mevik/audio/AudioSettings.h"
#include "libs/mevik/audio/IAudioCodec.h"
#include "libs/mevik/audio/IAudioPlayer.h"
#include "platform/Tick.h"
#include "platform/WindowRegistry.h"

namespace {

constexpr DWORD kLevelIntervalMs = 50;
// PCM room for one packet: 1280 bytes of the most expansive codec (A-law, 1 byte a sample).
constexpr int kPcmBytes = 4096;

// Open, SetVolume and Release exclude each other through m_openLock, while PlayFrame takes no lock
// and goes by m_input alone. Release deletes the object, so the last PlayFrame must have returned
// before it is called.
class CAudioPlayer final : public IAudioPlayer {
public:
    bool Open(HWND notify, UINT message, int codec, int channels) override;
    void SetNotifyWindow(HWND notify) override { m_notify.store(notify); }
    void SetVolume(int volume) override;
    bool PlayFrame(const void* data, int length, int codec, DWORD time) override;
    void Release() override;

private:
    ~CAudioPlayer() override {
        if (m_decoder) m_decoder->Release();
    }

    std::mutex m_openLock;  // Open, SetVolume and Release
    CAudioOutputHub* m_hub = nullptr;
    std::atomic<int> m_input{-1};
    std::atomic<HWND> m_notify{0};
    UINT m_message = 0;
    // Kept even before Open, which then applies it to the new input.
    int m_volume = 100;

    // PlayFrame's thread only.
    IAudioDecoder* m_decoder = nullptr;
    std::vector<uint8_t> m_pcm = std::vector<uint8_t>(kPcmBytes);
    DWORD m_lastLevel = 0;
    bool m_bLevelSent = false;
};

bool CAudioPlayer::Open(HWND notify, UINT message, int /*codec*/, int channels) {
    std::lock_guard<std::mutex> lock(m_openLock);
    // A set m_hub marks the player as open, so a second Open fails.
    if (m_hub || channels != 1) return false;
    tag_WAVE_OUT_SETTING out = ReadWaveOutSetting();
    CAudioOutputHub* hub = CAudioOutputHub::Join(out.nDevice, 16000);
    int input = hub->GetMixer()->AddInput();
    if (input == -1) {
        // Each successful Join needs its Leave, on this failure path too.
        hub->Leave();
        return false;
    }
    // This volume acts on the whole hub and so on its other users; the input gain below is this
    // player's own.
    hub->SetVolume(out.nVolume);
    hub->GetMixer()->SetInputGain(input, m_volume / 100.0f);
    m_hub = hub;
    m_message = message;
    m_notify.store(notify);
    // Stored last: a PlayFrame that sees the input also sees m_hub and m_message set.
    m_input.store(input);
    return true;
}

void CAudioPlayer::SetVolume(int volume) {
    std::lock_guard<std::mutex> lock(m_openLock);
    m_volume = std::clamp(volume, 0, 100);
    if (m_hub) m_hub->GetMixer()->SetInputGain(m_input.load(), m_volume / 100.0f);
}

bool CAudioPlayer::PlayFrame(const void* data, int length, int codec, DWORD /*time*/) {
    int input = m_input.load();
    if (input == -1 || data == nullptr || length <= 0) return false;
    // The stream may change codec between frames; the old decoder goes and one for the new codec
    // is made below.
    if (m_decoder && m_decoder->GetCodec() != codec) {
        m_decoder->Release();
        m_decoder = nullptr;
    }
    if (!m_decoder) {
        if (!CreateIAudioDecoder(codec, &m_decoder)) return false;
        if (!m_decoder->Open()) {
            m_decoder->Release();
            // Back to null, so the next frame tries again with a new decoder.
            m_decoder = nullptr;
            return false;
        }
    }
    // In: the room, 4096 bytes or 2048 samples; out: the bytes decoded.
    int bytes = static_cast<int>(m_pcm.size());
    if (!m_decoder->Decode(data, length, m_pcm.data(), &bytes)) return false;
    const int samples = bytes / 2;
    HWND notify = m_notify.load();
    DWORD now = GetTickCount();
    // m_bLevelSent lets the first frame post at once, whatever the tick count. With frames 20 ms
    // apart, posts follow at 60 and 120 ms. The level is measured before the player's gain and the
    // hub's volume.
    if (notify && m_message && (!m_bLevelSent || TickElapsed(m_lastLevel, now) >= kLevelIntervalMs)) {
        PostMessage(notify, m_message, 0, GetWaveVolume(m_pcm.data(), samples, 50));
        m_lastLevel = now;
        m_bLevelSent = true;
    }
    // The mixer resamples from the codec's rate to the hub's, which may differ from the 16000
    // asked for in Open.
    return m_hub->GetMixer()->Write(input, reinterpret_cast<const int16_t*>(m_pcm.data()),
                                    samples, GetAudioCodecSampleRate(codec));
}

void CAudioPlayer::Release() {
    {
        std::lock_guard<std::mutex> lock(m_openLock);
        if (m_hub) {
            // The input is removed while still joined, because a hub that stops and starts again
            // gets a new mixer.
            m_hub->GetMixer()->RemoveInput(m_input.exchange(-1));
            m_hub->Leave();
            m_hub = nullptr;
        }
    }
    // Outside the block above, so that m_openLock is unlocked before it is destroyed.
    delete this;
}

}  // namespace

// The caller owns the player and ends it with Release; the destructor is private.
bool CreateIAudioPlayer(IAudioPlayer** out) {
    if (!out) return false;
    *out = new CAudioPlayer();
    return true;
}
