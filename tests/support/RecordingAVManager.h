#pragma once
// The channel manager double of the tests. It answers as a manager with no channel
// implementation would, except that:
// - CreateChannel records the call (AVManagerLog) and makes a RecordingChannel, or hands back
//   the live one of the same type, owner and number as the real manager does;
// - FindChannel, DestroyChannel and ReleaseChannel work on those channels;
// - the requests a channel makes of the local channels (key frame, PTZ) are recorded;
// - GetAudioEngine hands out the engine the test set (a TapEngine, so that a test of real
//   channels sees every mixer write), null by default.
// RecordingAVManagerScope installs it as the factory of CreateAVManager.
//
// Threads: the test thread, except RequestLocalKeyFrame, LocalPTZControl, KeyFrames, Ptz and
// GetAudioEngine, which any thread may call. It needs only the channel interface headers.

#include <mutex>
#include <vector>

#include "support/AVManagerLog.h"
#include "support/RecordingChannel.h"

class RecordingAVManager : public CAVManager {
public:
    // Records into a log of its own.
    RecordingAVManager();
    // Records into log, which outlives the manager.
    explicit RecordingAVManager(AVManagerLog* log);
    // Records into a log of its own and hands out engine (see SetAudioEngine).
    explicit RecordingAVManager(IAudioEngine* engine);
    // Closes every live channel.
    ~RecordingAVManager() override;
    RecordingAVManager(const RecordingAVManager&) = delete;
    RecordingAVManager& operator=(const RecordingAVManager&) = delete;

    bool Init(IAVManagerOwner* owner) override;
    void Uninit() override;
    IAVChannelBase* CreateChannel(DWORD type, DWORD mode, DWORD ownerId, DWORD channelNumber,
                                  HWND notifyWindow, HWND videoWindow, const void* info,
                                  int infoSize, IAVChannelBaseEvent* event) override;
    // An owner of 0 matches any owner.
    IAVChannelBase* FindChannel(DWORD type, DWORD ownerId, DWORD channelNumber) override;
    bool DestroyChannel(DWORD type, DWORD ownerId, DWORD channelNumber) override;
    bool ReleaseChannel(IAVChannelBase* channel) override;
    void RequestLocalKeyFrame(DWORD channelNumber) override;
    void LocalPTZControl(DWORD channelNumber, DWORD command, DWORD param) override;
    double GetSendBitrate() override { return m_log->script.sendRate; }
    double GetReceiveBitrate() override { return m_log->script.receiveRate; }
    IAudioEngine* GetAudioEngine() override { return m_pAudioEngine; }

    AVManagerLog& Log() { return *m_log; }
    AVManagerScript& Script() { return m_log->script; }
    // The engine GetAudioEngine hands out from now on; the caller keeps it alive while the
    // manager has channels.
    void SetAudioEngine(IAudioEngine* engine) { m_pAudioEngine = engine; }
    // The live channels in creation order, and the newest of them (null: none).
    const std::vector<RecordingChannel*>& Channels() const { return m_channels; }
    RecordingChannel* Last() const { return m_channels.empty() ? nullptr : m_channels.back(); }
    // Channel numbers of the key-frame requests, and {channel, command, param} of the PTZ
    // requests, in order.
    std::vector<DWORD> KeyFrames();
    std::vector<std::vector<DWORD>> Ptz();

    // Called by a closing channel of this manager.
    void Forget(RecordingChannel* channel);

private:
    void CloseAll();

    AVManagerLog m_ownLog;
    AVManagerLog* m_log;
    std::vector<RecordingChannel*> m_channels;  // owned: each ends through its Close
    IAudioEngine* m_pAudioEngine = nullptr;
    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::vector<DWORD> m_keyFrames;
    std::vector<std::vector<DWORD>> m_ptz;
};

// Installs RecordingAVManager as the factory of CreateAVManager for one scope; every manager
// made records into the scope's log.
class RecordingAVManagerScope {
public:
    explicit RecordingAVManagerScope(AVManagerScript script = {});
    ~RecordingAVManagerScope();
    RecordingAVManagerScope(const RecordingAVManagerScope&) = delete;
    RecordingAVManagerScope& operator=(const RecordingAVManagerScope&) = delete;

    AVManagerLog log;

private:
    static CAVManager* Make();

    static inline AVManagerLog* s_log = nullptr;
    AVManagerFactory m_previous;
};
