// The receive table of the meeting link: each command's length rule, the change to the
// tables and the owner's event.

#include <algorithm>
#include <cstring>

#include "cms/CCMSMeetingMgr.h"
#include "cms/CMeetingCommands.h"
#include "cms/CMeetingSessionTCP.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"

namespace {
// UTF-8 bytes of the wire into a terminated ANSI field of fieldSize bytes.
void Utf8Field(const char* src, size_t srcLen, char* field, size_t fieldSize) {
    // The text is first copied into a local buffer because callers pass the same array as source
    // and field, as for channel.Name and info.Name. At most 256 source bytes are taken; longer
    // input is cut there.
    char copy[256];
    const size_t n = std::min(srcLen, sizeof(copy));
    memcpy(copy, src, n);
    memset(field, 0, fieldSize);
    // Passing fieldSize - 1 keeps the last byte out of the conversion, so the zero written by
    // memset stays as the terminator.
    Utf8ToAnsiBytes(copy, n, field, fieldSize - 1);
}

// The length of the longest prefix of s[0..n) that ends on a UTF-8 character boundary.
size_t Utf8Boundary(const BYTE* s, size_t n) {
    // Steps back over at most three continuation bytes (10xxxxxx) to reach the lead byte of the
    // last character. With n = 200 and the text ending in E4 BD, start stops at 199, the lead E4
    // at index 198 needs 3 bytes but only 2 are there, and the result is 198.
    size_t start = n;
    while (start > 0 && (s[start - 1] & 0xC0) == 0x80 && n - start < 3) {
        --start;
    }
    // Reached for empty input, or when only continuation bytes precede n; there is no lead byte to
    // judge by, so the length stays as given.
    if (start == 0) {
        return n;
    }
    const BYTE lead = s[start - 1];
    // A byte below 0xC0 counts as a one-byte character, so malformed text with too many
    // continuation bytes is not shortened.
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return (n - (start - 1) < need) ? start - 1 : n;
}

// The parameter is an int so that a negative wire count survives until the clamp: byte 0xFF read
// as int8_t is -1 and becomes 0. Loops over Channels rely on the upper limit.
int8_t ClampChannels(int v) {
    return static_cast<int8_t>(std::clamp(v, 0, MEETING_MEMBER_CHANNELS));
}

// start + minutes x 60 as a 64-bit value.
uint64_t EndTime(DWORD start, int8_t minutes) {
    // Widening before the addition keeps the carry: start 0xFFFFFFF0 plus 1 minute gives
    // 0x10000002C, which callers pass on as low half 0x2C and high half 1. Since minutes is
    // signed, a negative value puts the end before the start.
    return static_cast<uint64_t>(static_cast<int64_t>(start) + static_cast<int64_t>(minutes) * 60);
}

// The permission bit of each MEETING_PERMISSION kind.
constexpr BYTE kPermissionBits[5] = {0x01, 0x10, 0x08, 0x20, 0x40};

// Offsets inside an endpoint's 24-byte window entry (the layout of a member channel).
constexpr size_t kEntryScreen = 13, kEntryWindow = 14, kEntryVideoOn = 15, kEntryAudioOn = 16,
                 kEntryMode = 17, kEntryMode2 = 18, kEntryFocused = 20;
}  // namespace

