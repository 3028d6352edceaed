#pragma once
// Where sound goes and comes from: PortAudio devices, nothing (no sound device), or WAV
// files for tests. Chosen per hub start from the environment (README.md):
//   NUVRO_AUDIO_BACKEND   portaudio | null | file; unset or "auto": PortAudio when the
//                         machine has a sound device, else null
//   NUVRO_AUDIO_MIC_FILE  file back end: the microphone (16-bit mono WAV, silence after
//                         its end; unset = silence)
//   NUVRO_AUDIO_OUT_FILE  file back end: where the output is written (unset = nowhere)
// Internal to the audio library.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class EAudioBackend { Null, File, PortAudio };

struct tag_AUDIO_BACKEND_CONFIG {
    EAudioBackend kind;
    std::string micFile;
    std::string outFile;
};

// Any thread. Reads the environment each time (the PortAudio probe of "auto" runs once).
tag_AUDIO_BACKEND_CONFIG ReadAudioBackendConfig();

// Output of whole frames. Sinks that are not self-paced are paced by their hub.
class IAudioSink {
public:
    virtual ~IAudioSink() = default;
    virtual int GetRate() const = 0;
    // Whether Write blocks until the device has room (real time by itself).
    virtual bool IsSelfPaced() const = 0;
    // False: the device is lost (its stream failed, or it stopped taking samples); the sink
    // is then of no further use.
    virtual bool Write(const int16_t* frame, int samples) = 0;
    // After a Write: steady-clock time at which that frame's first sample plays, by the
    // device's clock; -1 where the sink cannot tell.
    virtual int64_t LastPlayTimeNs() const { return -1; }
    // Whether this stands in for a device that could not be opened (the hub keeps trying it).
    virtual bool IsStandIn() const { return false; }
};

class IAudioSource {
public:
    virtual ~IAudioSource() = default;
    virtual int GetRate() const = 0;
    virtual bool IsSelfPaced() const = 0;
    // Fills `samples` samples (silence when the device has nothing). False: the device is
    // lost (`frame` is then silence).
    virtual bool Read(int16_t* frame, int samples) = 0;
    // After a Read: steady-clock time at which that frame's first sample was recorded, by
    // the device's clock; -1 where the source cannot tell.
    virtual int64_t LastCaptureTimeNs() const { return -1; }
    // Whether this stands in for a device that could not be opened (the hub keeps trying it).
    virtual bool IsStandIn() const { return false; }
};

// Owner thread of the hub. Never null: a device that cannot be opened falls back to the
// null back end (reported once on stderr; IsStandIn), so that opening audio never fails for
// want of a sound card. `device` counts the devices of GetWaveOutDeviceName /
// GetSoundCaptureDeviceName; the sink runs at `rate`, the source at `rate` when the device
// allows it (a microphone file keeps its own rate).
std::unique_ptr<IAudioSink> OpenAudioSink(int device, int rate);
std::unique_ptr<IAudioSource> OpenAudioSource(int device, int rate);

// Owner thread of the hub: a lost PortAudio device opened again, at exactly `rate`; null
// while it cannot be (quietly: the hub reports the loss and the return).
std::unique_ptr<IAudioSink> ReopenAudioSink(int device, int rate);
std::unique_ptr<IAudioSource> ReopenAudioSource(int device, int rate);

// Logs a line of the audio library ("Mevik audio: ..."). Any thread.
void AudioLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Device names of the configured back end, in index order.
std::vector<std::string> ListAudioDevices(bool input);

// The hub a device index belongs to: the null and file back ends have one device.
int AudioHubKey(int device);

// Steady-clock nanoseconds: the time base of hub frames.
int64_t AudioSteadyNowNs();
// Sleeps until a time of AudioSteadyNowNs.
void AudioSleepUntilNs(int64_t t);
