#pragma once
// The user-call layer of the management-server client: the user-to-user relay through the
// server (CMS_MSG_RELAY), on which user calls, shared channels, audio broadcasts, banner
// tables and meeting invitations travel; the terminal's current call; and the user-group
// command. The relay frames, length-checks and routes; it never interprets a call.
//
// Relay frame: u32 CMS_RELAY_TYPE, u8 call type, then at most 1017 data bytes. The header's
// peer is the other terminal's TerminalID; a relay sent to peer 0 reaches every online user.
//
// Threads: UI thread only, as every layer of the chain (CCMSessionTCP.h).

#include <vector>

#include "cms/CCMSMonitorMgr.h"
#include "cms/CEndPointH323Manager.h"

enum CMS_RELAY_TYPE : DWORD {
    CMS_RELAY_CALL_REQUEST = 1,
    CMS_RELAY_CALL_ACCEPT = 2,        // the accepting side's tag_MEDIA_ADDRESS_INFO
    CMS_RELAY_CALL_REJECT = 3,
    CMS_RELAY_CALL_BUSY = 4,
    CMS_RELAY_CALL_CONNECT = 5,       // the sender's tag_MEDIA_ADDRESS_INFO or its short form
    CMS_RELAY_CALL_HANGUP = 6,        // u32 TerminalID of the user who leaves
    CMS_RELAY_CALL_MEMBERS = 7,       // u32 TerminalIDs of call members
    CMS_RELAY_CHANNELS_SHARE = 8,     // u32 channel ids shared into the call
    CMS_RELAY_CHANNELS_UNSHARE = 9,   // u32 channel ids withdrawn
    CMS_RELAY_AUDIO_BROADCAST = 10,   // call type 2, tag_CMS_BROADCAST_START or the byte 0
    CMS_RELAY_BROADCAST_MESSAGES = 11,
    CMS_RELAY_MEETING_INVITE = 12,
    CMS_RELAY_MEETING_REPLY = 13,
};

// The call-type byte.
enum CMS_CALL_TYPE : int32_t {
    CMS_CALL_AUDIO = 1,
    CMS_CALL_VIDEO = 2,
    CMS_CALL_THIRD = 3,  // the third call type of the call dialog
};

enum GROUP_COMMAND_CODE : DWORD {
    GROUP_CMD_CREATE = 1001,  // {u32 n, the group name in UTF-8 with its NUL (n bytes)}
};

// Data bytes a relay or a group command can carry.
constexpr int32_t CMS_RELAY_MAX_DATA = 1017;
// Ids per member or channel relay (1016 bytes).
constexpr int32_t CMS_RELAY_IDS_PER_FRAME = 254;

class CCMSUserCallMgr : public CCMSMonitorMgr, public CEndPointH323Manager {
public:
    CCMSUserCallMgr();
    ~CCMSUserCallMgr() override;

    // Events of the routed relays; empty here, the feature layers override them. ids/len of
    // the list events are whole u32 values, little-endian.
    virtual void OnCallRequest(BYTE type, DWORD peer);
    virtual void OnCallAccepted(BYTE type, DWORD peer, const BYTE* data, int32_t len);
    virtual void OnCallRejected(BYTE type, DWORD peer);
    virtual void OnCallBusy(BYTE type, DWORD peer);
    virtual void OnCallConnect(BYTE type, DWORD peer, const BYTE* data, int32_t len);
    virtual void OnCallHangup(BYTE type, DWORD peer, DWORD leavingTerminalId);
    virtual void OnCallMemberList(const BYTE* ids, int32_t len, DWORD peer);
    virtual void OnCallChannelsShared(const BYTE* ids, int32_t len, DWORD peer);
    virtual void OnCallChannelsUnshared(const BYTE* ids, int32_t len, DWORD peer);
    // CMS_MSG_RELAY from peer: the relay type and the bytes after it (the call-type byte
    // first). Routes types 1-9; the layers above add theirs after calling this one. A relay
    // that breaks its type's length rule is dropped.
    virtual void OnRelay(DWORD peer, DWORD relayType, const BYTE* data, int32_t len);

    // Senders: silent, and nothing is sent while not logged in.
    // {relayType, type, data} (len + 5 bytes) to peer; nothing for len of 1018 or more.
    void SendCallRelay(BYTE type, DWORD peer, DWORD relayType, const void* data, int32_t len);
    void SendCallRequest(BYTE type, DWORD peer);
    void SendCallAccept(BYTE type, DWORD peer, const void* data, int32_t len);
    void SendCallReject(BYTE type, DWORD peer);
    void SendCallBusy(BYTE type, DWORD peer);
    void SendCallConnect(BYTE type, DWORD peer, const void* data, int32_t len);
    // Nothing for peer 0.
    void SendCallHangup(BYTE type, DWORD leavingTerminalId, DWORD peer);
    // Every online call member but peer and the terminal itself, in batches of 254 ids.
    void SendCallMemberList(DWORD peer);
    // {7, call type, newMember} to every online call member but newMember and the terminal.
    void AnnounceCallMember(DWORD newMember);
    // The ids of every channel shared into the call, in batches of 254 ids.
    void SendSharedChannels(DWORD peer);
    // {code, data} (len + 4 bytes) as CMS_MSG_GROUP_COMMAND; nothing for len of 1018 or more.
    void SendGroupCommand(DWORD peer, DWORD code, const void* data, int32_t len);
    // An ANSI name of 1 to 59 characters whose UTF-8 form with its NUL fits 60 bytes; other
    // names send nothing.
    void CreateUserGroup(const char* name);

    // (0, 0) ends the call; the user-call feature layer sets it on every transition.
    void SetCallState(DWORD peer, int8_t type);
    // Whether an online user with that TerminalID is a member of the current call.
    bool IsCallMember(DWORD terminalId);

    // Overrides (each calls its base first).
    bool Init() override;
    bool StartSession() override;
    void StopSession() override;
    // After the base: a held H.323 stack is released.
    void Uninit() override;
    int32_t SetState(int32_t state) override;

    int32_t GetCallType() override;
    DWORD GetCallPeer() override;

protected:
    int32_t m_iCallType = 0;  // CMS_CALL_TYPE of the current call, 0 when none
    DWORD m_dwCallPeer = 0;   // TerminalID of the other party, 0 when none

private:
    // Sends the ids in relays of relayType with the current call type, 254 ids a frame.
    void SendIdList(DWORD peer, DWORD relayType, const std::vector<DWORD>& ids);
};
