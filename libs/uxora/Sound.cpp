/*
 * Loads a WAV file, decodes it to 16-bit samples and plays them on a thread of its own through a
 * sink, either PortAudio or one installed by tests. One process-wide player holds the thread and
 * its flags; starting, stopping and changing the sink take its mutex and first join the old
 * thread. The playback thread never takes that mutex, so it can be joined while the lock is held.
 * It works on a shared, already parsed sound and looks at the stop flag between chunks.
 */
#include "libs/uxora/Sound.h"

#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/ByteOrder.h"
#include "platform/PathResolver.h"

namespace {

// Frames handed to the sink at a time (20 ms at 8 kHz .. 48 kHz), so a stop is seen soon.
size_t ChunkFrames(int rate) { return static_cast<size_t>(std::max(rate / 50, 1)); }

// The default output through PortAudio's blocking API. Without a device Open fails and the
// sound plays into nothing (paced in real time, so a loop does not spin).
class PortAudioSink : public ISoundSink {
public:
    bool Open(int sampleRate, int channels) override {
        m_rate = sampleRate;
        if (!Initialise()) {
            return false;
        }
        PaError e = Pa_OpenDefaultStream(&m_stream, 0, channels, paInt16, sampleRate,
                                         static_cast<unsigned long>(ChunkFrames(sampleRate)),
                                         nullptr, nullptr);
        if (e != paNoError) {
            // A null stream marks the sink as having no device, which Write and Close test.
            m_stream = nullptr;
            return false;
        }
        if (Pa_StartStream(m_stream) != paNoError) {
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
            return false;
        }
        return true;
    }
    void Write(const int16_t* samples, size_t frames) override {
        if (m_stream) {
            Pa_WriteStream(m_stream, samples, static_cast<unsigned long>(frames));
        } else {
            // Without a stream the call lasts as long as the sound would: 160 frames at 8000 Hz
            // sleep 20000 microseconds.
            std::this_thread::sleep_for(
                std::chrono::microseconds(frames * 1000000 / static_cast<size_t>(m_rate)));
        }
    }
    void Close() override {
        if (m_stream) {
            Pa_StopStream(m_stream);
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
        }
    }

private:
    static bool Initialise() {
        // Once per process; PortAudio stays up until exit.
        static const bool ok = Pa_Initialize() == paNoError && Pa_GetDefaultOutputDevice() != paNoDevice;
        return ok;
    }
    PaStream* m_stream = nullptr;
    int m_rate = 8000;
};

// The mutex guards the thread and the test sink. The two flags are atomic because the playback
// thread uses them without the lock.
struct Player {
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> playing{false};
    ISoundSink* testSink = nullptr;
};

// Caller holds the player's mutex.
void StopLocked(Player& p) {
    // The flag is cleared only after the join; cleared earlier, the thread could miss it and a
    // looping sound would make the join wait forever.
    p.stop = true;
    if (p.thread.joinable()) {
        p.thread.join();
    }
    p.stop = false;
    p.playing = false;
}

// The player itself is never freed (sounds may be started from static destructors); its
// thread is stopped and joined when the process exits.
struct PlayerStopper {
    Player* p;
    ~PlayerStopper() {
        std::lock_guard<std::mutex> lock(p->mutex);
        StopLocked(*p);
    }
};

Player& ThePlayer() {
    static auto* p = new Player;
    static PlayerStopper stopper{p};
    return *p;
}

// Runs on the playback thread. The shared pointer keeps the samples alive here after the starting
// call has returned.
void PlayLoop(Player& p, ISoundSink* sink, std::shared_ptr<WavData> wav, bool loop) {
    PortAudioSink device;
    ISoundSink* out = sink ? sink : &device;
    const bool opened = out->Open(wav->sampleRate, wav->channels);
    const size_t total = wav->samples.size() / static_cast<size_t>(wav->channels);
    const size_t chunk = ChunkFrames(wav->sampleRate);
    // An empty sound leaves after one pass even when looping, since it would otherwise spin
    // without ever sleeping. At 8000 Hz a chunk is 160 frames, so 400 frames go out as 160, 160
    // and 80.
    do {
        for (size_t f = 0; f < total && !p.stop; f += chunk) {
            size_t n = std::min(chunk, total - f);
            if (opened) {
                out->Write(wav->samples.data() + f * wav->channels, n);
            } else {
                // No device: nothing is heard, but the sound still takes its time.
                std::this_thread::sleep_for(std::chrono::microseconds(
                    n * 1000000 / static_cast<size_t>(wav->sampleRate)));
            }
        }
    } while (loop && !p.stop && total > 0);
    if (opened) {
        out->Close();
    }
    // Cleared after Close, so a sound counts as playing until its sink is done.
    p.playing = false;
}

}  // namespace