void CMeetingSessionTCP::DispatchPacket(DWORD cmd, DWORD peer, const BYTE* data, int32_t len) {
    // Unknown commands and disallowed lengths end here, before a table or the owner is touched.
    // Many cases below read fixed offsets without testing len themselves, so a command's length
    // rule has to cover the highest byte its case reads, for example data[8] for
    // CMS_MSG_SOURCE_OPEN.
    const tag_MEETING_COMMAND* command = FindMeetingCommand(cmd);
    if (!command || !MeetingLengthAllowed(*command, len)) {
        return;
    }
    CCMSMeetingMgr* owner = m_pOwner;
    switch (cmd) {
        case CMS_MSG_MEETING_AV_CHANNEL: {
            tag_MEETING_AV_CHANNEL channel;
            memcpy(&channel, data, sizeof(channel));
            // Index comes off the wire and is the subscript into m_AVChannels, so a value outside
            // the table drops the message without an event.
            if (channel.Index >= MEETING_AV_CHANNELS) {
                return;
            }
            // The converted name gets only the first 32 bytes of the field, 31 characters and a
            // zero; the memset then removes what is left of the UTF-8 text behind it.
            Utf8Field(channel.Name, sizeof(channel.Name), channel.Name, 32);
            memset(channel.Name + 32, 0, sizeof(channel.Name) - 32);
            // The event comes before the store, so during it GetAVChannel still returns the
            // previous entry.
            owner->OnMeetingAVChannel(&channel);
            m_AVChannels[channel.Index] = channel;
            break;
        }
        case CMS_MSG_MEETING_CHANNEL_CONTROL:
            owner->OnMeetingChannelControl(peer, data, len);
            break;
        case CMS_MSG_MEETING_H323:
            OnH323(data, len);
            break;
        case CMS_MSG_MEETING_STATE: {
            memcpy(&m_MeetingState, data, sizeof(m_MeetingState));
            // The own member's 0x20 bit mirrors bit 0 of AllMuted, and its other permission bits
            // are kept: Permissions 0x51 with AllMuted 1 becomes 0x71. Without an own member only
            // the state block changes.
            if (tag_MEETING_MEMBER_INFO* own = FindMember(0)) {
                own->Permissions = static_cast<BYTE>((own->Permissions & ~0x20) |
                                                     ((m_MeetingState.AllMuted & 1) << 5));
            }
            owner->OnMeetingStateChanged(&m_MeetingState);
            break;
        }
        case CMS_MSG_MEETING_GROUPS:
            OnGroups(data, len);
            break;
        case CMS_MSG_MEETING_USERS:
            OnUsers(data, len);
            break;
        case CMS_MSG_MEMBER_JOIN: {
            tag_MEETING_MEMBER_INFO member;
            memcpy(&member, data, sizeof(member));
            // AddMember clamps its own stored copy, but the event below is given this local
            // record, so it has to be clamped here too.
            member.ChannelCount = ClampChannels(member.ChannelCount);
            AddMember(member);
            // Gives the member's UserID a user record with an empty name until the user list
            // brings the real one. A record already present is kept.
            if (!m_Users.count(member.UserID)) {
                tag_MEETING_USER_INFO user{};
                user.UserID = member.UserID;
                m_Users.emplace(member.UserID, user);
            }
            owner->OnMemberJoined(&member);
            break;
        }
        case CMS_MSG_MEMBER_LEAVE:
            // The owner is told first so that it can still look the member up by its id; after the
            // erase, pointers to that entry are dead.
            owner->OnMemberLeft(peer);
            m_Members.erase(peer);
            break;
        case CMS_MSG_MEMBER_CHANNELS: {
            // The byte is read as signed, so 0x80 to 0xFF count as negative and become 0. The
            // owner receives the clamped count even when the peer is not in the table.
            const int8_t count = ClampChannels(static_cast<int8_t>(data[0]));
            if (tag_MEETING_MEMBER_INFO* member = FindMember(peer)) {
                member->ChannelCount = count;
            }
            owner->OnMemberChannelCount(peer, count);
            break;
        }
        case CMS_MSG_MEETING_LAYOUT:
            // The layout lives inside the login reply, so users of GetLoginReply see the current
            // one and not the one from login time.
            memcpy(&m_LoginReply.Layout, data, sizeof(m_LoginReply.Layout));
            owner->OnMeetingLayout(&m_LoginReply.Layout);
            break;
        case CMS_MSG_MAX_SPEAKERS:
            // This message and the next two each change one byte of the state block but raise the
            // same event as a full state message, with the whole block. They leave the own
            // member's permissions alone.
            m_MeetingState.MaxSpeakers = data[0];
            owner->OnMeetingStateChanged(&m_MeetingState);
            break;
        case CMS_MSG_HOSTS_SPEAK:
            m_MeetingState.AllHostsSpeak = data[0];
            owner->OnMeetingStateChanged(&m_MeetingState);
            break;
        case CMS_MSG_ATTENDEES_SPEAK:
            m_MeetingState.AllAttendeesSpeak = data[0];
            owner->OnMeetingStateChanged(&m_MeetingState);
            break;
        case CMS_MSG_MEMBER_SPEAK: {
            const DWORD memberId = GetU32LE(data);
            const BYTE channel = data[4], on = data[5];
            tag_MEETING_MEMBER_INFO* member = FindMember(memberId);
            // The channel test guards the Channels array. The event below goes out even if the
            // member is unknown or the channel is out of range, so a handler must not use the
            // channel as an index unchecked.
            if (member && channel < MEETING_MEMBER_CHANNELS) {
                member->Channels[channel].AudioOn = on;
            }
            owner->OnMemberSpeak(memberId, channel, on);
            break;
        }
        case CMS_MSG_SOURCE_OPEN: {
            // Source messages share a packed start: kind in byte 0, id in bytes 1 to 4, channel in
            // byte 5. For an open, 07 00 00 00 at byte 1 followed by 01 02 03 01 means id 7,
            // channel 1, screen 2, window 3, mode 1.
            const BYTE kind = data[0], channel = data[5];
            const DWORD id = GetU32LE(data + 1);
            ApplySourceOpen(kind, id, channel, data[6], data[7], data[8]);
            owner->OnSourceOpen(kind, id, channel, data[6], data[7], data[8]);
            break;
        }
        case CMS_MSG_SOURCE_CLOSE: {
            const BYTE kind = data[0], channel = data[5], flag = data[6];
            const DWORD id = GetU32LE(data + 1);
            OnSourceClose(kind, id, channel, flag);
            owner->OnSourceClose(kind, id, channel, flag);
            break;
        }
        case CMS_MSG_SOURCE_MOVE: {
            const BYTE kind = data[0], channel = data[5];
            const DWORD id = GetU32LE(data + 1);
            // The true marks a change received from the server; for members and the whiteboard it
            // is treated differently from a change made by a local request.
            ApplySourceMove(kind, id, channel, data[6], data[7], true);
            owner->OnSourceMove(kind, id, channel, data[6], data[7]);
            break;
        }
        case CMS_MSG_SOURCE_FOCUS: {
            const BYTE kind = data[0], channel = data[5];
            const DWORD id = GetU32LE(data + 1);
            ApplySourceFocus(kind, id, channel, data[6], true);
            owner->OnSourceFocus(kind, id, channel, data[6]);
            break;
        }
        case CMS_MSG_FULL_SCREEN:
            m_MeetingState.FullScreen = data[0];
            owner->OnFullScreen(data[0]);
            break;
        case CMS_MSG_SOURCES_CLEAR:
            // Resets the placement, on flags and modes of each member's channels up to its
            // ChannelCount. Focused, the two AV channels and the endpoint windows are not changed.
            for (auto& [id, entry] : m_Members) {
                const int count = ClampChannels(entry.info.ChannelCount);
                for (int i = 0; i < count; ++i) {
                    tag_MEETING_MEMBER_CHANNEL& c = entry.info.Channels[i];
                    c.Screen = c.Window = c.VideoOn = c.AudioOn = c.Mode = c.Mode2 = 0;
                }
            }
            owner->OnSourcesCleared();
            break;
        case CMS_MSG_REMOTE_SETTINGS_QUERY:
            owner->OnRemoteSettingsQuery(peer, data[0], data[1]);
            break;
        case CMS_MSG_REMOTE_SETTINGS:
            owner->OnRemoteSettings(peer, data, len);
            break;
        case CMS_MSG_REMOTE_SETTINGS_SET:
            owner->OnRemoteSettingsSet(peer, data, len);
            break;
        case CMS_MSG_MEMBER_PERMISSION:
            // The message has kind, on and then the member id, while the event takes the id first.
            // An id of 0 stands for all members.
            OnPermission(data[0], data[1], GetU32LE(data + 2));
            owner->OnMemberPermission(GetU32LE(data + 2), data[0], data[1]);
            break;
        case CMS_MSG_MEMBER_KICK:
            // No table changes here. If the owner responds by calling StopSession, the queue is
            // emptied and the loop in ProcessReceived ends.
            owner->OnKicked(peer);
            break;
        case CMS_MSG_WHITEBOARD_STATE:
            // WhiteboardOpen also decides whether later move and focus messages from the server
            // are applied to the whiteboard.
            m_MeetingState.WhiteboardOpen = data[0];
            m_MeetingState.WhiteboardWindow = data[1];
            owner->OnMeetingStateChanged(&m_MeetingState);
            break;
        case CMS_MSG_WHITEBOARD_DATA:
            owner->OnWhiteboardData(data, len);
            break;
        case CMS_MSG_REGISTER:
            OnRegister(peer, data, len);
            break;
        case CMS_MSG_VOTE:
            OnVote(peer, data, len);
            break;
        case CMS_MSG_CHANNEL_REQUEST: {
            tag_MEETING_CHANNEL_REQUEST request;
            // The record starts at the odd offset 1, after the flag byte, so it is copied into an
            // aligned local and not read in place.
            memcpy(&request, data + 1, sizeof(request));
            owner->OnChannelRequest(data[0] != 0, &request);
            break;
        }
        case CMS_MSG_83030:
            owner->OnMeetingFlag83030(data[0] != 0);
            break;
        default:
            break;
    }
}

