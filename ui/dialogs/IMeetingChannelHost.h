#pragma once
// What the meeting channel manager needs of the meeting session: the channel-control request
// to the controlled side, the AV channel's record (which holds its speaker and its mute), and
// the names its cells show. CMeetingChannelSession answers it from the main window's chain;
// tests record it.
//
// UI thread only.

#include <cstdint>
#include <string>

#include "platform/Win32Types.h"

class CCMSMeetingMgr;
struct tag_MEETING_AV_CHANNEL;

class IMeetingChannelHost {
public:
    virtual ~IMeetingChannelHost() = default;
    // 82902 {target, code, data}; nothing outside a room.
    virtual void SendChannelControl(BYTE target, BYTE code, const void* data, int32_t len) = 0;
    // The meeting layer's record of AV channel 0 or 1; null outside a room.
    virtual tag_MEETING_AV_CHANNEL* GetAVChannel(int index) = 0;
    // Names in ANSI; false when the source is not known.
    virtual bool GetMemberName(DWORD memberId, std::string* name) = 0;
    virtual bool GetEndpointName(DWORD endpointId, std::string* name) = 0;
    virtual bool GetDeviceChannelName(DWORD channelId, std::string* name) = 0;
};

// The host over a meeting session (borrowed: the main window's chain, which outlives the
// dialog).
class CMeetingChannelSession : public IMeetingChannelHost {
public:
    explicit CMeetingChannelSession(CCMSMeetingMgr* session) : m_pSession(session) {}
    void SendChannelControl(BYTE target, BYTE code, const void* data, int32_t len) override;
    tag_MEETING_AV_CHANNEL* GetAVChannel(int index) override;
    bool GetMemberName(DWORD memberId, std::string* name) override;
    bool GetEndpointName(DWORD endpointId, std::string* name) override;
    bool GetDeviceChannelName(DWORD channelId, std::string* name) override;

private:
    CCMSMeetingMgr* m_pSession;
};
