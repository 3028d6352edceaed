#pragma once
// A recording channel manager for the tests of the session layers: installed as the factory
// of CreateAVManager for the life of a FakeAVManagerScope, it answers as the script says and
// writes every call into a log that outlives the manager and its channels.
//
// Threads: the test thread only.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "libs/mevik/audio/AudioCodec.h"
#include "libs/mevik/video/VideoCodec.h"
#include "media/channels/api/CAVManager.h"

struct FakeAVScript {
    bool allocFails = false;   // the factory makes no manager
    bool initResult = true;    // what Init answers
    bool createFails = false;  // CreateChannel answers null
    double sendRate = 0.0;
    double receiveRate = 0.0;
};

struct FakeAVKey {
    DWORD type = 0;
    DWORD owner = 0;
    DWORD number = 0;
    // Compares member by member, which lets a test check a whole list of keys, such as closed,
    // with one comparison.
    bool operator==(const FakeAVKey&) const = default;
};

struct FakeCreateCall {
    FakeAVKey key;
    DWORD mode = 0;
    HWND notifyWindow = 0;
    HWND videoWindow = 0;
    // A copy, since the caller's record may be gone when the test looks; empty if the pointer was
    // null or the size not positive.
    std::vector<uint8_t> info;
    // The size exactly as passed: a null info with size 32 gives 32 here and no bytes above.
    int infoSize = 0;
    // Only noted, not owned; the fake channel is not given it and so raises no events.
    IAVChannelBaseEvent* event = nullptr;
};

struct FakeUpdateCall {
    FakeAVKey key;
    std::vector<uint8_t> info;
};

struct FakeMuteCall {
    FakeAVKey key;
    bool on = false;
    // A value of 2 means two calls were already in creates, refused and repeated ones included.
    size_t afterCreates = 0;  // CreateChannel calls made before this one
    bool operator==(const FakeMuteCall&) const = default;
};

struct FakeAVLog {
    FakeAVScript script;
    // A creation refused by allocFails counts neither here nor in managersDeleted.
    int managersMade = 0;
    int managersDeleted = 0;
    int inits = 0;
    int uninits = 0;
    IAVManagerOwner* owner = nullptr;
    std::vector<FakeCreateCall> creates;
    std::vector<FakeAVKey> closed;  // channels closed, in order
    std::vector<FakeUpdateCall> updates;
    std::vector<FakeMuteCall> mutes;  // SetAudioMute calls, in order
};

// A channel that records UpdateInfo, SetAudioMute and its Close (GetAudioMute answers the
// last mute set); everything else answers neutrally.
class FakeAVChannel : public IAVChannelBase {
public:
    FakeAVChannel(FakeAVLog* log, FakeAVKey key) : m_log(log), m_key(key) {}

    bool Init(DWORD, DWORD, DWORD, IVideoMCUManager*, HWND, const void*, int,
              IAVChannelBaseEvent*) override {
        return true;
    }
    // Frees the object, so the pointer is dead afterwards. The channel does not take itself off
    // the manager's list; whoever closes it must have removed it there first, as DestroyChannel
    // and CloseAll do.
    void Close() override {
        m_log->closed.push_back(m_key);
        delete this;
    }
    void SetVideoWindow(HWND) override {}
    void SetNotifyWindow(HWND) override {}
    void SetEvent(IAVChannelBaseEvent*) override {}
    void UpdateInfo(const void* info, int size) override {
        const uint8_t* p = static_cast<const uint8_t*>(info);
        // Clamping a negative size to 0 keeps the range's end from falling before its start; such
        // a call is logged as an empty update.
        m_log->updates.push_back({m_key, std::vector<uint8_t>(p, p + (size > 0 ? size : 0))});
    }
    void SetAudioVolume(int) override {}
    void RestartVideoCapture() override {}
    void RestartAudioCapture() override {}
    void PTZControl(DWORD, DWORD) override {}
    void SetPTZSpeed(BYTE) override {}
    void FitVideoToWindow() override {}
    DWORD GetChannelType() override { return m_key.type; }
    DWORD GetOwnerID() override { return m_key.owner; }
    DWORD GetChannelNumber() override { return m_key.number; }
    bool GetReceiveVideoData() override { return true; }
    void SetReceiveVideoData(bool) override {}
    bool GetAudioMute() override { return m_bMuted; }
    void SetAudioMute(bool on) override {
        m_bMuted = on;
        m_log->mutes.push_back({m_key, on, m_log->creates.size()});
    }
    bool GetMeetingMute() override { return false; }
    void SetMeetingMute(bool) override {}
    double GetAudioBitrate() override { return 0.0; }
    double GetVideoBitrate() override { return 0.0; }
    DWORD GetVideoCodec() override { return VIDEO_CODEC_H264; }
    DWORD GetAudioCodec() override { return AUDIO_CODEC_NONE; }
    int GetVideoWidth() override { return 0; }
    int GetVideoHeight() override { return 0; }
    int GetFrameRate() override { return 0; }
    void OnTimer(int) override {}
    void ShowVideoAdjustDialog() override {}
    void ShowVideoInputDialog() override {}
    void ToggleVideoFlip() override {}
    int GetReceiveDelay() override { return 0; }
    void SetReceiveDelay(int) override {}
    void SendCommand(int, const void*, int) override {}
    void StartVideoRecord(IAVMediaStream*) override {}
    void StopVideoRecord() override {}
    void StartAudioRecord(IAVMediaStream*) override {}
    void StopAudioRecord() override {}
    bool IsVideoLost() override { return false; }
    bool SetSplitWindows(int, const HWND*, int) override { return false; }
    void ClearSplitWindows() override {}
    bool SaveSnapshot(const char*) override { return false; }
    void RequestKeyFrame() override {}
    bool OpenAudioMixer() override { return false; }
    void CloseAudioMixer() override {}

private:
    FakeAVLog* m_log;
    FakeAVKey m_key;
    bool m_bMuted = false;
};

