/*
 * Runs the engine's open on a worker thread, or in Start itself if no thread can be had, and keeps
 * the result for Wait.
 */
#include "media/channels/AudioEngineOpener.h"

#include "libs/mevik/audio/IAudioEngine.h"
#include "libs/mevik/audio/AudioCodec.h"

bool AudioEngineOpener::Start(IAudioEngine* engine) {
    m_pEngine = engine;
    m_bDone.store(false);
    m_bOpened.store(false);
    m_Done.Reset();
    m_bStarted.store(true);
    if (ZRThread::Start()) {
        return true;
    }
    Open();
    return false;
}

void AudioEngineOpener::Run() { Open(); }

void AudioEngineOpener::Open() {
    // The result is stored before m_bDone, so a Wait that sees the flag and skips the event reads
    // the final value.
    m_bOpened.store(m_pEngine != nullptr && m_pEngine->Open(AUDIO_CODEC_SPEEX_WB, 1, 1, 1, 0));
    m_bDone.store(true);
    m_Done.Set();
}

bool AudioEngineOpener::Wait() {
    if (!m_bStarted.load()) {
        return false;
    }
    if (!m_bDone.load()) {
        m_Done.Wait(INFINITE_WAIT);
    }
    return m_bOpened.load();
}

void AudioEngineOpener::Stop() {
    Wait();
    ZRThread::Stop();
}
