#pragma once
// The real audio engine with every mixer write recorded on its way in: what
// RecordingAVManager hands its channels.
//
// Threads: the engine's own, as IAudioEngine says; the recorded lists as noted below.

#include <atomic>
#include <cstdint>
#include <chrono>
#include <mutex>
#include <vector>

#include "libs/mevik/audio/IAudioEngine.h"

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
