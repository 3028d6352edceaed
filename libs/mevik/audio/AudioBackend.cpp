#include "libs/mevik/audio/AudioBackend.h"

#include <portaudio.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "libs/mevik/audio/DeviceClock.h"
#include "libs/mevik/audio/WavFile.h"

namespace {

// PortAudio's initialisation, device scan and stream opening are not thread-safe, and every
// hub thread opens its own streams.
std::mutex& PaLock() {
    static std::mutex m;
    return m;
}

// ALSA and JACK print their probing (some 160 lines at each PortAudio start) through their
// own error handlers, and PortAudio its failed host calls through its debug printer; those
// are found at run time, as PortAudio brings both libraries. The library's own lines say
// which device was opened and when one is lost.
extern "C" void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}
extern "C" void QuietJackMessage(const char*) {}

void QuietSoundLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        typedef void (*AlsaHandler)(const char*, int, const char*, int, const char*, ...);
        typedef int (*SetAlsaHandler)(AlsaHandler);
        typedef void (*SetJackFunction)(void (*)(const char*));
        if (auto set = reinterpret_cast<SetAlsaHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
            set(&QuietAlsaError);
        for (const char* name : {"jack_set_error_function", "jack_set_info_function",
                                 "PaUtil_SetDebugPrintFunction"})
            if (auto set = reinterpret_cast<SetJackFunction>(dlsym(RTLD_DEFAULT, name)))
                set(&QuietJackMessage);
    });
}

// Whether an ALSA device opens now, asked of ALSA itself (its errors are quiet) before
// PortAudio is: PortAudio prints some five lines for every open that fails, and a lost device
// is tried again and again. Names that are not ALSA device names are let through.
bool AlsaDeviceAnswers(const PaDeviceInfo* info, bool input) {
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    if (api == nullptr || api->type != paALSA || info->name == nullptr ||
        std::strpbrk(info->name, " ()") != nullptr)
        return true;
    typedef int (*PcmOpen)(void**, const char*, int, int);
    typedef int (*PcmClose)(void*);
    auto open = reinterpret_cast<PcmOpen>(dlsym(RTLD_DEFAULT, "snd_pcm_open"));
    auto close = reinterpret_cast<PcmClose>(dlsym(RTLD_DEFAULT, "snd_pcm_close"));
    if (open == nullptr || close == nullptr) return true;
    void* pcm = nullptr;
    const int kNonBlock = 1;  // SND_PCM_NONBLOCK; streams: 0 playback, 1 capture
    if (open(&pcm, info->name, input ? 1 : 0, kNonBlock) < 0) return false;
    close(pcm);
    return true;
}

// PortAudio counts its own initialisations; every user pairs them.
class CPaScope {
public:
    CPaScope() {
        std::lock_guard<std::mutex> lock(PaLock());
        QuietSoundLibraries();
        m_ok = Pa_Initialize() == paNoError;
    }
    ~CPaScope() {
        std::lock_guard<std::mutex> lock(PaLock());
        if (m_ok) Pa_Terminate();
    }
    bool Ok() const { return m_ok; }

private:
    bool m_ok;
};

bool MachineHasSoundDevice() {
    static std::once_flag once;
    static bool has = false;
    std::call_once(once, [] {
        CPaScope pa;
        std::lock_guard<std::mutex> lock(PaLock());
        has = pa.Ok() && Pa_GetDefaultOutputDevice() != paNoDevice;
    });
    return has;
}

// The PortAudio index of the n-th device that has input (or output) channels; -1 = none.
PaDeviceIndex NthPaDevice(int n, bool input) {
    int count = Pa_GetDeviceCount();
    for (int i = 0, seen = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info) continue;
        int ch = input ? info->maxInputChannels : info->maxOutputChannels;
        if (ch <= 0) continue;
        if (seen++ == n) return i;
    }
    return paNoDevice;
}

void ReportOnce(const char* what) {
    static std::mutex m;
    static std::vector<std::string> said;
    std::lock_guard<std::mutex> lock(m);
    for (const std::string& s : said)
        if (s == what) return;
    said.emplace_back(what);
    AudioLog("%s", what);
}

