#pragma once
// What an audio capture delivers. Called on the library's capture thread, one call at a
// time per capture; the receiver must not block for long (the microphone is shared).

class IAudioCaptureEvent {
public:
    // Microphone PCM (16-bit mono at the engine's rate) from IAudioEngine::StartCapture:
    // `reserved` is 0, `length` in bytes, `level` 0..32768 (GetWaveVolume of the frame).
    virtual void OnAudioCaptured(int reserved, const void* pcm, int length, int level) = 0;
    // One encoded frame of `codec` from an IAudioCapture, with the level of its PCM.
    virtual void OnAudioEncoded(const void* data, int length, int codec, int level) = 0;

protected:
    virtual ~IAudioCaptureEvent() = default;
};