void CMeetingSessionTCP::AddMember(const tag_MEETING_MEMBER_INFO& member) {
    // The first record for a MemberID wins: a repeated join leaves the stored entry, its channels
    // and its shown flag as they are. To replace one, it must be erased first.
    if (m_Members.count(member.MemberID)) {
        return;
    }
    // Value-initialising sets byShown to 0, so a new member starts as not yet shown in the
    // rotation.
    MemberEntry entry{};
    entry.info = member;
    entry.info.ChannelCount = ClampChannels(member.ChannelCount);
    m_Members.emplace(member.MemberID, entry);
}

void CMeetingSessionTCP::OnGroups(const BYTE* data, int32_t len) {
    ByteReader reader(data, static_cast<size_t>(len));
    const DWORD count = reader.U32();
    // The count from the wire is only an upper limit; the loop also ends once fewer than 16 bytes
    // remain, the fixed part of an entry before its name. A count of 1000 with two entries of data
    // therefore yields two groups.
    for (DWORD i = 0; i < count && reader.Has(16); ++i) {
        tag_MEETING_GROUP_INFO group{};
        group.GroupID = reader.U32();
        group.ParentID = reader.U32();
        reader.U32();
        const BYTE n = reader.U8();
        reader.U8();
        reader.U16();
        char name[MEETING_NAME_SIZE];
        // The size test has to come before the read, as n can be up to 255. The name is not
        // terminated here; its length is handed to Utf8Field instead.
        if (n >= MEETING_NAME_SIZE || !reader.Bytes(name, n)) {
            return;  // a bad entry ends the list
        }
        Utf8Field(name, n, group.Name, sizeof(group.Name));
        // A group with the same id is overwritten and the others stay, so a list is merged into
        // the table. Groups stored before a bad entry are kept too.
        m_Groups[group.GroupID] = group;
        m_pOwner->OnMeetingGroup(group.GroupID, group.ParentID, group.Name);
    }
}

