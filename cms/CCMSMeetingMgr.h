#pragma once
// The meeting layer of the management-server client: it owns the meeting-control link of the
// joined meeting (created on join, deleted on leave), keeps the room being joined, the
// pending channel requests of other parties and the start ticks of the own roll-call and
// vote, opens the meeting media channels when the room login succeeds, builds every request
// the terminal sends into a meeting, and sends and receives the meeting invitations on the
// management-server link. The meeting link calls back only through the event methods below,
// which the meeting feature layer overrides; here they do nothing.
//
// A request is dropped, with no local change, when its requirement fails: "manager" is a
// link in the room whose own member is a controller (3) or a host (4); "link" only that a
// meeting link exists (the link itself drops frames outside the room); "in room" a link in
// the room.
//
// Threads: UI thread only, as every layer of the chain (CCMSessionTCP.h).

#include <memory>
#include <vector>

#include "cms/CCMSDataCallMgr.h"
#include "cms/CMeetingSessionTCP.h"

class CCMSMeetingMgr : public CCMSDataCallMgr {
public:
    CCMSMeetingMgr();
    ~CCMSMeetingMgr() override;

    // Before a join: the time limits the next meeting links get.
    void SetMeetingTiming(const tag_MEETING_LINK_TIMING& timing) { m_MeetingTiming = timing; }

    // The caller stored the room in GetJoinedRoom() first. Replaces an existing link (the
    // old one is stopped before the new one starts). False, with no link left, when the
    // link's Init fails.
    virtual bool JoinMeeting(HWND wnd, UINT stateMsg, UINT dataMsg, DWORD roomId,
                             const char* password, const DWORD serverIp[4], WORD port);
    virtual void LeaveMeeting();

    // Asked by the attendee video rotation; the feature layer answers.
    virtual int32_t GetRotationCapacity() { return 0; }
    virtual int32_t GetFreeWindow() { return -1; }  // -1 when no window is free
    virtual void CloseAttendeeVideos() {}
    // True when the member's camera is shown.
    virtual bool OpenMemberVideo(DWORD /*memberId*/, int32_t /*channel*/, int32_t /*screen*/,
                                 int32_t /*window*/, int32_t /*preferFree*/, int32_t /*syncMeeting*/) {
        return false;
    }

    // WM_MEETING_STATE (1, state): empties the pending channel requests; state 0 ends the
    // busy state and closes every channel, 1 ends the busy state, 2 opens the meeting
    // channels. The feature layer overrides it and calls it.
    virtual void OnMeetingState(int32_t state);
    // WM_MEETING_DATA: the link's queued frames are dispatched.
    void ProcessMeetingPackets();
    void OpenMeetingChannels();

