/*
 * Keeps at most one current link to a meeting server on top of the management-server session and
 * answers questions about the room from it. JoinMeeting replaces the link, ProcessMeetingPackets
 * drains what it has received, and OnMeetingState opens or destroys the audio and video channels
 * as the state changes. A link dropped during its own dispatch is parked in m_RetiredLinks until
 * the outermost dispatch returns. Without a link the queries give null, zero, an empty name or a
 * default.
 */
#include "cms/CCMSMeetingMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/Tick.h"

CCMSMeetingMgr::CCMSMeetingMgr() = default;

CCMSMeetingMgr::~CCMSMeetingMgr() {
    // Only the current link still needs Uninit: DropMeetingLink has already run it on the retired
    // ones.
    if (m_pMeetingLink) {
        m_pMeetingLink->Uninit();
    }
}

// Overrides

bool CCMSMeetingMgr::Init() { return CCMSDataCallMgr::Init(); }

bool CCMSMeetingMgr::StartSession() { return CCMSDataCallMgr::StartSession(); }

void CCMSMeetingMgr::StopSession() {
    CCMSDataCallMgr::StopSession();
    // Harmless when Uninit follows: with no link and an empty request list, LeaveMeeting changes
    // nothing.
    LeaveMeeting();
}

void CCMSMeetingMgr::Uninit() {
    CCMSDataCallMgr::Uninit();
    LeaveMeeting();
}

int32_t CCMSMeetingMgr::SetState(int32_t state) { return CCMSDataCallMgr::SetState(state); }

void CCMSMeetingMgr::OnRelay(DWORD peer, DWORD relayType, const BYTE* data, int32_t len) {
    // The base layer sees every relay first, the meeting kinds included.
    CCMSDataCallMgr::OnRelay(peer, relayType, data, len);
    if (relayType == CMS_RELAY_MEETING_INVITE) {
        OnMeetingInvite(peer, data, len);
    } else if (relayType == CMS_RELAY_MEETING_REPLY) {
        OnMeetingInviteReply(peer, data, len);
    }
}

const char* CCMSMeetingMgr::GetUserName(DWORD id) {
    if (m_pMeetingLink) {
        // The name in the room wins over the base layer's name for the same id; an empty string
        // means the link has none, so the lookup falls through.
        const char* name = m_pMeetingLink->GetMemberName(id);
        if (name[0]) {
            return name;
        }
    }
    return CCMSDataCallMgr::GetUserName(id);
}

// Join and leave

void CCMSMeetingMgr::DropMeetingLink() {
    if (!m_pMeetingLink) {
        return;
    }
    // Uninit runs at once in both cases; only the freeing may wait. Either branch leaves
    // m_pMeetingLink null, so the rest of a running dispatch already sees no meeting.
    m_pMeetingLink->Uninit();
    if (m_nDispatching > 0) {
        // The link is inside its own dispatch: it goes once the dispatch has returned.
        m_RetiredLinks.push_back(std::move(m_pMeetingLink));
    } else {
        m_pMeetingLink.reset();
    }
}

bool CCMSMeetingMgr::JoinMeeting(HWND wnd, UINT stateMsg, UINT dataMsg, DWORD roomId,
                                 const char* password, const DWORD serverIp[4], WORD port) {
    // The old link goes before the new one is tried, so a failed Init leaves no meeting at all,
    // not the previous one.
    DropMeetingLink();
    auto link = std::make_unique<CMeetingSessionTCP>(this);
    link->SetTiming(m_MeetingTiming);
    if (!link->Init(wnd, stateMsg, dataMsg)) {
        link->Uninit();
        return false;
    }
    // The relay address, field by field from the first own relay block, the server's own
    // host first as in every relay list.
    const tag_VTDU_INFO& vtdu = m_VtduInfo[0];
    tag_MEETING_RELAY_ADDRESS relay{};
    relay.ID = vtdu.ID;
    memcpy(relay.Address, vtdu.Address, sizeof(relay.Address));
    PreferServerHost(relay.Address);
    relay.Port = vtdu.Port;
    const tag_CMS_LOGIN_REQUEST& login = GetLoginRequest();
    // m_JoinedRoom must be filled before the join: the login takes the low byte of its
    // OwnUserType, and OpenMeetingChannels later uses its RoomID, not the roomId given here.
    link->SetLoginInfo(8, static_cast<BYTE>(m_JoinedRoom.OwnUserType & 0xFF), serverIp, port,
                       GetUserID(), roomId, password, login.wParam1, login.wParam2,
                       reinterpret_cast<const BYTE*>(&relay),
                       static_cast<BYTE>(GetVideoChannelNumber()), m_ChannelKeys);
    // Stored before it starts, so whatever StartSession sets off finds the new link through the
    // queries.
    m_pMeetingLink = std::move(link);
    m_pMeetingLink->StartSession();
    return true;
}

// The channels and the busy state are left alone here; OnMeetingState resets them when it is given
// the idle state.
void CCMSMeetingMgr::LeaveMeeting() {
    DropMeetingLink();
    m_ChannelRequests.clear();
}