void CMeetingSessionTCP::OnUsers(const BYTE* data, int32_t len) {
    ByteReader reader(data, static_cast<size_t>(len));
    const DWORD count = reader.U32();
    for (DWORD i = 0; i < count && reader.Has(16); ++i) {
        tag_MEETING_USER_INFO user{};
        user.GroupID = reader.U32();
        user.UserID = reader.U32();
        user.ValueA = reader.U32();
        // Looks ahead at the four bytes that the next three reads take apart, so it must come
        // before them. Bytes 02 05 00 00 give value12 = 0x502, ValueB = 2 and a name length of 5.
        // Has(16) has already ensured they are there.
        const DWORD value12 = GetU32LE(data + reader.Position());
        user.ValueB = reader.U8();
        const BYTE n = reader.U8();
        reader.U16();
        char name[MEETING_NAME_SIZE];
        if (n >= MEETING_NAME_SIZE || !reader.Bytes(name, n)) {
            return;
        }
        Utf8Field(name, n, user.Name, sizeof(user.Name));
        // Overwrites an earlier record of this user, including the nameless one that a member join
        // may have created.
        m_Users[user.UserID] = user;
        m_pOwner->OnMeetingUser(value12, user.UserID, user.GroupID, user.Name);
        // If the user is already in the meeting as a member, the join event is raised again now
        // that the name is known. A handler must therefore accept repeated joins for one member.
        if (tag_MEETING_MEMBER_INFO* member = FindMemberByUser(user.UserID)) {
            m_pOwner->OnMemberJoined(member);
        }
    }
}

