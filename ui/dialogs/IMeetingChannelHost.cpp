/*
 * Answers the channel manager from the borrowed meeting session. The session pointer is checked on
 * each call, so without one a send does nothing and the lookups give null or false. Names are
 * copied into the caller's string, which therefore does not depend on the session's records
 * afterwards.
 */
#include "ui/dialogs/IMeetingChannelHost.h"

#include <cstring>

#include "cms/CCMSMeetingMgr.h"
#include "cms/CMeetingSessionTCP.h"

void CMeetingChannelSession::SendChannelControl(BYTE target, BYTE code, const void* data, int32_t len) {
    if (m_pSession != nullptr) m_pSession->SendMeetingChannelControl(target, code, data, len);
}

tag_MEETING_AV_CHANNEL* CMeetingChannelSession::GetAVChannel(int index) {
    return m_pSession != nullptr ? m_pSession->GetAVChannel(index) : nullptr;
}

// Membership decides the result, not the text: a member without a name gives true and an empty
// string. Only this name lookup clears `name` on failure.
bool CMeetingChannelSession::GetMemberName(DWORD memberId, std::string* name) {
    if (m_pSession == nullptr || m_pSession->FindMember(memberId) == nullptr) {
        name->clear();
        return false;
    }
    const char* text = m_pSession->GetMemberName(memberId);
    *name = text != nullptr ? text : "";
    return true;
}

bool CMeetingChannelSession::GetEndpointName(DWORD endpointId, std::string* name) {
    CMeetingSessionTCP* link = m_pSession != nullptr ? m_pSession->GetMeetingLink() : nullptr;
    if (link == nullptr || endpointId == 0) return false;
    // Held across both the find and the copy, so the record is not read after the lock is
    // released.
    ZRAutoLock lock(link->GetEndPointLock());
    const tag_H323_ENDPOINT_INFO* info = link->FindEndPoint(endpointId);
    if (info == nullptr) return false;
    name->assign(info->Name, strnlen(info->Name, sizeof(info->Name)));
    return true;
}

bool CMeetingChannelSession::GetDeviceChannelName(DWORD channelId, std::string* name) {
    const tag_CMS_CHANNEL_INFO* channel = m_pSession != nullptr ? m_pSession->FindChannel(channelId) : nullptr;
    if (channel == nullptr) return false;
    name->assign(channel->szName, strnlen(channel->szName, sizeof(channel->szName)));
    return true;
}
