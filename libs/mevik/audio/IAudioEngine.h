#pragma once
// The process's audio engine: a mixer of received audio played on the [WaveOut] device, and
// the echo-cancelled microphone. Everything here may be called from any thread.

#include "libs/mevik/audio/IAudioCaptureEvent.h"

class IAudioEngine {
public:
    // Opens at the rate of `codec` (GetAudioCodecSampleRate: 21 gives 16000 Hz) with
    // `channels` 1 (mono; other values are refused), `playback` nonzero to play the mixer,
    // `capture` nonzero to allow StartCapture, `reserved` 0. The output device and volume
    // are [WaveOut] WaveOutIndex and WaveOutVolumn; without a sound device the engine plays
    // into nothing and Open still succeeds. False for an unsupported codec or a second Open.
    virtual bool Open(int codec, int channels, int playback, int capture, int reserved) = 0;
    // The codec given to Open (17 before it).
    virtual int GetCodec() = 0;

    // Starts delivering the microphone of input device `device` to `event` as PCM at the
    // engine rate in 20 ms frames, echo-cancelled against what the engine plays, then
    // denoised, gain-controlled and voice-gated as the Mevik_SetAudio* switches say at that
    // moment (frames the voice gate judges silent are not delivered). The engine keeps a set
    // of capture sinks: a running capture of the same event is stopped first, those of
    // other events go on. `event` is borrowed until its capture is stopped. False when the
    // engine is not open for capture or the device cannot be opened.
    virtual bool StartCapture(int device, IAudioCaptureEvent* event) = 0;
    // Stops every capture. Returns after the last callback to their events has returned
    // (at once for a callback's own capture when called from inside it). Harmless when no
    // capture runs.
    virtual void StopCapture() = 0;
    // The same for the capture of one event only; the others go on. An engine that keeps
    // one sink stops it.
    virtual void StopCapture(IAudioCaptureEvent* /*event*/) { StopCapture(); }

    // A new mixer input, or -1 when the engine is not open for playback or all 64 are used.
    virtual int AddMixerInput() = 0;
    // Ids that are not held are ignored; a removed id never plays again.
    virtual void RemoveMixerInput(int id) = 0;
    // Queues `bytes` of 16-bit mono PCM at `rate` Hz on input `id`; it is resampled to the
    // engine rate and played in order. At most 500 ms wait per input: older audio is
    // dropped first. False for an unknown id, a bad rate (1000..192000) or bad arguments.
    virtual bool WriteMixerInput(int id, const void* pcm, int bytes, int rate) = 0;

    // Stops capture and playback and frees the engine.
    virtual void Release() = 0;

protected:
    virtual ~IAudioEngine() = default;
};

// Any thread. Fills *out with a new engine (not yet open); the caller frees it with Release.
bool CreateIAudioEngine(IAudioEngine** out);