class CNullSink final : public IAudioSink {
public:
    explicit CNullSink(int rate, bool standIn = false) : m_rate(rate), m_bStandIn(standIn) {}
    int GetRate() const override { return m_rate; }
    bool IsSelfPaced() const override { return false; }
    bool Write(const int16_t*, int) override { return true; }
    bool IsStandIn() const override { return m_bStandIn; }

private:
    int m_rate;
    bool m_bStandIn;
};

class CNullSource final : public IAudioSource {
public:
    explicit CNullSource(int rate, bool standIn = false) : m_rate(rate), m_bStandIn(standIn) {}
    int GetRate() const override { return m_rate; }
    bool IsSelfPaced() const override { return false; }
    bool Read(int16_t* frame, int samples) override {
        std::memset(frame, 0, static_cast<size_t>(samples) * 2);
        return true;
    }
    bool IsStandIn() const override { return m_bStandIn; }

private:
    int m_rate;
    bool m_bStandIn;
};

class CFileSink final : public IAudioSink {
public:
    explicit CFileSink(int rate) : m_rate(rate) {}
    bool Open(const std::string& path) { return m_writer.Open(path, m_rate); }
    int GetRate() const override { return m_rate; }
    bool IsSelfPaced() const override { return false; }
    bool Write(const int16_t* frame, int samples) override {
        m_writer.Write(frame, samples);
        return true;
    }

private:
    int m_rate;
    CWavWriter m_writer;
};

class CFileSource final : public IAudioSource {
public:
    CFileSource(std::vector<int16_t> samples, int rate)
        : m_samples(std::move(samples)), m_rate(rate) {}
    int GetRate() const override { return m_rate; }
    bool IsSelfPaced() const override { return false; }
    bool Read(int16_t* frame, int samples) override {
        for (int i = 0; i < samples; ++i)
            frame[i] = m_pos < m_samples.size() ? m_samples[m_pos++] : 0;
        return true;
    }

private:
    std::vector<int16_t> m_samples;
    size_t m_pos = 0;
    int m_rate;
};

