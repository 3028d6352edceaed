#pragma once
// Opens the channel manager's audio engine on a thread of its own. Opening the engine starts
// the sound library and scans its devices, which takes tens of milliseconds; nothing on the
// way to the login form needs the engine, so the manager's Init starts the open and returns,
// and the first user of the engine waits for it to finish.
//
// Threads: Start and Stop on the owner's thread (the UI thread); Wait from any thread.

#include <atomic>

#include "framework/runtime/ZRThread.h"
#include "platform/PlatformEvent.h"

class IAudioEngine;

class AudioEngineOpener : private ZRThread {
public:
    AudioEngineOpener() = default;
    // The owner calls Stop first.
    ~AudioEngineOpener() override = default;

    // Owner thread. Opens engine (borrowed; outlives the open) with the manager's arguments
    // (21, 1, 1, 1, 0) on the opener's thread. False when the thread cannot start: the
    // engine is then opened here, before Start returns, and Wait answers its result.
    bool Start(IAudioEngine* engine);
    // Any thread. Waits until the open has finished; whether it succeeded. False without a
    // Start.
    bool Wait();
    // Owner thread. Waits for the open and joins the thread; Wait answers as before.
    void Stop();

private:
    void Run() override;
    void Open();

    IAudioEngine* m_pEngine = nullptr;
    std::atomic<bool> m_bStarted{false};
    std::atomic<bool> m_bDone{false};
    std::atomic<bool> m_bOpened{false};
    PlatformEvent m_Done{true, false};
};