void CMeetingSessionTCP::OnH323(const BYTE* data, int32_t /*len*/) {
    // Both handled operations carry the same endpoint record from byte 1 on; other operations are
    // ignored without an event.
    const BYTE op = data[0];
    if (op != H323_OP_ENDPOINT_INFO && op != H323_OP_ENDPOINT_STATE) {
        return;
    }
    tag_H323_ENDPOINT_INFO info;
    memcpy(&info, data + 1, sizeof(info));
    Utf8Field(info.Name, sizeof(info.Name), info.Name, sizeof(info.Name));
    if (op == H323_OP_ENDPOINT_INFO) {
        SetEndPoint(&info);
        m_pOwner->OnH323EndpointInfo(&info);
        return;
    }
    {
        // A state message updates an endpoint only if it is already listed and never adds one. The
        // inner block releases the lock before the owner is called, so the event does not run
        // under it.
        ZRAutoLock lock(GetEndPointLock());
        if (tag_H323_ENDPOINT_INFO* present = FindEndPoint(info.ID)) {
            *present = info;
        }
    }
    m_pOwner->OnH323EndpointState(&info);
}

void CMeetingSessionTCP::ApplySourceOpen(BYTE kind, DWORD id, BYTE channel, BYTE screen,
                                         BYTE window, BYTE mode) {
    // This limit covers member channels; the AV channels and endpoint windows have their own
    // counts and are tested again in their branches.
    if (channel >= MEETING_MEMBER_CHANNELS) {
        return;
    }
    if (kind == SOURCE_MEMBER) {
        if (tag_MEETING_MEMBER_INFO* member = FindMember(id)) {
            tag_MEETING_MEMBER_CHANNEL& c = member->Channels[channel];
            c.Screen = screen;
            c.Window = window;
            // Opening turns on video and audio together and writes the mode to both mode fields,
            // whatever the channel held before.
            c.VideoOn = c.AudioOn = 1;
            c.Mode = c.Mode2 = mode;
        }
    } else if (kind == SOURCE_AV_CHANNEL) {
        // For this kind the channel number alone selects the entry; id is not used.
        if (channel < MEETING_AV_CHANNELS) {
            tag_MEETING_AV_CHANNEL& c = m_AVChannels[channel];
            c.Screen = screen;
            c.Window = window;
            c.VideoOn = c.AudioOn = 1;
            c.Mode = c.Mode2 = mode;
        }
    } else if (kind == SOURCE_H323_ENDPOINT && channel < H323_WINDOW_ENTRIES) {
        // The lock is held from the lookup until the last byte is written, because the pointer
        // leads into the shared endpoint list.
        ZRAutoLock lock(GetEndPointLock());
        if (tag_H323_ENDPOINT_INFO* info = FindEndPoint(id)) {
            BYTE* e = info->Windows[channel];
            e[kEntryScreen] = screen;
            e[kEntryWindow] = window;
            e[kEntryVideoOn] = e[kEntryAudioOn] = 1;
            e[kEntryMode] = e[kEntryMode2] = mode;
        }
    }
}

void CMeetingSessionTCP::OnSourceClose(BYTE kind, DWORD id, BYTE channel, BYTE flag) {
    if (channel >= MEETING_MEMBER_CHANNELS) {
        return;
    }
    if (kind == SOURCE_MEMBER) {
        if (tag_MEETING_MEMBER_INFO* member = FindMember(id)) {
            tag_MEETING_MEMBER_CHANNEL& c = member->Channels[channel];
            c.Mode = c.Mode2 = 0;
            // A non-zero flag ends only the modes and leaves the member's channel with its screen,
            // window, video and audio. Zero clears those as well. AV channels and endpoints ignore
            // the flag and are cleared in both cases.
            if (flag == 0) {
                c.Screen = c.Window = c.VideoOn = c.AudioOn = 0;
            }
        }
    } else if (kind == SOURCE_AV_CHANNEL) {
        if (channel < MEETING_AV_CHANNELS) {
            tag_MEETING_AV_CHANNEL& c = m_AVChannels[channel];
            c.VideoOn = c.AudioOn = c.Mode = c.Mode2 = c.Screen = c.Window = 0;
        }
    } else if (kind == SOURCE_H323_ENDPOINT && channel < H323_WINDOW_ENTRIES) {
        ZRAutoLock lock(GetEndPointLock());
        if (tag_H323_ENDPOINT_INFO* info = FindEndPoint(id)) {
            // Six bytes from offset 13 cover 13 to 18: screen, window, the two on flags and the
            // two modes. The focus byte at 20 lies outside and is kept.
            memset(info->Windows[channel] + kEntryScreen, 0, 6);
        }
    }
}