// A blocking PortAudio stream of one channel. Reads and writes wait for the device by
// sleeping until it has the samples (or room), never in PortAudio's own poll loop, which
// spins on some devices (ALSA through a sound server) until a stream has settled.
class CPaStream {
public:
    ~CPaStream() {
        if (m_stream) {
            std::lock_guard<std::mutex> lock(PaLock());
            Pa_AbortStream(m_stream);
            Pa_CloseStream(m_stream);
        }
    }
    // `exactRate`: only `rate` will do (a reopened device must keep its hub's rate).
    bool Open(int device, int rate, bool input, bool exactRate) {
        if (!m_pa.Ok()) return false;
        std::lock_guard<std::mutex> lock(PaLock());
        PaDeviceIndex index = NthPaDevice(device, input);
        if (index == paNoDevice) index = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
        if (index == paNoDevice) return false;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (info == nullptr || (exactRate && !AlsaDeviceAnswers(info, input))) return false;
        PaStreamParameters p{};
        p.device = index;
        p.channelCount = 1;
        p.sampleFormat = paInt16;
        // At least 100 ms each way: a smaller buffer of ALSA's pulse plug-in underflows at
        // every 20 ms write (and PortAudio then restarts it with a gap of silence), and
        // overflows whenever a loaded machine wakes the capture thread a little late.
        p.suggestedLatency = std::max(0.1, input ? info->defaultHighInputLatency
                                                 : info->defaultHighOutputLatency);
        // The wanted rate first, then the device's own (the hub resamples).
        int rates[2] = {rate, exactRate ? rate : static_cast<int>(info->defaultSampleRate)};
        PaError err = paInvalidSampleRate;
        for (int r : rates) {
            if (r < 1000 || r > 192000) continue;
            err = Pa_OpenStream(&m_stream, input ? &p : nullptr, input ? nullptr : &p, r,
                                static_cast<unsigned long>(r / 50), paNoFlag, nullptr, nullptr);
            if (err == paNoError) {
                rate = r;
                break;
            }
        }
        if (err != paNoError) {
            m_stream = nullptr;
            return false;
        }
        if (Pa_StartStream(m_stream) != paNoError) {
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
            return false;
        }
        m_rate = rate;
        m_bInput = input;
        m_llOpenNs = AudioSteadyNowNs();
        // The room of the empty buffer is its size.
        m_lBufferFrames = input ? 0 : std::max(0L, Pa_GetStreamWriteAvailable(m_stream));
        m_strName = info->name ? info->name : "?";
        return true;
    }
    // Reads `samples` in pieces as the device has them, sleeping for the time the rest takes
    // (PortAudio's own wait spins on some devices until a stream has settled), or writes them
    // (PortAudio's blocking write waits well). False when the stream fails or the device
    // gives nothing for the stall limit (the start limit before its first sample).
    //
    // A capture stream of ALSA's pulse plug-in can take two seconds to give its first
    // samples: a sound server's null sink renders in blocks as long as its players ask for
    // (two seconds by default), and a new recorder of its monitor waits for the block in
    // progress. Until the first samples come, every frame's time gives a frame of silence,
    // so that consumers run in real time from the start, and the stream is lost only after
    // the start limit.
    bool Transfer(int16_t* frame, int samples) {
        const int64_t sampleNs = 1000000000 / m_rate;
        if (!m_bInput) {
            const PaError err = Pa_WriteStream(m_stream, frame, static_cast<unsigned long>(samples));
            // An underflow loses samples but leaves the stream running.
            if (err != paNoError && err != paOutputUnderflowed) return Failed(err);
            // The frame plays after everything queued ahead of it: what the buffer holds
            // now, less the frame itself. What the sound server adds behind the buffer is
            // not known, so the stamp errs early and the echo never comes before its far
            // end. The room is asked before the time is read, so that a thread preempted
            // in between measures late (as every measurement may) and never a period early.
            const long room = Pa_GetStreamWriteAvailable(m_stream);
            const int64_t now = AudioSteadyNowNs();
            const long ahead = room < 0 ? 0 : std::max<long>(0, m_lBufferFrames - room - samples);
            m_lastTimeNs = now + int64_t(ahead) * sampleNs;
            return true;
        }
        const tag_AUDIO_DEVICE_TIMING timing = GetAudioDeviceTiming();
        const int64_t stallNs = int64_t(timing.nStallMs) * 1000000;
        const int64_t frameNs = int64_t(samples) * sampleNs;
        int64_t lastMove = AudioSteadyNowNs();
        if (!m_bStarted && m_llSilenceDueNs == 0) m_llSilenceDueNs = lastMove + frameNs;
        long ready = 0;
        for (int done = 0; done < samples;) {
            ready = Pa_GetStreamReadAvailable(m_stream);
            if (ready < 0) return Failed(static_cast<PaError>(ready));
            const int64_t now = AudioSteadyNowNs();
            if (ready == 0) {
                if (Pa_IsStreamActive(m_stream) != 1) return Failed(paStreamIsStopped);
                int64_t untilNs = now + int64_t(samples - done) * sampleNs;
                if (m_bStarted) {
                    if (now - lastMove > stallNs) return Failed(paTimedOut);
                } else {
                    if (now - m_llOpenNs > int64_t(timing.nStartMs) * 1000000)
                        return Failed(paTimedOut);
                    if (now >= m_llSilenceDueNs) {
                        std::memset(frame, 0, static_cast<size_t>(samples) * 2);
                        m_llSilenceDueNs += frameNs;
                        // Not a time of the device: the hub's clock is set by the first
                        // frame that is, so that the echo canceller pairs it exactly.
                        m_lastTimeNs = -1;
                        return true;
                    }
                    untilNs = std::min(untilNs, m_llSilenceDueNs);
                }
                // The time the missing samples take, within 1..10 ms.
                AudioSleepUntilNs(std::clamp(untilNs, now + 1000000, now + 10000000));
                continue;
            }
            m_bStarted = true;
            const long n = std::min<long>(ready, samples - done);
            const PaError err = Pa_ReadStream(m_stream, frame + done, static_cast<unsigned long>(n));
            // An overflow loses samples but leaves the stream running.
            if (err != paNoError && err != paInputOverflowed) return Failed(err);
            done += static_cast<int>(n);
            ready -= n;
            lastMove = now;
        }
        // The frame's first sample came in before everything still waiting and itself.
        const int64_t now = AudioSteadyNowNs();
        m_lastTimeNs = now - (int64_t(ready > 0 ? ready : 0) + samples) * sampleNs;
        return true;
    }
    int Rate() const { return m_rate; }
    int64_t LastTimeNs() const { return m_lastTimeNs; }
    const std::string& Name() const { return m_strName; }
    const char* LastErrorText() const { return Pa_GetErrorText(m_lastError); }

private:
    bool Failed(PaError err) {
        m_lastError = err;
        return false;
    }

