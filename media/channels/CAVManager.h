#pragma once
// The channel manager: creates every media channel of the terminal, keeps them, finds and
// destroys them. The monitoring layer of the management-server client creates it through
// CreateAVManager in its Init, starts it with itself as owner and destroys it in its Uninit.
//
// The operations are virtual so that the session layers can be driven against a recording
// manager (SetAVManagerFactory). This form keeps the owner and the meeting mute only: it
// owns no audio engine and no relay yet and creates no channel kind, so CreateChannel fails
// and no channel is ever listed.
//
// Threads: created, used and destroyed on the UI thread.

#include "media/channels/IAVChannelBase.h"
#include "platform/Win32Types.h"

class CCMSMonitorMgr;

class CAVManager {
public:
    CAVManager();
    virtual ~CAVManager();
    CAVManager(const CAVManager&) = delete;
    CAVManager& operator=(const CAVManager&) = delete;

    // Keeps the owner (borrowed; it outlives the manager). On false the caller runs Uninit
    // and deletes the manager.
    virtual bool Init(CCMSMonitorMgr* owner);
    // Closes every channel and forgets the owner.
    virtual void Uninit();

    // A channel of that kind, or the existing one of the same key with the new windows and
    // sink; null on failure. info/infoSize are the kind's init record; event is borrowed.
    virtual IAVChannelBase* CreateChannel(DWORD type, DWORD mode, DWORD ownerId,
                                          DWORD channelNumber, HWND notifyWindow,
                                          HWND videoWindow, const void* info, int infoSize,
                                          IAVChannelBaseEvent* event);
    // The first listed channel of that type and number whose owner id matches (0 matches
    // any owner); null when none.
    virtual IAVChannelBase* FindChannel(DWORD type, DWORD ownerId, DWORD channelNumber);
    // True when a channel was closed and removed.
    virtual bool DestroyChannel(DWORD type, DWORD ownerId, DWORD channelNumber);
    // False for null, else DestroyChannel with the channel's own type, owner id and number.
    virtual bool ReleaseChannel(IAVChannelBase* channel);
    virtual void DestroyAllChannels();
    // Stored and given to every device, user and meeting channel.
    virtual void SetMeetingMute(BYTE on);

    // Relay-wide kbit/s; 0.0 without a relay.
    virtual double GetSendBitrate();
    virtual double GetReceiveBitrate();

    CCMSMonitorMgr* GetOwner() const { return m_pOwner; }
    BYTE GetMeetingMute() const { return m_byMeetingMute; }

private:
    CCMSMonitorMgr* m_pOwner = nullptr;
    BYTE m_byMeetingMute = 0;
};

// The seam through which the monitoring layer gets its manager. The default factory makes a
// CAVManager; a test installs its own. Returns null when no manager can be made. The caller
// owns the result.
typedef CAVManager* (*AVManagerFactory)();
CAVManager* CreateAVManager();
// Installs a factory (null restores the default) and returns the previous one. Call it only
// while no session is being initialised.
AVManagerFactory SetAVManagerFactory(AVManagerFactory factory);
