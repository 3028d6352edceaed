#pragma once
// PlaySoundFromExePath: plays a program-relative WAV file ("wav\ring.wav") once (flags 1,
// SND_ASYNC) or looping until stopped (flags 9, SND_ASYNC | SND_LOOP); an empty or null
// name stops what plays. One sound plays at a time: a new one replaces the old. Sound goes
// to the default PortAudio output; without a sound device nothing is heard and the calls
// still succeed. Tests install a recording sink instead.
//
// Any thread; playback runs on a thread of its own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Win32Types.h"

constexpr UINT SND_ASYNC = 0x0001;
constexpr UINT SND_LOOP = 0x0008;

// FALSE when the file does not load (what played before is stopped all the same).
BOOL PlaySoundFromExePath(const char* relativePath, UINT flags);
// Whether a sound is playing now.
bool IsSoundPlaying();

// Where decoded PCM goes: 16-bit samples, interleaved.
class ISoundSink {
public:
    virtual ~ISoundSink() = default;
    // Playback thread. Called once per sound before its first samples.
    virtual bool Open(int sampleRate, int channels) = 0;
    // Playback thread. Blocks as long as the device needs to take the samples (real time).
    virtual void Write(const int16_t* samples, size_t frames) = 0;
    virtual void Close() = 0;
};

// Replaces the output (null restores PortAudio). Stops what plays. The sink must outlive
// its installation.
void SetSoundSinkForTest(ISoundSink* sink);

// A recording sink: keeps what was written, paces itself at `speedup` times real time.
class CRecordingSoundSink : public ISoundSink {
public:
    explicit CRecordingSoundSink(double speedup = 20.0);
    bool Open(int sampleRate, int channels) override;
    void Write(const int16_t* samples, size_t frames) override;
    void Close() override;
    // Any thread.
    size_t GetFrames() const;
    int GetOpenCount() const;
    int GetSampleRate() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    double m_speedup;
};

// A parsed PCM WAV file (16-bit, or 8-bit widened). False on a malformed file.
struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
};
bool ParseWav(const std::vector<uint8_t>& bytes, WavData& out);
