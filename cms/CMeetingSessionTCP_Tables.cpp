// Queries, setters and the attendee video rotation of the meeting link (UI thread).

#include <algorithm>
#include <cstring>
#include <vector>

#include "cms/CCMSMeetingMgr.h"
#include "cms/CMeetingSessionTCP.h"
#include "platform/Tick.h"

// Id 0 stands for the member named in the login reply. Null means the table has no such member,
// and FindMember passes that null on.
CMeetingSessionTCP::MemberEntry* CMeetingSessionTCP::FindMemberEntry(DWORD memberId) {
    if (memberId == 0) {
        memberId = m_LoginReply.MemberID;
    }
    auto it = m_Members.find(memberId);
    return it == m_Members.end() ? nullptr : &it->second;
}

tag_MEETING_MEMBER_INFO* CMeetingSessionTCP::FindMember(DWORD memberId) {
    MemberEntry* entry = FindMemberEntry(memberId);
    return entry ? &entry->info : nullptr;
}

tag_MEETING_USER_INFO* CMeetingSessionTCP::FindMeetingUser(DWORD userId) {
    auto it = m_Users.find(userId);
    return it == m_Users.end() ? nullptr : &it->second;
}

tag_MEETING_MEMBER_INFO* CMeetingSessionTCP::FindMemberByUser(DWORD userId) {
    for (auto& [id, entry] : m_Members) {
        if (entry.info.UserID == userId) {
            return &entry.info;
        }
    }
    return nullptr;
}

tag_MEETING_AV_CHANNEL* CMeetingSessionTCP::GetAVChannel(int32_t index) {
    return (index == 0 || index == 1) ? &m_AVChannels[index] : nullptr;
}

// The result points into m_szText, which each call overwrites, so use or copy one name before
// asking for the next. It is an empty string when the member or its user is not in the tables.
const char* CMeetingSessionTCP::GetMemberName(DWORD memberId) {
    m_szText[0] = 0;
    const tag_MEETING_MEMBER_INFO* member = FindMember(memberId);
    const tag_MEETING_USER_INFO* user = member ? FindMeetingUser(member->UserID) : nullptr;
    if (user) {
        // strnlen bounds the read, because Name may fill its array without a terminator.
        memcpy(m_szText, user->Name, strnlen(user->Name, sizeof(user->Name) - 1));
        m_szText[strnlen(user->Name, sizeof(user->Name) - 1)] = 0;
    }
    return m_szText;
}

int32_t CMeetingSessionTCP::CountMembersOfType(BYTE role) const {
    int32_t n = 0;
    for (const auto& [id, entry] : m_Members) {
        n += entry.info.UserType == role ? 1 : 0;
    }
    return n;
}

void CMeetingSessionTCP::SetSpeakByUserType(BYTE role, BYTE on) {
    for (auto& [id, entry] : m_Members) {
        if (entry.info.UserType != role) {
            continue;
        }
        // The clamp keeps the walk inside Channels whatever count the entry holds.
        const int count = std::clamp<int>(entry.info.ChannelCount, 0, MEETING_MEMBER_CHANNELS);
        for (int i = 0; i < count; ++i) {
            entry.info.Channels[i].AudioOn = on;
        }
    }
    // One call covers the whole role, with 0xFFFFFFFF in place of a member id; it is made even
    // when no member matched.
    m_pOwner->OnMemberSpeakUpdated(role, 0xFFFFFFFFu, 0, on);
}

void CMeetingSessionTCP::SetMemberChannelSpeak(DWORD memberId, DWORD channel, BYTE on) {
    tag_MEETING_MEMBER_INFO* member = FindMember(memberId);
    if (!member || channel >= MEETING_MEMBER_CHANNELS) {
        return;
    }
    member->Channels[channel].AudioOn = on;
    m_pOwner->OnMemberSpeakUpdated(0, memberId, channel, on);
}

void CMeetingSessionTCP::StartMemberVideoRotation(int32_t ms) {
    // A request for 1000 ms becomes 5000. The last rotation tick is left alone, so the first turn
    // may already be due at the next call.
    m_dwRotationMs = static_cast<DWORD>(std::clamp(ms, 5000, 600000));
    for (auto& [id, entry] : m_Members) {
        entry.byShown = 0;
    }
    m_byRotation = 1;
}

void CMeetingSessionTCP::StopMemberVideoRotation() {
    m_byRotation = 0;
    for (auto& [id, entry] : m_Members) {
        entry.byShown = 0;
    }
}

void CMeetingSessionTCP::RotateMemberVideo() { RotateMemberVideoAt(GetTickCount()); }

void CMeetingSessionTCP::RotateMemberVideoAt(DWORD now) {
    if (!m_byRotation) {
        return;
    }
    // A last tick ahead of now, say 1000 against 900, gives -100; moving it to now starts a fresh
    // interval.
    if (static_cast<int32_t>(now - m_dwLastRotationTick) < 0) {
        m_dwLastRotationTick = now;
    }
    if (TickElapsed(m_dwLastRotationTick, now) < m_dwRotationMs) {
        return;
    }
    const int32_t attendees = CountMembersOfType(MEETING_USER_ATTENDEE);
    const int32_t capacity = m_pOwner->GetRotationCapacity();
    const int32_t free = m_pOwner->GetFreeWindow();
    // With more attendees than capacity, their videos close so that the next group can take over.
    // Otherwise open videos stay, and the turn is skipped if no window is free.
    if (attendees > capacity) {
        m_pOwner->CloseAttendeeVideos();
    } else if (free == -1) {
        m_dwLastRotationTick = now;
        return;
    }
    // The owner's calls below may not change the member table; ids are collected first so
    // that a change could not leave the walk on a removed entry.
    std::vector<DWORD> ids;
    bool anyClear = false;
    for (const auto& [id, entry] : m_Members) {
        if (entry.info.UserType == MEETING_USER_ATTENDEE) {
            ids.push_back(id);
            anyClear = anyClear || entry.byShown == 0;
        }
    }
    // Every attendee has had a turn, so a new round starts. With attendees A to E and two windows,
    // the turns show AB, CD, E, then AB again.
    if (!anyClear) {
        for (DWORD id : ids) {
            m_Members[id].byShown = 0;
        }
    }
    // Passes repeat until one opens nothing; each opening sets a mark, so the loop ends.
    for (bool opened = true; opened;) {
        opened = false;
        for (DWORD id : ids) {
            MemberEntry* entry = FindMemberEntry(id);
            if (!entry || entry->byShown) {
                continue;
            }
            if (m_pOwner->GetFreeWindow() == -1) {
                break;
            }
            // Marked before the owner is called, so entry is not touched after a call that might
            // remove it.
            entry->byShown = 1;
            m_pOwner->OpenMemberVideo(id, 0, -1, -1, 0, 0);
            opened = true;
        }
    }
    m_dwLastRotationTick = now;
}