    // Events of the meeting link (CMeetingSessionTCP.h gives when each runs). memberId -1
    // (0xFFFFFFFF) in OnMemberSpeakUpdated means every member of that role.
    virtual void OnMemberSpeakUpdated(BYTE /*role*/, DWORD /*memberId*/, DWORD /*channel*/, BYTE /*on*/) {}
    virtual void OnMeetingGroup(DWORD /*groupId*/, DWORD /*parentId*/, const char* /*name*/) {}
    virtual void OnMeetingUser(DWORD /*value*/, DWORD /*userId*/, DWORD /*groupId*/, const char* /*name*/) {}
    virtual void OnMemberJoined(const tag_MEETING_MEMBER_INFO* /*member*/) {}
    virtual void OnMemberLeft(DWORD /*memberId*/) {}
    virtual void OnMemberChannelCount(DWORD /*memberId*/, int32_t /*count*/) {}
    virtual void OnMeetingLayout(const tag_VIDEO_WINDOWS_LAYOUT* /*layout*/) {}
    virtual void OnMeetingStateChanged(const tag_MEETING_STATE* /*state*/) {}
    virtual void OnMeetingAVChannel(const tag_MEETING_AV_CHANNEL* /*channel*/) {}
    virtual void OnSourceOpen(BYTE /*kind*/, DWORD /*id*/, BYTE /*channel*/, BYTE /*screen*/, BYTE /*window*/, BYTE /*mode*/) {}
    virtual void OnSourceClose(BYTE /*kind*/, DWORD /*id*/, BYTE /*channel*/, BYTE /*flag*/) {}
    virtual void OnSourceMove(BYTE /*kind*/, DWORD /*id*/, BYTE /*channel*/, BYTE /*screen*/, BYTE /*window*/) {}
    virtual void OnSourceFocus(BYTE /*kind*/, DWORD /*id*/, BYTE /*channel*/, BYTE /*on*/) {}
    virtual void OnFullScreen(BYTE /*on*/) {}
    virtual void OnSourcesCleared() {}
    virtual void OnMemberSpeak(DWORD /*memberId*/, BYTE /*channel*/, BYTE /*on*/) {}
    virtual void OnRemoteSettingsQuery(DWORD /*peer*/, BYTE /*channel*/, BYTE /*kind*/) {}
    virtual void OnRemoteSettings(DWORD /*peer*/, const BYTE* /*data*/, int32_t /*len*/) {}
    virtual void OnRemoteSettingsSet(DWORD /*peer*/, const BYTE* /*data*/, int32_t /*len*/) {}
    virtual void OnMemberPermission(DWORD /*memberId*/, BYTE /*kind*/, BYTE /*on*/) {}
    virtual void OnKicked(DWORD /*peer*/) {}
    virtual void OnWhiteboardData(const BYTE* /*data*/, int32_t /*len*/) {}
    // Times are 64-bit values in two words (low, high).
    virtual void OnRegisterStart(DWORD /*peer*/, DWORD /*startLow*/, DWORD /*startHigh*/, DWORD /*endLow*/, DWORD /*endHigh*/) {}
    virtual void OnRegisterStop(DWORD /*peer*/, DWORD /*startLow*/, DWORD /*startHigh*/) {}
    virtual void OnRegisterReply(DWORD /*peer*/, DWORD /*timeLow*/, DWORD /*timeHigh*/, const char* /*text*/) {}
    virtual void OnVoteStart(DWORD /*peer*/, DWORD /*startLow*/, DWORD /*startHigh*/, DWORD /*endLow*/, DWORD /*endHigh*/,
                             const char* /*title*/, DWORD /*agree*/, DWORD /*oppose*/, DWORD /*abstain*/) {}
    virtual void OnVoteStop(DWORD /*peer*/, DWORD /*startLow*/, DWORD /*startHigh*/) {}
    virtual void OnVoteAnswer(DWORD /*peer*/, DWORD /*timeLow*/, DWORD /*timeHigh*/, BYTE /*answer*/) {}
    virtual void OnMeetingChannelControl(DWORD /*peer*/, const BYTE* /*data*/, int32_t /*len*/) {}
    virtual void OnChannelRequest(bool /*on*/, const tag_MEETING_CHANNEL_REQUEST* /*request*/) {}
    virtual void OnH323EndpointInfo(const tag_H323_ENDPOINT_INFO* /*info*/) {}
    virtual void OnH323EndpointState(const tag_H323_ENDPOINT_INFO* /*info*/) {}
    virtual void OnMeetingFlag83030(bool /*on*/) {}
    // Invitations on the management-server link: the bytes after the relay type.
    virtual void OnMeetingInvite(DWORD /*peer*/, const BYTE* /*data*/, int32_t /*len*/) {}
    virtual void OnMeetingInviteReply(DWORD /*peer*/, const BYTE* /*data*/, int32_t /*len*/) {}

    // Queries (null, 0 or false without a link).
    CMeetingSessionTCP* GetMeetingLink() const { return m_pMeetingLink.get(); }
    tag_MEETING_MEMBER_INFO* FindMember(DWORD memberId);
    tag_MEETING_USER_INFO* FindMeetingUser(DWORD userId);
    tag_H323_ENDPOINT_INFO* FindH323Endpoint(DWORD id);
    tag_MEETING_AV_CHANNEL* GetAVChannel(int32_t index);
    tag_MEETING_LOGIN_REPLY* GetMeetingLoginReply();
    const DWORD* GetMeetingServerAddrs();
    tag_MEETING_STATE* GetMeetingStateBlock();
    int32_t GetMeetingUserCount();
    const char* GetMemberName(DWORD memberId);
    DWORD GetOwnMemberId();
    bool IsAttendee(DWORD memberId);
    bool IsOwnMember(DWORD memberId);
    tag_MEETING_ROOM_INFO* GetJoinedRoom() { return &m_JoinedRoom; }
    int8_t GetRemoteRecordState() const { return m_iRemoteRecord; }
    void RemoveH323EndpointLocal(DWORD id);
    DWORD GetRegisterStartTick() const { return m_dwRegisterStartTick; }
    DWORD GetVoteStartTick() const { return m_dwVoteStartTick; }

    // Pending channel requests of other parties.
    void AddChannelRequest(const tag_MEETING_CHANNEL_REQUEST* request);
    bool HasChannelRequest(BYTE channel, BYTE kind, DWORD requesterId) const;
    void RemoveChannelRequest(BYTE channel, BYTE kind, DWORD requesterId);
    void ClearChannelRequests() { m_ChannelRequests.clear(); }
    size_t GetChannelRequestCount() const { return m_ChannelRequests.size(); }

    // [MeetingManager] of "data\nuvro.ini".
    void SaveMeetingAVBCSync(int32_t on);
    void SaveMeetingVWLSync(int32_t on);

