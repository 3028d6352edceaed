#pragma once
// What the channel manager and its channels ask of the object that owns the manager (the
// monitoring layer of the management-server client), so that media/ never links the client.
// The owner outlives the manager.
//
// Threads: UI thread, except where a method says "any thread".

#include <cstdint>

#include "cms/CMSRelayRecords.h"
#include "platform/Win32Types.h"

class IAVManagerOwner {
public:
    // The terminal's own two relay blocks (from the management server's login); never null.
    virtual const tag_VTDU_INFO* GetOwnVtduInfo1() = 0;
    virtual const tag_VTDU_INFO* GetOwnVtduInfo2() = 0;
    // The meeting's relay block; false when not in a meeting.
    virtual bool GetMeetingVtduInfo(tag_VTDU_INFO* out) = 0;
    // The current meeting room id (0 when none), the meeting link's state (0 idle, 1 logging
    // into the room, 2 in the room), a member's role byte (0 = self; 0 when unknown).
    virtual DWORD GetMeetingId() = 0;
    virtual int32_t GetMeetingState() = 0;
    virtual int32_t GetMeetingUserType(DWORD memberId) = 0;
    // The room's media port; 9915 without a meeting link.
    virtual WORD GetMeetingMCUPort() = 0;
    // Moves an entry after the first that names the management server's own host to the
    // front of the four address texts.
    virtual void PreferServerHost(char hosts[4][30]) = 0;
    // The own display name in the ANSI code page (valid until the next login).
    virtual const char* GetOwnDisplayName() = 0;
    // Any thread. The own TerminalID (0 before the login reply).
    virtual DWORD GetTerminalId() = 0;
    // Any thread. A relay station's link state (0 disconnected, 1 connecting, 2 logged in):
    // the owner applies it to the station's status block on the UI thread.
    virtual void PostRelayStationLinkState(DWORD stationId, BYTE state) = 0;

protected:
    ~IAVManagerOwner() = default;
};