class FakeAVManager : public CAVManager {
public:
    explicit FakeAVManager(FakeAVLog* log) : m_log(log) { ++m_log->managersMade; }
    // Covers a manager deleted without Uninit. After an Uninit the list is already empty, so no
    // channel is logged as closed twice.
    ~FakeAVManager() override {
        CloseAll();
        ++m_log->managersDeleted;
    }

    // The base class is initialised too, but its result is dropped: the script alone decides the
    // answer, and a scripted failure still leaves the count and the owner in the log.
    bool Init(IAVManagerOwner* owner) override {
        ++m_log->inits;
        m_log->owner = owner;
        CAVManager::Init(owner);
        return m_log->script.initResult;
    }
    // Channels are closed before the base class shuts down, so they end while it is still
    // initialised.
    void Uninit() override {
        ++m_log->uninits;
        CloseAll();
        CAVManager::Uninit();
    }
    IAVChannelBase* CreateChannel(DWORD type, DWORD mode, DWORD ownerId, DWORD channelNumber,
                                  HWND notifyWindow, HWND videoWindow, const void* info,
                                  int infoSize, IAVChannelBaseEvent* event) override {
        FakeCreateCall call;
        call.key = {type, ownerId, channelNumber};
        call.mode = mode;
        call.notifyWindow = notifyWindow;
        call.videoWindow = videoWindow;
        if (info && infoSize > 0) {
            const uint8_t* p = static_cast<const uint8_t*>(info);
            call.info.assign(p, p + infoSize);
        }
        call.infoSize = infoSize;
        call.event = event;
        // Logged before any decision, so refused and repeated calls appear as well and creates can
        // be longer than the list of live channels.
        m_log->creates.push_back(call);
        if (m_log->script.createFails) {
            return nullptr;
        }
        // A repeated key yields the channel already there instead of a second one, and the new
        // mode, windows and info reach only the log.
        if (IAVChannelBase* existing = FindChannel(type, ownerId, channelNumber)) {
            return existing;
        }
        m_channels.push_back(new FakeAVChannel(m_log, call.key));
        return m_channels.back();
    }
    // Owner 0 matches any owner, and the earliest created match wins: with channels {1, 7, 0} and
    // {1, 8, 0}, a search for type 1, owner 0, number 0 returns the one of owner 7.
    IAVChannelBase* FindChannel(DWORD type, DWORD ownerId, DWORD channelNumber) override {
        for (IAVChannelBase* c : m_channels) {
            if (c->GetChannelType() == type && c->GetChannelNumber() == channelNumber &&
                (ownerId == 0 || c->GetOwnerID() == ownerId)) {
                return c;
            }
        }
        return nullptr;
    }
    // Unlike FindChannel, owner 0 is no wildcard here: all three parts of the key must be equal.
    bool DestroyChannel(DWORD type, DWORD ownerId, DWORD channelNumber) override {
        auto it = std::find_if(m_channels.begin(), m_channels.end(), [&](IAVChannelBase* c) {
            return c->GetChannelType() == type && c->GetOwnerID() == ownerId &&
                   c->GetChannelNumber() == channelNumber;
        });
        if (it == m_channels.end()) {
            return false;
        }
        // The pointer is saved because erase invalidates the iterator, and the entry goes first
        // because Close deletes the channel.
        IAVChannelBase* channel = *it;
        m_channels.erase(it);
        channel->Close();
        return true;
    }
    double GetSendBitrate() override { return m_log->script.sendRate; }
    double GetReceiveBitrate() override { return m_log->script.receiveRate; }

    size_t GetChannelCount() const { return m_channels.size(); }

private:
    void CloseAll() {
        std::vector<IAVChannelBase*> channels;
        // Emptying the member before the first Close means the list never holds a freed channel,
        // and a second CloseAll finds nothing to do.
        channels.swap(m_channels);
        for (IAVChannelBase* c : channels) {
            c->Close();
        }
    }

    FakeAVLog* m_log;
    std::vector<IAVChannelBase*> m_channels;  // owned: each ends through Close
};

// Installs the fake as the manager factory for one scope; the log is the scope's.
class FakeAVManagerScope {
public:
    explicit FakeAVManagerScope(FakeAVScript script = {}) {
        log.script = script;
        // Set before the factory is installed, because Make dereferences it without a check.
        s_log = &log;
        m_previous = SetAVManagerFactory(&Make);
    }
    ~FakeAVManagerScope() {
        // The reverse of the constructor: the factory goes back first, so Make is no longer
        // installed when its log pointer becomes null.
        SetAVManagerFactory(m_previous);
        s_log = nullptr;
    }
    // A copy would restore the factory a second time, while s_log would still point at the first
    // object's log.
    FakeAVManagerScope(const FakeAVManagerScope&) = delete;
    FakeAVManagerScope& operator=(const FakeAVManagerScope&) = delete;

    FakeAVLog log;

private:
    static CAVManager* Make() {
        return s_log->script.allocFails ? nullptr : new FakeAVManager(s_log);
    }

    // The factory takes no arguments, so the log reaches Make through this static. There is one
    // slot, so only one scope may be alive at a time.
    static inline FakeAVLog* s_log = nullptr;
    AVManagerFactory m_previous;
};
