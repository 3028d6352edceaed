#pragma once
// A PulseAudio daemon of the test's own, in user mode with a private runtime folder: one null
// sink as the default sink and its monitor as the default source. Started and ended by the
// test by its process id; the test process reaches it through PULSE_SERVER (ALSA's default
// device then goes to it through the pulse plug-in). parec records the monitor, pacat plays
// into the sink.
//
// Two set-ups. Kept rendering (the default): a recorder on the monitor for the daemon's
// life keeps the null sink rendering in 20 ms blocks, so that every new stream starts at once.
// Bare: the server as a user has it, with paplay at its own default latency; the sink then
// renders in blocks of up to two seconds, and a new recorder of its monitor waits for the
// block in progress before its first samples.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class PulseServer {
public:
    static constexpr int kRate = 16000;  // of recordings and played signals

    enum class Mode { KeptRendering, Bare };

    explicit PulseServer(std::string dir, Mode mode = Mode::KeptRendering);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the daemon and waits until it answers; false with Error() when it cannot.
    [[nodiscard]] bool Start();
    // Ends it at once (SIGKILL), as a crash would.
    void Kill();
    const std::string& Error() const { return m_strError; }
    // "unix:<socket>", for PULSE_SERVER.
    std::string Address() const;

    // Records the monitor (16 kHz mono) until StopRecording, which returns the samples.
    [[nodiscard]] bool StartRecording();
    std::vector<int16_t> StopRecording();
    // Plays 16 kHz mono samples into the sink, in the background (StopPlaying ends it);
    // paplay of a WAV file in the bare set-up.
    [[nodiscard]] bool StartPlaying(const std::vector<int16_t>& samples);
    void StopPlaying();

private:
    pid_t Spawn(const std::vector<std::string>& args, const std::string& out);

    std::string m_strDir, m_strError;
    Mode m_mode;
    pid_t m_pid = -1;
    pid_t m_keeper = -1;  // keeps the sink rendering in real time
    pid_t m_recorder = -1;
    pid_t m_player = -1;
};