void CMeetingSessionTCP::ApplySourceMove(BYTE kind, DWORD id, BYTE channel, BYTE screen,
                                         BYTE window, bool fromServer) {
    if (channel >= MEETING_MEMBER_CHANNELS) {
        return;
    }
    if (kind == SOURCE_MEMBER) {
        // A local request does not move a member's channel in the table; that waits for the
        // server's own message.
        tag_MEETING_MEMBER_INFO* member = fromServer ? FindMember(id) : nullptr;
        if (member) {
            member->Channels[channel].Screen = screen;
            member->Channels[channel].Window = window;
        }
    } else if (kind == SOURCE_WHITEBOARD) {
        // A local request stores the window even while the whiteboard is closed, whereas a server
        // move counts only while it is open.
        if (!fromServer || m_MeetingState.WhiteboardOpen) {
            m_MeetingState.WhiteboardWindow = window;
        }
    } else if (kind == SOURCE_AV_CHANNEL) {
        tag_MEETING_AV_CHANNEL* c = GetAVChannel(channel);
        // Only an open channel with a non-zero mode can be moved. After a close both fields are 0,
        // so a late move cannot give the closed channel a new place.
        if (c && c->VideoOn && c->Mode) {
            c->Screen = screen;
            c->Window = window;
        }
    } else if (kind == SOURCE_H323_ENDPOINT && channel < H323_WINDOW_ENTRIES) {
        ZRAutoLock lock(GetEndPointLock());
        if (tag_H323_ENDPOINT_INFO* info = FindEndPoint(id)) {
            BYTE* e = info->Windows[channel];
            if (e[kEntryVideoOn] && e[kEntryMode]) {
                e[kEntryScreen] = screen;
                e[kEntryWindow] = window;
            }
        }
    }
}

void CMeetingSessionTCP::ApplySourceFocus(BYTE kind, DWORD id, BYTE channel, BYTE on,
                                          bool fromServer) {
    if (channel >= MEETING_MEMBER_CHANNELS) {
        return;
    }
    if (kind == SOURCE_MEMBER) {
        // As with a move, a member's focus changes only on the server's message, not when the
        // request is made.
        tag_MEETING_MEMBER_INFO* member = fromServer ? FindMember(id) : nullptr;
        if (member) {
            member->Channels[channel].Focused = on;
        }
    } else if (kind == SOURCE_WHITEBOARD) {
        if (!fromServer || m_MeetingState.WhiteboardOpen) {
            m_MeetingState.WhiteboardFocused = on;
        }
    } else if (kind == SOURCE_AV_CHANNEL) {
        tag_MEETING_AV_CHANNEL* c = GetAVChannel(channel);
        if (c && c->VideoOn && c->Mode) {
            c->Focused = on;
        }
    } else if (kind == SOURCE_H323_ENDPOINT && channel < H323_WINDOW_ENTRIES) {
        ZRAutoLock lock(GetEndPointLock());
        if (tag_H323_ENDPOINT_INFO* info = FindEndPoint(id)) {
            BYTE* e = info->Windows[channel];
            // Focus has the same condition as a move: the window needs video on and a non-zero
            // mode, otherwise the byte stays as it was.
            if (e[kEntryVideoOn] && e[kEntryMode]) {
                e[kEntryFocused] = on;
            }
        }
    }
}

