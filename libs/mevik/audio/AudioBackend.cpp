#include "libs/mevik/audio/AudioBackend.h"

#include <portaudio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "libs/mevik/audio/WavFile.h"

namespace {

// PortAudio counts its own initialisations; every user pairs them.
class CPaScope {
public:
    CPaScope() : m_ok(Pa_Initialize() == paNoError) {}
    ~CPaScope() {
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
    std::fprintf(stderr, "Mevik audio: %s\n", what);
}

class CNullSink final : public IAudioSink {
public:
    explicit CNullSink(int rate) : m_rate(rate) {}
    int GetRate() const override { return m_rate; }
    bool IsSelfPaced() const override { return false; }
    void Write(const int16_t*, int) override {}

private:
    int m_rate;
};

class CNullSource final : public IAudioSource {
public:
    explicit CNullSource(int rate) : m_rate(rate) {}
    int GetRate() const override { return m_rate; }
    bool IsSelfPaced() const override { return false; }
    void Read(int16_t* frame, int samples) override {
        std::memset(frame, 0, static_cast<size_t>(samples) * 2);
    }

private:
    int m_rate;
};

class CFileSink final : public IAudioSink {
public:
    explicit CFileSink(int rate) : m_rate(rate) {}
    bool Open(const std::string& path) { return m_writer.Open(path, m_rate); }
    int GetRate() const override { return m_rate; }
    bool IsSelfPaced() const override { return false; }
    void Write(const int16_t* frame, int samples) override { m_writer.Write(frame, samples); }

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
    void Read(int16_t* frame, int samples) override {
        for (int i = 0; i < samples; ++i)
            frame[i] = m_pos < m_samples.size() ? m_samples[m_pos++] : 0;
    }

private:
    std::vector<int16_t> m_samples;
    size_t m_pos = 0;
    int m_rate;
};

class CPaStream {
public:
    ~CPaStream() {
        if (m_stream) {
            Pa_StopStream(m_stream);
            Pa_CloseStream(m_stream);
        }
    }
    bool Open(int device, int rate, bool input) {
        if (!m_pa.Ok()) return false;
        PaDeviceIndex index = NthPaDevice(device, input);
        if (index == paNoDevice) index = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
        if (index == paNoDevice) return false;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        PaStreamParameters p{};
        p.device = index;
        p.channelCount = 1;
        p.sampleFormat = paInt16;
        p.suggestedLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
        // The wanted rate first, then the device's own (the hub resamples).
        int rates[2] = {rate, static_cast<int>(info->defaultSampleRate)};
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
        if (Pa_StartStream(m_stream) != paNoError) return false;
        m_rate = rate;
        return true;
    }
    PaStream* Get() const { return m_stream; }
    int Rate() const { return m_rate; }

private:
    CPaScope m_pa;
    PaStream* m_stream = nullptr;
    int m_rate = 0;
};

class CPaSink final : public IAudioSink {
public:
    bool Open(int device, int rate) { return m_stream.Open(device, rate, false); }
    int GetRate() const override { return m_stream.Rate(); }
    bool IsSelfPaced() const override { return true; }
    void Write(const int16_t* frame, int samples) override {
        Pa_WriteStream(m_stream.Get(), frame, static_cast<unsigned long>(samples));
    }

private:
    CPaStream m_stream;
};

class CPaSource final : public IAudioSource {
public:
    bool Open(int device, int rate) { return m_stream.Open(device, rate, true); }
    int GetRate() const override { return m_stream.Rate(); }
    bool IsSelfPaced() const override { return true; }
    void Read(int16_t* frame, int samples) override {
        if (Pa_ReadStream(m_stream.Get(), frame, static_cast<unsigned long>(samples)) !=
            paNoError && Pa_IsStreamActive(m_stream.Get()) != 1)
            std::memset(frame, 0, static_cast<size_t>(samples) * 2);
    }

private:
    CPaStream m_stream;
};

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
        auto sink = std::make_unique<CPaSink>();
        if (sink->Open(device, rate)) return sink;
        ReportOnce("cannot open the output device; playing into nothing");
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
        auto source = std::make_unique<CPaSource>();
        if (source->Open(device, rate)) return source;
        ReportOnce("cannot open the input device; recording silence");
    }
    return std::make_unique<CNullSource>(rate);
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
