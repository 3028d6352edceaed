#pragma once
// The file back end for one test: its own data root, microphone file and output file.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioTestSignals.h"
#include "libs/mevik/audio/AudioCodec.h"
#include "libs/mevik/audio/AudioServices.h"
#include "libs/mevik/audio/IAudioEngine.h"
#include "libs/mevik/audio/IAudioCaptureEvent.h"
#include "libs/mevik/core/MevikIni.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"

// The four switches of the engine's microphone processing at once.
inline void SetAudioSwitches(bool aec, bool ns, bool vad, bool agc) {
    Mevik_SetAudioAEC(aec);
    Mevik_SetAudioNS(ns);
    Mevik_SetAudioVAD(vad);
    Mevik_SetAudioAGC(agc);
}

// An engine at 16 kHz (codec 21), opened the way the channel manager does; null on failure.
inline IAudioEngine* OpenTestEngine() {
    IAudioEngine* engine = nullptr;
    if (!CreateIAudioEngine(&engine)) return nullptr;
    if (!engine->Open(AUDIO_CODEC_SPEEX_WB, 1, 1, 1, 0)) {
        engine->Release();
        return nullptr;
    }
    return engine;
}

class FileBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataRootOverride(m_dir.Path());
        setenv("NUVRO_AUDIO_BACKEND", "file", 1);
        setenv("NUVRO_AUDIO_MIC_FILE", MicPath().c_str(), 1);
        setenv("NUVRO_AUDIO_OUT_FILE", OutPath().c_str(), 1);
        SetSwitches(true, true, true, true);
    }
    void TearDown() override {
        unsetenv("NUVRO_AUDIO_BACKEND");
        unsetenv("NUVRO_AUDIO_MIC_FILE");
        unsetenv("NUVRO_AUDIO_OUT_FILE");
        SetDataRootOverride("");
        SetSwitches(true, true, true, true);
    }
    static void SetSwitches(bool aec, bool ns, bool vad, bool agc) {
        SetAudioSwitches(aec, ns, vad, agc);
    }
    void SetOutputVolume(int volume) {
        ASSERT_TRUE(WriteIniInt("WaveOut", "WaveOutVolumn", volume, "data\\nuvro.ini"));
    }
    std::string MicPath() const { return m_dir.File("mic.wav"); }
    std::string OutPath() const { return m_dir.File("out.wav"); }

    TestTempDir m_dir;
};

// Calls produce(i) for the i-th 20 ms of audio, staying aheadMs ahead of real time, so a
// writer neither starves the mixer nor overruns its 500 ms FIFO.
inline void PacedProduce(int chunks, int aheadMs, const std::function<void(int)>& produce) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < chunks; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(i * 20 - aheadMs));
        produce(i);
    }
}

// Records what a capture delivers.
class CaptureRecorder final : public IAudioCaptureEvent {
public:
    void OnAudioCaptured(int, const void* pcm, int length, int level) override {
        std::lock_guard<std::mutex> lock(m_lock);
        const int16_t* s = static_cast<const int16_t*>(pcm);
        m_frames.emplace_back(s, s + length / 2);
        m_levels.push_back(level);
        if (m_bClosed.load()) ++m_afterClose;
    }
    void OnAudioEncoded(const void* data, int length, int codec, int level) override {
        std::lock_guard<std::mutex> lock(m_lock);
        const uint8_t* b = static_cast<const uint8_t*>(data);
        m_encoded.emplace_back(b, b + length);
        m_codecs.push_back(codec);
        m_levels.push_back(level);
        if (m_bClosed.load()) ++m_afterClose;
    }
    // Marks the moment after which no callback may arrive.
    void Close() { m_bClosed.store(true); }
    void Reopen() { m_bClosed.store(false); }
    int AfterClose() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_afterClose;
    }
    std::vector<std::vector<int16_t>> Frames() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_frames;
    }
    std::vector<std::vector<uint8_t>> Encoded() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_encoded;
    }
    std::vector<int> Codecs() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_codecs;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_frames.size() + m_encoded.size();
    }
    // Waits up to `ms` for at least n deliveries.
    bool WaitFor(size_t n, int ms) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (Count() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Count() >= n;
    }

private:
    std::mutex m_lock;
    std::vector<std::vector<int16_t>> m_frames;
    std::vector<std::vector<uint8_t>> m_encoded;
    std::vector<int> m_codecs;
    std::vector<int> m_levels;
    std::atomic<bool> m_bClosed{false};
    int m_afterClose = 0;
};