    CPaScope m_pa;
    PaStream* m_stream = nullptr;
    int m_rate = 0;
    bool m_bInput = false;
    int64_t m_lastTimeNs = -1;
    int64_t m_llOpenNs = 0;
    long m_lBufferFrames = 0;  // output: the buffer's size in frames
    // Input: whether the device has given a sample yet; until then, when the next frame of
    // silence is due.
    bool m_bStarted = false;
    int64_t m_llSilenceDueNs = 0;
    PaError m_lastError = paNoError;
    std::string m_strName;
};

class CPaSink final : public IAudioSink {
public:
    bool Open(int device, int rate, bool exactRate) {
        return m_stream.Open(device, rate, false, exactRate);
    }
    int GetRate() const override { return m_stream.Rate(); }
    bool IsSelfPaced() const override { return true; }
    bool Write(const int16_t* frame, int samples) override {
        if (m_stream.Transfer(const_cast<int16_t*>(frame), samples)) return true;
        AudioLog("output device %s lost (%s); opening it again", m_stream.Name().c_str(),
                 m_stream.LastErrorText());
        return false;
    }
    int64_t LastPlayTimeNs() const override { return m_stream.LastTimeNs(); }
    const std::string& Name() const { return m_stream.Name(); }

private:
    CPaStream m_stream;
};

class CPaSource final : public IAudioSource {
public:
    bool Open(int device, int rate, bool exactRate) {
        return m_stream.Open(device, rate, true, exactRate);
    }
    int GetRate() const override { return m_stream.Rate(); }
    bool IsSelfPaced() const override { return true; }
    bool Read(int16_t* frame, int samples) override {
        if (m_stream.Transfer(frame, samples)) return true;
        std::memset(frame, 0, static_cast<size_t>(samples) * 2);
        AudioLog("input device %s lost (%s); opening it again", m_stream.Name().c_str(),
                 m_stream.LastErrorText());
        return false;
    }
    int64_t LastCaptureTimeNs() const override { return m_stream.LastTimeNs(); }
    const std::string& Name() const { return m_stream.Name(); }

private:
    CPaStream m_stream;
};

template <class T>
std::unique_ptr<T> OpenPa(int device, int rate, bool exactRate, const char* what) {
    auto stream = std::make_unique<T>();
    if (!stream->Open(device, rate, exactRate)) return nullptr;
    AudioLog("%s %s at %d Hz", what, stream->Name().c_str(), stream->GetRate());
    return stream;
}

}  // namespace

tag_AUDIO_BACKEND_CONFIG ReadAudioBackendConfig() {
    tag_AUDIO_BACKEND_CONFIG cfg{EAudioBackend::Null, {}, {}};
    const char* kind = std::getenv("NUVRO_AUDIO_BACKEND");
    if (kind && std::strcmp(kind, "null") == 0) {
        cfg.kind = EAudioBackend::Null;
    } else if (kind && std::strcmp(kind, "file") == 0) {
        cfg.kind = EAudioBackend::File;
        if (const char* mic = std::getenv("NUVRO_AUDIO_MIC_FILE")) cfg.micFile = mic;
        if (const char* out = std::getenv("NUVRO_AUDIO_OUT_FILE")) cfg.outFile = out;
    } else if (kind && std::strcmp(kind, "portaudio") == 0) {
        cfg.kind = EAudioBackend::PortAudio;
    } else {
        if (kind && *kind && std::strcmp(kind, "auto") != 0)
            ReportOnce("unknown NUVRO_AUDIO_BACKEND, choosing the back end by itself");
        cfg.kind = MachineHasSoundDevice() ? EAudioBackend::PortAudio : EAudioBackend::Null;
    }
    return cfg;
}