// Walks the chunks and checks the collected values at the end, so "fmt " and "data" may come in
// either order and unknown chunks are skipped. The output is untouched when the file is refused.
bool ParseWav(const std::vector<uint8_t>& b, WavData& out) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    int format = 0, channels = 0, rate = 0, bits = 0;
    const uint8_t* data = nullptr;
    size_t dataLen = 0;
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const uint8_t* h = b.data() + pos;
        size_t len = GetU32LE(h + 4);
        size_t bodyStart = pos + 8;
        // Compared by subtraction: the loop condition ensures bodyStart is within the file, so
        // nothing can wrap around.
        if (len > b.size() - bodyStart) {
            return false;  // chunk runs past the file
        }
        if (std::memcmp(h, "fmt ", 4) == 0) {
            if (len < 16) {
                return false;
            }
            format = GetU16LE(h + 8);
            channels = GetU16LE(h + 10);
            rate = static_cast<int>(GetU32LE(h + 12));
            bits = GetU16LE(h + 22);
        } else if (std::memcmp(h, "data", 4) == 0) {
            data = h + 8;
            dataLen = len;
        }
        // Chunk bodies are padded to an even length: a 5-byte body starting at 20 puts the next
        // chunk at 26.
        pos = bodyStart + len + (len & 1);
    }
    // Format 1 is plain PCM. The limits also protect later divisions by channels and rate, and a
    // rate that turned negative in the cast fails the lower bound.
    if (format != 1 || channels < 1 || channels > 2 || rate < 1000 || rate > 192000 || !data ||
        (bits != 8 && bits != 16)) {
        return false;
    }
    out.sampleRate = rate;
    out.channels = channels;
    out.samples.clear();
    const size_t bytesPerFrame = static_cast<size_t>(bits / 8 * channels);
    // An incomplete last frame is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 2
    // frames.
    const size_t frames = dataLen / bytesPerFrame;
    out.samples.reserve(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames * static_cast<size_t>(channels); ++i) {
        if (bits == 16) {
            out.samples.push_back(static_cast<int16_t>(GetU16LE(data + i * 2)));
        } else {
            // 8-bit WAV samples are unsigned around 128: 128 becomes 0, 255 becomes 32512 and 0
            // becomes -32768.
            out.samples.push_back(static_cast<int16_t>((static_cast<int>(data[i]) - 128) << 8));
        }
    }
    return true;
}

BOOL PlaySoundFromExePath(const char* relativePath, UINT flags) {
    Player& p = ThePlayer();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Stopping comes before the name and the file are looked at, so each outcome below leaves the
    // old sound silent.
    StopLocked(p);
    if (!relativePath || !*relativePath) {
        return TRUE;
    }
    std::ifstream in(ResolvePath(relativePath), std::ios::binary);
    if (!in) {
        return FALSE;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    auto wav = std::make_shared<WavData>();
    if (!ParseWav(bytes, *wav)) {
        return FALSE;
    }
    const bool loop = (flags & SND_LOOP) != 0;
    // Set before the thread starts: set afterwards, it could overwrite the false that a very short
    // sound stores at its end.
    p.playing = true;
    ISoundSink* sink = p.testSink;
    p.thread = std::thread([&p, sink, wav, loop]() { PlayLoop(p, sink, wav, loop); });
    return TRUE;
}

bool IsSoundPlaying() { return ThePlayer().playing.load(); }

void SetSoundSinkForTest(ISoundSink* sink) {
    Player& p = ThePlayer();
    std::lock_guard<std::mutex> lock(p.mutex);
    // The old sink is out of use once this returns, so the caller may then destroy it.
    StopLocked(p);
    p.testSink = sink;
}

struct CRecordingSoundSink::State {
    mutable std::mutex mutex;
    size_t frames = 0;
    int opens = 0;
    int rate = 0;
};

// A speedup of zero or less becomes 1.0, as Write divides by it.
CRecordingSoundSink::CRecordingSoundSink(double speedup)
    : m_state(std::make_shared<State>()), m_speedup(speedup > 0 ? speedup : 1.0) {}

bool CRecordingSoundSink::Open(int sampleRate, int) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    ++m_state->opens;
    m_state->rate = sampleRate;
    return true;
}

void CRecordingSoundSink::Write(const int16_t*, size_t frames) {
    // The lock covers just the counters and is released before the sleep, so a reader never waits
    // for the pacing. At speedup 20, 160 frames at 8000 Hz sleep 1000 microseconds.
    int rate;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->frames += frames;
        rate = m_state->rate > 0 ? m_state->rate : 8000;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(
        static_cast<int64_t>(static_cast<double>(frames) * 1e6 / rate / m_speedup)));
}

void CRecordingSoundSink::Close() {}

size_t CRecordingSoundSink::GetFrames() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->frames;
}

int CRecordingSoundSink::GetOpenCount() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->opens;
}

int CRecordingSoundSink::GetSampleRate() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->rate;
}
