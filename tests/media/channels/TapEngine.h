#pragma once
// The real audio engine with every mixer write recorded on its way in.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <chrono>
#include <mutex>
#include <vector>

#include "libs/mevik/audio/IAudioCodec.h"
#include "libs/mevik/audio/IAudioEngine.h"
#include "media/channels/api/CAVManager.h"

struct MixerWrite {
    int input, bytes, rate;
};

// The real engine, with every mixer write recorded on its way in.
class TapEngine : public IAudioEngine {
public:
    TapEngine() {
        if (CreateIAudioEngine(&m_real)) m_real->Open(21, 1, 1, 0, 0);
    }
    ~TapEngine() {
        if (m_real) m_real->Release();
    }
    bool Open(int c, int ch, int p, int cap, int r) override { return m_real->Open(c, ch, p, cap, r); }
    int GetCodec() override { return m_real->GetCodec(); }
    bool StartCapture(int d, IAudioCaptureEvent* e) override { return m_real->StartCapture(d, e); }
    void StopCapture() override { m_real->StopCapture(); }
    int AddMixerInput() override { return m_real->AddMixerInput(); }
    void RemoveMixerInput(int id) override {
        removed.push_back(id);
        m_real->RemoveMixerInput(id);
    }
    bool WriteMixerInput(int id, const void* pcm, int bytes, int rate) override {
        writes.push_back({id, bytes, rate});
        writeCount.fetch_add(1);
        return m_real->WriteMixerInput(id, pcm, bytes, rate);
    }
    void Release() override {}

    // The writes in order (read by the writing thread's test only) and their count (any
    // thread).
    std::vector<MixerWrite> writes;
    std::atomic<int> writeCount{0};
    std::vector<int> removed;

private:
    IAudioEngine* m_real = nullptr;
};

// The same, with the time of every mixer write (any thread).
class TimedTapEngine : public TapEngine {
public:
    using Clock = std::chrono::steady_clock;
    bool WriteMixerInput(int id, const void* pcm, int bytes, int rate) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_times.push_back(Clock::now());
        }
        return TapEngine::WriteMixerInput(id, pcm, bytes, rate);
    }
    std::vector<Clock::time_point> Times() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times;
    }

private:
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_times;
};

// A manager whose engine is a timed tap.
class TimedTapManager : public CAVManager {
public:
    IAudioEngine* GetAudioEngine() override { return &engine; }
    TimedTapEngine engine;
};

// One encoded frame of codec 21 (20 ms of a 440 Hz tone); empty without the codec.
inline std::vector<uint8_t> OneSpeexWideFrame() {
    IAudioEncoder* enc = nullptr;
    if (!CreateIAudioEncoder(21, &enc) || !enc || !enc->Open(0)) return {};
    std::vector<int16_t> pcm(16000);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / 16000));
    }
    std::vector<uint8_t> out(64 * 1024);
    int got = int(out.size());
    enc->Encode(pcm.data(), int(pcm.size() * 2), out.data(), &got);
    const int frame = enc->GetEncodedFrameBytes();
    enc->Release();
    if (got < frame || frame <= 0) return {};
    out.resize(size_t(frame));
    return out;
}