std::unique_ptr<IAudioSink> OpenAudioSink(int device, int rate) {
    tag_AUDIO_BACKEND_CONFIG cfg = ReadAudioBackendConfig();
    if (cfg.kind == EAudioBackend::File && !cfg.outFile.empty()) {
        auto sink = std::make_unique<CFileSink>(rate);
        if (sink->Open(cfg.outFile)) return sink;
        ReportOnce("cannot create the output file; playing into nothing");
    } else if (cfg.kind == EAudioBackend::PortAudio) {
        if (auto sink = OpenPa<CPaSink>(device, rate, false, "playing on")) return sink;
        ReportOnce("cannot open the output device; playing into nothing");
        return std::make_unique<CNullSink>(rate, true);
    }
    return std::make_unique<CNullSink>(rate);
}

std::unique_ptr<IAudioSource> OpenAudioSource(int device, int rate) {
    tag_AUDIO_BACKEND_CONFIG cfg = ReadAudioBackendConfig();
    if (cfg.kind == EAudioBackend::File && !cfg.micFile.empty()) {
        std::vector<int16_t> samples;
        int fileRate = 0;
        std::string error;
        if (ReadWavFile(cfg.micFile, samples, &fileRate, &error))
            return std::make_unique<CFileSource>(std::move(samples), fileRate);
        ReportOnce(("microphone file refused (" + error + "); recording silence").c_str());
    } else if (cfg.kind == EAudioBackend::PortAudio) {
        if (auto source = OpenPa<CPaSource>(device, rate, false, "recording from")) return source;
        ReportOnce("cannot open the input device; recording silence");
        return std::make_unique<CNullSource>(rate, true);
    }
    return std::make_unique<CNullSource>(rate);
}

std::unique_ptr<IAudioSink> ReopenAudioSink(int device, int rate) {
    return OpenPa<CPaSink>(device, rate, true, "playing again on");
}

std::unique_ptr<IAudioSource> ReopenAudioSource(int device, int rate) {
    return OpenPa<CPaSource>(device, rate, true, "recording again from");
}

void AudioLog(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::fprintf(stderr, "Mevik audio: %s\n", line);
}

std::vector<std::string> ListAudioDevices(bool input) {
    std::vector<std::string> names;
    tag_AUDIO_BACKEND_CONFIG cfg = ReadAudioBackendConfig();
    if (cfg.kind == EAudioBackend::File) {
        const std::string& path = input ? cfg.micFile : cfg.outFile;
        if (!path.empty()) names.push_back("WAV file " + path);
    } else if (cfg.kind == EAudioBackend::PortAudio) {
        CPaScope pa;
        if (!pa.Ok()) return names;
        std::lock_guard<std::mutex> lock(PaLock());
        int count = Pa_GetDeviceCount();
        for (int i = 0; i < count; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (!info) continue;
            int ch = input ? info->maxInputChannels : info->maxOutputChannels;
            if (ch > 0) names.emplace_back(info->name ? info->name : "");
        }
    }
    return names;
}

namespace {
std::atomic<int> g_stallMs{tag_AUDIO_DEVICE_TIMING{}.nStallMs};
std::atomic<int> g_startMs{tag_AUDIO_DEVICE_TIMING{}.nStartMs};
std::atomic<int> g_retryMs{tag_AUDIO_DEVICE_TIMING{}.nRetryMs};
std::atomic<int> g_fastRetries{tag_AUDIO_DEVICE_TIMING{}.nFastRetries};
std::atomic<int> g_slowRetryMs{tag_AUDIO_DEVICE_TIMING{}.nSlowRetryMs};
}  // namespace

void SetAudioDeviceTiming(const tag_AUDIO_DEVICE_TIMING& t) {
    g_stallMs = t.nStallMs;
    g_startMs = t.nStartMs;
    g_retryMs = t.nRetryMs;
    g_fastRetries = t.nFastRetries;
    g_slowRetryMs = t.nSlowRetryMs;
}

tag_AUDIO_DEVICE_TIMING GetAudioDeviceTiming() {
    tag_AUDIO_DEVICE_TIMING t;
    t.nStallMs = g_stallMs;
    t.nStartMs = g_startMs;
    t.nRetryMs = g_retryMs;
    t.nFastRetries = g_fastRetries;
    t.nSlowRetryMs = g_slowRetryMs;
    return t;
}

int AudioHubKey(int device) {
    return ReadAudioBackendConfig().kind == EAudioBackend::PortAudio ? device : 0;
}

int64_t AudioSteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void AudioSleepUntilNs(int64_t t) {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
}
