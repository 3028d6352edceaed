#pragma once
// The channel manager: creates every media channel of the terminal through the kind table
// (AVChannelKinds.h), keeps them in one list in creation order, finds, links and destroys
// them, and hands the current recording to each. It owns the two process-wide media
// services channels share: the audio engine (the mixer of received audio) and the built-in
// stream relay.
//
// Keys: a channel is found by type, number and owner id (0 = any owner). A local capture
// channel reports owner 0, so for type 2 the owner id is taken as 0 in find, create and
// destroy: the meeting layer (which passes its user id) and a window (which passes 0) reach
// the one channel of a camera.
//
// Links: a local camera n feeds meeting stream n, except that the screen channel (7) takes
// meeting stream 1 from camera 1 while it is open. A camera that feeds a meeting outlives
// its window (DestroyChannel only detaches it), and a meeting channel outlives its window
// while the terminal is in the room (it only stops asking for video).
//
// Threads: created, used and destroyed on the UI thread, which alone changes the list, under
// the list lock, and calls Close only after releasing it (a meeting channel's Close joins a
// thread that may be waiting for the lock). A meeting channel's thread walks the list under
// the lock (RequestLocalKeyFrame, LocalPTZControl).

#include <mutex>
#include <vector>

#include "media/channels/AudioEngineOpener.h"
#include "media/channels/api/CAVManager.h"

class IVideoMCUManager;

class CAVChannelManager : public CAVManager {
public:
    CAVChannelManager();
    ~CAVChannelManager() override;

    // Keeps the owner, starts opening the audio engine (21, 1, 1, 1, 0) on a thread of its
    // own (AudioEngineOpener.h) and starts the relay in client mode (any port, no centre
    // link, one worker). False when the engine cannot be created or the relay does not
    // start (it is then stopped and forgotten); an engine whose open fails is reported by
    // GetAudioEngine.
    bool Init(IAVManagerOwner* owner) override;
    // Unlinks every local channel, closes every channel, stops the relay and releases the
    // engine.
    void Uninit() override;

    IAVChannelBase* CreateChannel(DWORD type, DWORD mode, DWORD ownerId, DWORD channelNumber,
                                  HWND notifyWindow, HWND videoWindow, const void* info,
                                  int infoSize, IAVChannelBaseEvent* event) override;
    IAVChannelBase* FindChannel(DWORD type, DWORD ownerId, DWORD channelNumber) override;
    bool DestroyChannel(DWORD type, DWORD ownerId, DWORD channelNumber) override;
    // Destroys what the link rules let go; channels they keep stay listed.
    void DestroyAllChannels() override;

    void SetMeetingMute(BYTE on) override;
    void SetReceiveVideoData(int on) override;
    void RequestLocalKeyFrame(DWORD channelNumber) override;
    void LocalPTZControl(DWORD channelNumber, DWORD command, DWORD param) override;

    void StartRecord(IAVMediaRecord* record) override;
    bool AttachRecordStreams(IAVChannelBase* channel) override;
    void StopRecord() override;

    double GetSendBitrate() override;
    double GetReceiveBitrate() override;
    // Any thread. Waits for the engine's open; null when it failed.
    IAudioEngine* GetAudioEngine() override;
    IVideoMCUManager* GetRelay() const { return m_pRelay; }

    // UI thread. The listed channels in creation order.
    std::vector<IAVChannelBase*> GetChannels() const { return m_Channels; }

private:
    IAVChannelBase* FindLocal(DWORD number);
    // The meeting channel of the current room with that number.
    IAVChannelBase* FindMeeting(DWORD number);
    static void Link(IAVChannelBase* local, IAVChannelBase* meeting);
    static bool IsLinked(IAVChannelBase* local);
    static void Detach(IAVChannelBase* channel);
    // Removes the first channel of exactly that key and closes it.
    bool CloseExact(DWORD type, DWORD ownerId, DWORD number);
    void LinkNewChannel(IAVChannelBase* channel, DWORD type, DWORD number);

    IAudioEngine* m_pAudioEngine = nullptr;
    AudioEngineOpener m_EngineOpener;
    IVideoMCUManager* m_pRelay = nullptr;
    IAVMediaRecord* m_pRecord = nullptr;  // borrowed from the record layer
    // Guards changes of the list and the walks of other threads.
    std::mutex m_ListLock;
    std::vector<IAVChannelBase*> m_Channels;  // owned: each ends through its Close
};

// The default factory: a new CAVChannelManager.
CAVManager* CreateDefaultAVManager();