void CCMSMeetingMgr::OnMeetingState(int32_t state) {
    // Pending requests do not outlive a state report, whichever state it brings. States not named
    // below change neither the channels nor the busy state.
    m_ChannelRequests.clear();
    if (m_pMeetingLink) {
        m_pMeetingLink->ApplyWorkerResets();
    }
    if (state == MEETING_STATE_IDLE) {
        m_iBusyState.store(BUSY_NONE);
        if (CAVManager* av = GetAVManager()) {
            av->SetMeetingMute(0);
            av->DestroyAllChannels();
        }
    } else if (state == MEETING_STATE_LOGGING_IN) {
        m_iBusyState.store(BUSY_NONE);
    } else if (state == MEETING_STATE_IN_ROOM) {
        OpenMeetingChannels();
    }
}

void CCMSMeetingMgr::ProcessMeetingPackets() {
    if (!m_pMeetingLink) {
        return;
    }
    // A depth count, not a flag: a nested call takes it 1, 2, 1, 0, and retired links are freed
    // only at 0, when no ProcessReceived is left on the stack. A handler may have dropped or
    // replaced m_pMeetingLink by then, so it is not used after the call.
    ++m_nDispatching;
    m_pMeetingLink->ProcessReceived();
    --m_nDispatching;
    if (m_nDispatching == 0) {
        m_RetiredLinks.clear();
    }
}

void CCMSMeetingMgr::OpenMeetingChannels() {
    // Set before the checks, so the client counts as busy even if no channel can be opened.
    m_iBusyState.store(BUSY_MEETING);
    CAVManager* av = GetAVManager();
    CMeetingSessionTCP* link = m_pMeetingLink.get();
    if (!av || !link) {
        return;
    }
    const tag_MEETING_MEMBER_INFO* own = link->FindMember(0);
    for (DWORD channel = 0; channel < 2; ++channel) {
        const DWORD key = GetMediaChannelKey(static_cast<int32_t>(channel), 0);
        // The last decimal digit is not part of the stream key: 12345 gives StreamKey 1234. Keys 0
        // to 9 leave nothing, and the channel is skipped.
        if (key / 10 == 0) {
            continue;
        }
        tag_MEETING_CHANNEL_INFO info{};
        info.OwnUserID = GetUserID();
        info.OwnMemberID = own ? own->MemberID : 0;
        info.CameraNumber = channel;
        info.StreamKey = key / 10;
        memcpy(info.McuIP, link->GetServerAddrs(), sizeof(info.McuIP));
        if (IAVChannelBase* created = av->CreateChannel(AV_CHANNEL_MEETING, 0, m_JoinedRoom.RoomID,
                                                        channel, 0, 0, &info, sizeof(info), nullptr)) {
            // Meeting channels start with their audio muted; a failed creation does not stop the
            // other channel.
            created->SetAudioMute(true);
        }
    }
    for (DWORD channel = 0; channel < 2; ++channel) {
        const DWORD key = GetMediaChannelKey(static_cast<int32_t>(channel), 0);
        // Here the whole key is the stream id, so only 0 is skipped: a key of 7 opens a channel
        // here but none in the loop above.
        if (key == 0) {
            continue;
        }
        tag_MEDIA_ADDRESS_INFO info{};
        info.StreamID = key;
        info.VTDU[0] = m_VtduInfo[0];
        info.VTDU[1] = m_VtduInfo[1];
        av->CreateChannel(AV_CHANNEL_MY, 0, GetUserID(), channel, 0, 0, &info, sizeof(info), nullptr);
    }
}

// Queries

tag_MEETING_MEMBER_INFO* CCMSMeetingMgr::FindMember(DWORD memberId) {
    // The pointer comes from the link, so do not keep it across a call that can drop the link,
    // such as JoinMeeting or LeaveMeeting. The same holds for the pointer queries below.
    return m_pMeetingLink ? m_pMeetingLink->FindMember(memberId) : nullptr;
}

tag_MEETING_USER_INFO* CCMSMeetingMgr::FindMeetingUser(DWORD userId) {
    return m_pMeetingLink ? m_pMeetingLink->FindMeetingUser(userId) : nullptr;
}

tag_H323_ENDPOINT_INFO* CCMSMeetingMgr::FindH323Endpoint(DWORD id) {
    return m_pMeetingLink ? m_pMeetingLink->FindEndPoint(id) : nullptr;
}

tag_MEETING_AV_CHANNEL* CCMSMeetingMgr::GetAVChannel(int32_t index) {
    return m_pMeetingLink ? m_pMeetingLink->GetAVChannel(index) : nullptr;
}

tag_MEETING_LOGIN_REPLY* CCMSMeetingMgr::GetMeetingLoginReply() {
    return m_pMeetingLink ? m_pMeetingLink->GetLoginReply() : nullptr;
}

const DWORD* CCMSMeetingMgr::GetMeetingServerAddrs() {
    return m_pMeetingLink ? m_pMeetingLink->GetServerAddrs() : nullptr;
}

