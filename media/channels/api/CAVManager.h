#pragma once
// The channel manager as its users see it: the monitoring layer creates it through
// CreateAVManager in its Init, starts it with itself as owner and destroys it in its Uninit;
// windows create and release their channels through it; the record layer hands it the
// current recording.
//
// This header is the interface only, so that the management-server client never links the
// channel implementation. Every operation is virtual and answers here as a manager with no
// owner, engine, relay or recording does (null, false, 0.0, 9915; nothing changes but the
// owner and the meeting mute). The full manager is CAVChannelManager
// (CAVChannelManager.h); the program and the tests register its factory,
// CreateDefaultAVManager, with SetAVManagerFactory. Recording managers of tests derive from
// this class and override what they watch.
//
// Threads: created, used and destroyed on the UI thread; RequestLocalKeyFrame and
// LocalPTZControl also from a meeting channel's thread.

#include <atomic>

#include "media/channels/api/IAVChannelBase.h"
#include "media/channels/api/IAVManagerOwner.h"
#include "platform/Win32Types.h"

class IAudioEngine;
class IAVMediaRecord;

class CAVManager {
public:
    CAVManager() = default;
    virtual ~CAVManager() = default;
    CAVManager(const CAVManager&) = delete;
    CAVManager& operator=(const CAVManager&) = delete;

    // Keeps the owner (borrowed; it outlives the manager). On false the caller runs Uninit
    // and deletes the manager.
    virtual bool Init(IAVManagerOwner* owner) {
        m_pOwner = owner;
        return true;
    }
    // Closes every channel and forgets the owner.
    virtual void Uninit() {
        DestroyAllChannels();
        m_pOwner = nullptr;
    }

    // A channel of that kind, or the existing one of the same key with the new windows and
    // sink; null on failure. info/infoSize are the kind's init record; event is borrowed.
    virtual IAVChannelBase* CreateChannel(DWORD /*type*/, DWORD /*mode*/, DWORD /*ownerId*/,
                                          DWORD /*channelNumber*/, HWND /*notifyWindow*/,
                                          HWND /*videoWindow*/, const void* /*info*/,
                                          int /*infoSize*/, IAVChannelBaseEvent* /*event*/) {
        return nullptr;
    }
    // The first listed channel of that type and number whose owner id matches (0 matches
    // any owner); null when none.
    virtual IAVChannelBase* FindChannel(DWORD /*type*/, DWORD /*ownerId*/,
                                        DWORD /*channelNumber*/) {
        return nullptr;
    }
    // True when a channel was closed and removed.
    virtual bool DestroyChannel(DWORD /*type*/, DWORD /*ownerId*/, DWORD /*channelNumber*/) {
        return false;
    }
    // False for null, else DestroyChannel with the channel's own type, owner id and number.
    virtual bool ReleaseChannel(IAVChannelBase* channel) {
        return channel && DestroyChannel(channel->GetChannelType(), channel->GetOwnerID(),
                                         channel->GetChannelNumber());
    }
    virtual void DestroyAllChannels() {}

    // Stored and given to every device and user channel (and to new meeting channels).
    virtual void SetMeetingMute(BYTE on) { m_byMeetingMute = on; }
    // Given to every device and user channel.
    virtual void SetReceiveVideoData(int /*on*/) {}
    // Any thread (a meeting channel's): to every local capture channel of that number.
    virtual void RequestLocalKeyFrame(DWORD /*channelNumber*/) {}
    virtual void LocalPTZControl(DWORD /*channelNumber*/, DWORD /*command*/, DWORD /*param*/) {}

    // The record layer's recording (borrowed until StopRecord): every channel, and every
    // channel created while it is held, records into a stream of it.
    virtual void StartRecord(IAVMediaRecord* /*record*/) {}
    virtual bool AttachRecordStreams(IAVChannelBase* /*channel*/) { return false; }
    virtual void StopRecord() {}

    // Relay-wide kbit/s; 0.0 without a relay.
    virtual double GetSendBitrate() { return 0.0; }
    virtual double GetReceiveBitrate() { return 0.0; }
    // Any thread. The shared audio engine (the mixer of received audio), or null.
    virtual IAudioEngine* GetAudioEngine() { return nullptr; }

    // The owner's answers; null, false or 9915 without an owner.
    IAVManagerOwner* GetOwner() const { return m_pOwner; }
    const tag_VTDU_INFO* GetVtduInfo1() const {
        return m_pOwner ? m_pOwner->GetOwnVtduInfo1() : nullptr;
    }
    const tag_VTDU_INFO* GetVtduInfo2() const {
        return m_pOwner ? m_pOwner->GetOwnVtduInfo2() : nullptr;
    }
    bool GetMeetingVtduInfo(tag_VTDU_INFO* out) const {
        return m_pOwner && out && m_pOwner->GetMeetingVtduInfo(out);
    }
    WORD GetMeetingMCUPort() const { return m_pOwner ? m_pOwner->GetMeetingMCUPort() : 9915; }
    BYTE GetMeetingMute() const { return m_byMeetingMute; }

protected:
    IAVManagerOwner* m_pOwner = nullptr;
    BYTE m_byMeetingMute = 0;
};

// The seam through which the monitoring layer gets its manager: CreateAVManager calls the
// registered factory and returns null when none is registered or it makes none. The caller
// owns the result.
typedef CAVManager* (*AVManagerFactory)();

namespace avmanager_detail {
inline std::atomic<AVManagerFactory> g_factory{nullptr};
}  // namespace avmanager_detail

inline CAVManager* CreateAVManager() {
    const AVManagerFactory factory = avmanager_detail::g_factory.load();
    return factory ? factory() : nullptr;
}
// Registers a factory (null: none) and returns the previous one. Call it only while no
// session is being initialised.
inline AVManagerFactory SetAVManagerFactory(AVManagerFactory factory) {
    return avmanager_detail::g_factory.exchange(factory);
}