    // Meeting requests (CCMSMeetingMgr_Requests.cpp).
    void SetAttendeesSpeak(BYTE on);
    void SetHostsSpeak(BYTE on);
    void SetMaxSpeakers(BYTE n);
    void SetFullScreen(BYTE on);
    void SendMeetingLayout(const tag_VIDEO_WINDOWS_LAYOUT* layout);
    void OpenSource(BYTE kind, DWORD id, BYTE channel, BYTE screen, BYTE window, BYTE mode);
    void CloseSource(BYTE kind, DWORD id, BYTE channel, BYTE flag);
    void MoveSource(BYTE kind, DWORD id, BYTE channel, BYTE screen, BYTE window);
    void FocusSource(BYTE kind, DWORD id, BYTE channel, BYTE on);
    void ClearSources();
    void SetMemberSpeak(DWORD memberId, BYTE channel, BYTE on);
    void SetMemberPermission(DWORD memberId, BYTE kind, BYTE on);
    void KickMember(DWORD memberId);
    void QueryRemoteSettings(DWORD peer, BYTE channel, BYTE kind);
    void SetRemoteSettings(DWORD peer, const void* data, int32_t len);
    void SendRemoteSettings(DWORD peer, const void* data, int32_t len);
    void SetWhiteboardState(BYTE open, BYTE window);
    void SendWhiteboardData(const void* data, int32_t len);
    void SetRemoteRecord(bool on);
    // Texts are ANSI; they travel as UTF-8 cut to 250 bytes on a character boundary.
    void StartRegister(DWORD peer, int32_t minutes, uint64_t start);
    void StopRegister(uint64_t start);
    void SendRegisterReply(uint64_t start, const char* text);
    void StartVote(DWORD peer, int32_t minutes, const char* title, uint64_t start, DWORD agree,
                   DWORD oppose, DWORD abstain);
    void StopVote(uint64_t start);
    void SendVoteAnswer(uint64_t start, BYTE answer);
    void SendMeetingChannelControl(BYTE target, BYTE code, const void* data, int32_t len);
    void SendH323Op(BYTE op, const void* data, int32_t len);
    void SendMeetingPacket(DWORD peer, DWORD cmd, const void* data, int32_t len);
    void AddH323Endpoint(const tag_H323_ENDPOINT_INFO* info);
    void ModifyH323Endpoint(const tag_H323_ENDPOINT_INFO* info);
    void DeleteH323Endpoint(DWORD id);
    void CallH323Endpoint(DWORD id);
    void HangupH323Endpoint(DWORD id);
    void SendH323UserInput(DWORD id, const char* text);
    void SetH323DualStream(DWORD id, BYTE on);
    void RefreshH323Endpoints();
    void CallH323Address(const char* text);
    bool ShareDeviceToMeeting(DWORD deviceId, BYTE on);
    void SendMeetingInvite(DWORD peer, BYTE inviteType);
    void ReplyMeetingInvite(DWORD peer, BYTE code);

    // Overrides (each calls its base first).
    bool Init() override;
    bool StartSession() override;
    // After the base: the meeting is left.
    void StopSession() override;
    void Uninit() override;
    int32_t SetState(int32_t state) override;
    // After the base: relay 12 to OnMeetingInvite, 13 to OnMeetingInviteReply.
    void OnRelay(DWORD peer, DWORD relayType, const BYTE* data, int32_t len) override;
    // The meeting user name of that member when the link knows one, else the base's.
    const char* GetUserName(DWORD id) override;

    // False unless in the room: the joined room's id, its four server addresses as text,
    // port 9906.
    bool GetMeetingVtduInfo(tag_VTDU_INFO* out) override;
    DWORD GetMeetingId() override;
    int32_t GetMeetingState() override;
    int32_t GetMeetingUserType(DWORD memberId) override;
    WORD GetMeetingMCUPort() override;

protected:
    // A link in the room whose own member is a controller or a host; else null.
    CMeetingSessionTCP* ManagerLink();
    CMeetingSessionTCP* RoomLink();
    // Shuts the link; during its own dispatch it is deleted only after the dispatch.
    void DropMeetingLink();

    std::unique_ptr<CMeetingSessionTCP> m_pMeetingLink;
    DWORD m_dwRegisterStartTick = 0;
    DWORD m_dwVoteStartTick = 0;
    tag_MEETING_ROOM_INFO m_JoinedRoom{};
    std::vector<tag_MEETING_CHANNEL_REQUEST> m_ChannelRequests;
    int8_t m_iRemoteRecord = 0;

private:
    tag_MEETING_LINK_TIMING m_MeetingTiming;
    int m_nDispatching = 0;
    std::vector<std::unique_ptr<CMeetingSessionTCP>> m_RetiredLinks;
};