tag_MEETING_STATE* CCMSMeetingMgr::GetMeetingStateBlock() {
    return m_pMeetingLink ? m_pMeetingLink->GetMeetingStateBlock() : nullptr;
}

int32_t CCMSMeetingMgr::GetMeetingUserCount() {
    return m_pMeetingLink ? m_pMeetingLink->GetUserCount() : 0;
}

const char* CCMSMeetingMgr::GetMemberName(DWORD memberId) {
    return m_pMeetingLink ? m_pMeetingLink->GetMemberName(memberId) : "";
}

DWORD CCMSMeetingMgr::GetOwnMemberId() {
    return m_pMeetingLink ? m_pMeetingLink->GetOwnMemberId() : 0;
}

bool CCMSMeetingMgr::IsAttendee(DWORD memberId) {
    return GetMeetingUserType(memberId) == MEETING_USER_ATTENDEE;
}

bool CCMSMeetingMgr::IsOwnMember(DWORD memberId) {
    return m_pMeetingLink && m_pMeetingLink->IsOwnMemberId(memberId);
}

void CCMSMeetingMgr::RemoveH323EndpointLocal(DWORD id) {
    if (m_pMeetingLink) {
        m_pMeetingLink->RemoveEndPoint(id);
    }
}

bool CCMSMeetingMgr::GetMeetingVtduInfo(tag_VTDU_INFO* out) {
    // On false, out is left untouched.
    if (!out || GetMeetingState() != MEETING_STATE_IN_ROOM) {
        return false;
    }
    memset(out, 0, sizeof(*out));
    out->ID = m_JoinedRoom.RoomID;
    const DWORD* ips = m_JoinedRoom.ServerIP;
    for (int i = 0; i < 4; ++i) {
        snprintf(out->Address[i], sizeof(out->Address[i]), "%u.%u.%u.%u", (ips[i] >> 24) & 0xFF,
                 (ips[i] >> 16) & 0xFF, (ips[i] >> 8) & 0xFF, ips[i] & 0xFF);
    }
    out->Port = MEETING_RELAY_PORT;
    return true;
}

// LeaveMeeting does not clear m_JoinedRoom, so a nonzero id does not prove that a meeting is
// running; GetMeetingState tells that.
DWORD CCMSMeetingMgr::GetMeetingId() { return m_JoinedRoom.RoomID; }

int32_t CCMSMeetingMgr::GetMeetingState() {
    return m_pMeetingLink ? m_pMeetingLink->GetState() : MEETING_STATE_IDLE;
}

int32_t CCMSMeetingMgr::GetMeetingUserType(DWORD memberId) {
    if (GetMeetingState() != MEETING_STATE_IN_ROOM) {
        return 0;
    }
    // No null check is needed: without a link the state is idle, and the test above has returned.
    const tag_MEETING_MEMBER_INFO* member = m_pMeetingLink->FindMember(memberId);
    return member ? member->UserType : 0;
}

WORD CCMSMeetingMgr::GetMeetingMCUPort() {
    // The default serves only while there is no link; with one, the port is read from its login
    // reply block in whatever state the link is.
    return m_pMeetingLink ? m_pMeetingLink->GetLoginReply()->McuPort : MEETING_DEFAULT_MCU_PORT;
}

// Pending channel requests

void CCMSMeetingMgr::AddChannelRequest(const tag_MEETING_CHANNEL_REQUEST* request) {
    // Channel, kind and requester together identify a request; a repeat is ignored and the first
    // record stays.
    if (!request || HasChannelRequest(request->Channel, request->Kind, request->RequesterID)) {
        return;
    }
    m_ChannelRequests.push_back(*request);
}

bool CCMSMeetingMgr::HasChannelRequest(BYTE channel, BYTE kind, DWORD requesterId) const {
    return std::any_of(m_ChannelRequests.begin(), m_ChannelRequests.end(), [&](const auto& r) {
        return r.Channel == channel && r.Kind == kind && r.RequesterID == requesterId;
    });
}

void CCMSMeetingMgr::RemoveChannelRequest(BYTE channel, BYTE kind, DWORD requesterId) {
    auto it = std::find_if(m_ChannelRequests.begin(), m_ChannelRequests.end(), [&](const auto& r) {
        return r.Channel == channel && r.Kind == kind && r.RequesterID == requesterId;
    });
    // Erasing one match is enough, since AddChannelRequest admits no duplicates; an unknown
    // request is ignored.
    if (it != m_ChannelRequests.end()) {
        m_ChannelRequests.erase(it);
    }
}

// Settings

void CCMSMeetingMgr::SaveMeetingAVBCSync(int32_t on) {
    // Only the ini file changes, with the value written as given; the running meeting is not told.
    IniWriteInt(ResolvePath("data\\nuvro.ini"), "MeetingManager", "MeetingAVBCSync", on);
}

void CCMSMeetingMgr::SaveMeetingVWLSync(int32_t on) {
    IniWriteInt(ResolvePath("data\\nuvro.ini"), "MeetingManager", "MeetingVWLSync", on);
}
