#pragma once
// The microphone test of the settings tool: captures the channel's input device ([audio_N]
// WaveInIndex) through the media library and keeps the highest frame level (0..32768)
// since the last look.

#include <atomic>
#include <string>

#include "libs/mevik/audio/IAudioCaptureEvent.h"

class IAudioCapture;

class CToolAudioMeter : public IAudioCaptureEvent {
public:
    explicit CToolAudioMeter(int channel) : m_nChannel(channel) {}
    // Releases the capture (after its last frame).
    ~CToolAudioMeter() override;
    CToolAudioMeter(const CToolAudioMeter&) = delete;
    CToolAudioMeter& operator=(const CToolAudioMeter&) = delete;

    // UI thread. False (the reason in *error) when the device cannot be opened.
    bool Start(std::string* error);
    // Any thread. The highest level since the last call, and starts anew.
    int TakeLevel() { return m_nPeak.exchange(0); }

    // The capture thread.
    void OnAudioCaptured(int, const void*, int, int) override {}
    void OnAudioEncoded(const void* data, int length, int codec, int level) override;

private:
    int m_nChannel;
    IAudioCapture* m_capture = nullptr;  // released in the destructor
    std::atomic<int> m_nPeak{0};
};