void CMeetingSessionTCP::OnPermission(BYTE kind, BYTE on, DWORD memberId) {
    // kind indexes the five entries of kPermissionBits, so larger values are dropped here.
    // DispatchPacket still raises its event for them.
    if (kind >= 5) {
        return;
    }
    const BYTE bit = kPermissionBits[kind];
    auto apply = [&](tag_MEETING_MEMBER_INFO& m) {
        // Only the one bit changes: for kind 1 the bit is 0x10, so Permissions 0x31 with on = 0
        // becomes 0x21.
        m.Permissions = static_cast<BYTE>(on ? (m.Permissions | bit) : (m.Permissions & ~bit));
    };
    // Here 0 means all members, while FindMember takes 0 as the own member, so this test has to
    // come before the lookup.
    if (memberId == 0) {
        for (auto& [id, entry] : m_Members) {
            apply(entry.info);
        }
        // Muting or unmuting everyone also updates the state block, so that AllMuted agrees with
        // the members' bits.
        if (kind == REMOTE_MUTE) {
            m_MeetingState.AllMuted = on;
        }
    } else if (MemberEntry* entry = FindMemberEntry(memberId)) {
        apply(entry->info);
    }
}

void CMeetingSessionTCP::OnRegister(DWORD peer, const BYTE* data, int32_t len) {
    const BYTE op = data[0];
    // An operation counts only with its expected length; otherwise neither the running flag nor
    // the owner sees it.
    if (op == REGISTER_OP_STOP && len == 5) {
        m_MeetingState.RegisterRunning = 0;
        m_pOwner->OnRegisterStop(peer, GetU32LE(data + 1), 0);
    } else if (op == REGISTER_OP_START && len == 6) {
        m_MeetingState.RegisterRunning = 1;
        const DWORD start = GetU32LE(data + 2);
        // Byte 1 is the duration in minutes and bytes 2 to 5 the start: start 1000 with 5 minutes
        // ends at 1300. The event takes both times as low and high halves, and the start's high
        // half is 0.
        const uint64_t end = EndTime(start, static_cast<int8_t>(data[1]));
        m_pOwner->OnRegisterStart(peer, start, 0, static_cast<DWORD>(end),
                                  static_cast<DWORD>(end >> 32));
    } else if (op == REGISTER_OP_REPLY && len >= 10) {
        // The text is bounded by what arrived; a 10-byte answer has an empty one.
        const size_t n = std::min<size_t>(data[9], static_cast<size_t>(len) - 10);
        char text[255] = {};
        // The text follows a 10-byte head whose last byte gives its length. If that says 20 but
        // the frame has 14 bytes, only 4 are converted.
        Utf8Field(reinterpret_cast<const char*>(data + 10), n, text, sizeof(text));
        m_pOwner->OnRegisterReply(peer, GetU32LE(data + 5), 0, text);
    }
}

void CMeetingSessionTCP::OnVote(DWORD peer, const BYTE* data, int32_t len) {
    const BYTE op = data[0];
    if (op == VOTE_OP_STOP && len == 5) {
        m_MeetingState.VoteRunning = 0;
        m_pOwner->OnVoteStop(peer, GetU32LE(data + 1), 0);
    } else if (op == VOTE_OP_START && len >= 19) {
        m_MeetingState.VoteRunning = 1;
        const DWORD start = GetU32LE(data + 2);
        const uint64_t end = EndTime(start, static_cast<int8_t>(data[1]));
        // The title follows a 19-byte head with its length in byte 18; a stated 200 in a 60-byte
        // frame gives 41. The len >= 19 test above keeps the subtraction from wrapping.
        size_t n = std::min<size_t>(data[18], static_cast<size_t>(len) - 19);
        if (n > MEETING_TEXT_MAX_UTF8) {
            // The cut moves back to the end of a whole character, so the conversion is not given
            // half of one. More than the maximum has arrived at this point, so the bytes
            // Utf8Boundary reads are all present.
            n = Utf8Boundary(data + 19, MEETING_TEXT_MAX_UTF8);
        }
        char title[255] = {};
        Utf8Field(reinterpret_cast<const char*>(data + 19), n, title, sizeof(title));
        // The values at bytes 6, 10 and 14 are passed on unchanged and are not kept in the tables;
        // only VoteRunning is.
        m_pOwner->OnVoteStart(peer, start, 0, static_cast<DWORD>(end),
                              static_cast<DWORD>(end >> 32), title, GetU32LE(data + 6),
                              GetU32LE(data + 10), GetU32LE(data + 14));
    } else if (op == VOTE_OP_ANSWER && len == 10) {
        // An answer changes no table: byte 1 and the value at byte 6 go straight to the owner.
        m_pOwner->OnVoteAnswer(peer, GetU32LE(data + 6), 0, data[1]);
    }
}
