// The requests the terminal sends into a meeting, each with its requirement and the local
// change it makes before sending; the H.323 endpoint operations, the device share and the
// invitations on the management-server link.

#include <cstring>
#include <ctime>
#include <vector>

#include "cms/CCMSMeetingMgr.h"
#include "cms/CMeetingCommands.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "platform/Tick.h"

namespace {
// Little-endian payload writer.
struct Payload {
    // Fields lie one after another with no padding or tags, so the order of the chained calls is
    // the wire layout; moving a call changes the frame.
    std::vector<BYTE> b;
    Payload& U8(BYTE v) {
        b.push_back(v);
        return *this;
    }
    Payload& U32(DWORD v) {
        // Low byte first by shifting, so host byte order plays no part: 0x01020304 is appended as
        // 04 03 02 01.
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<BYTE>(v >> (8 * i)));
        }
        return *this;
    }
    // A length of 0 appends nothing, so an empty text needs no special case in the callers.
    Payload& Bytes(const void* p, size_t n) {
        const BYTE* q = static_cast<const BYTE*>(p);
        b.insert(b.end(), q, q + n);
        return *this;
    }
};

// The ANSI text as UTF-8, at most 250 bytes, cut on a character boundary.
std::vector<BYTE> Utf8Text(const char* ansi) {
    // The limit also keeps the size within the single length byte that SendRegisterReply and
    // StartVote write before the text. A null text gives an empty result.
    char out[MEETING_TEXT_MAX_UTF8];
    const size_t n = ansi ? AnsiToUtf8Bytes(ansi, strlen(ansi), out, sizeof(out)) : 0;
    return std::vector<BYTE>(out, out + n);
}

// An ANSI field converted in place to UTF-8 that fits the field with its terminator.
void FieldToUtf8(char* field, size_t size) {
    // A second buffer is needed because UTF-8 can be longer than the ANSI text and would overwrite
    // input not yet read. It starts zeroed and the conversion may fill only size - 1 bytes, so the
    // last byte stays the terminator.
    std::vector<char> out(size, 0);
    AnsiToUtf8Bytes(field, size, out.data(), size - 1);
    memcpy(field, out.data(), size);
}

// The seconds since 1970 cut to 32 bits, the width of the time field in the roll-call reply and
// the vote answer.
DWORD Now1970() { return static_cast<DWORD>(time(nullptr)); }
}  // namespace

// The member id 0 asks for the type of the own member. Callers test the result for null and then
// drop the request before touching any state.
CMeetingSessionTCP* CCMSMeetingMgr::ManagerLink() {
    const int32_t role = GetMeetingUserType(0);
    return (role == MEETING_USER_CONTROLLER || role == MEETING_USER_HOST) ? m_pMeetingLink.get()
                                                                          : nullptr;
}

CMeetingSessionTCP* CCMSMeetingMgr::RoomLink() {
    return GetMeetingState() == MEETING_STATE_IN_ROOM ? m_pMeetingLink.get() : nullptr;
}

// The flag in the state block covers the meeting as a whole, while SetSpeakByUserType carries the
// same value to the members of that role; both are set so that the local picture matches the frame
// sent.
void CCMSMeetingMgr::SetAttendeesSpeak(BYTE on) {
    if (CMeetingSessionTCP* link = ManagerLink()) {
        link->GetMeetingStateBlock()->AllAttendeesSpeak = on;
        link->SetSpeakByUserType(MEETING_USER_ATTENDEE, on);
        link->SendPacket(0, CMS_MSG_ATTENDEES_SPEAK, &on, 1);
    }
}

void CCMSMeetingMgr::SetHostsSpeak(BYTE on) {
    if (CMeetingSessionTCP* link = ManagerLink()) {
        link->GetMeetingStateBlock()->AllHostsSpeak = on;
        link->SetSpeakByUserType(MEETING_USER_HOST, on);
        link->SendPacket(0, CMS_MSG_HOSTS_SPEAK, &on, 1);
    }
}

void CCMSMeetingMgr::SetMaxSpeakers(BYTE n) {
    if (CMeetingSessionTCP* link = ManagerLink()) {
        link->GetMeetingStateBlock()->MaxSpeakers = n;
        link->SendPacket(0, CMS_MSG_MAX_SPEAKERS, &n, 1);
    }
}

void CCMSMeetingMgr::SetFullScreen(BYTE on) {
    if (CMeetingSessionTCP* link = ManagerLink()) {
        link->GetMeetingStateBlock()->FullScreen = on;
        link->SendPacket(0, CMS_MSG_FULL_SCREEN, &on, 1);
    }
}

// The structure is sent as it lies in memory, so its packing and field order are the wire format.
// The copy in the login reply keeps the locally held layout equal to the one sent.
void CCMSMeetingMgr::SendMeetingLayout(const tag_VIDEO_WINDOWS_LAYOUT* layout) {
    CMeetingSessionTCP* link = ManagerLink();
    if (link && layout) {
        link->GetLoginReply()->Layout = *layout;
        link->SendPacket(0, CMS_MSG_MEETING_LAYOUT, layout, sizeof(*layout));
    }
}

// For member sources, the id sent is the member found (0 stands for the own member).
static DWORD ResolveSourceId(CMeetingSessionTCP* link, BYTE kind, DWORD id) {
    // Only member sources have the 0 shorthand; ids of other kinds go out unchanged.
    if (kind != SOURCE_MEMBER) {
        return id;
    }
    const tag_MEETING_MEMBER_INFO* member = link->FindMember(id);
    // An id the link does not know is passed through. If the own member is 57, id 0 becomes 57,
    // while an unknown 99 stays 99.
    return member ? member->MemberID : id;
}

void CCMSMeetingMgr::OpenSource(BYTE kind, DWORD id, BYTE channel, BYTE screen, BYTE window,
                                BYTE mode) {
    CMeetingSessionTCP* link = ManagerLink();
    // Endpoint sources have a fixed number of window entries, so the channel is checked before the
    // local apply; a refused request changes nothing and sends nothing. The limit applies to no
    // other kind here.
    if (!link || (kind == SOURCE_H323_ENDPOINT && channel >= H323_WINDOW_ENTRIES)) {
        return;
    }
    // The link gets the id as the caller gave it; only the frame carries the resolved one. The
    // frame is 9 bytes: kind, four id bytes, channel, screen, window and mode.
    link->ApplySourceOpen(kind, id, channel, screen, window, mode);
    Payload p;
    p.U8(kind).U32(ResolveSourceId(link, kind, id)).U8(channel).U8(screen).U8(window).U8(mode);
    link->SendPacket(0, CMS_MSG_SOURCE_OPEN, p.b.data(), static_cast<DWORD>(p.b.size()));
}

// Nothing is applied locally here, unlike in OpenSource, and the id is sent as given, so 0 is not
// replaced by the own member's id.
void CCMSMeetingMgr::CloseSource(BYTE kind, DWORD id, BYTE channel, BYTE flag) {
    if (CMeetingSessionTCP* link = ManagerLink()) {
        Payload p;
        p.U8(kind).U32(id).U8(channel).U8(flag);
        link->SendPacket(0, CMS_MSG_SOURCE_CLOSE, p.b.data(), static_cast<DWORD>(p.b.size()));
    }
}

// Uses the same endpoint channel limit and id resolution as OpenSource, with the move applied
// locally before the frame is built.
void CCMSMeetingMgr::MoveSource(BYTE kind, DWORD id, BYTE channel, BYTE screen, BYTE window) {
    CMeetingSessionTCP* link = ManagerLink();
    if (!link || (kind == SOURCE_H323_ENDPOINT && channel >= H323_WINDOW_ENTRIES)) {
        return;
    }
    link->ApplySourceMove(kind, id, channel, screen, window, false);
    Payload p;
    p.U8(kind).U32(ResolveSourceId(link, kind, id)).U8(channel).U8(screen).U8(window);
    link->SendPacket(0, CMS_MSG_SOURCE_MOVE, p.b.data(), static_cast<DWORD>(p.b.size()));
}

void CCMSMeetingMgr::FocusSource(BYTE kind, DWORD id, BYTE channel, BYTE on) {
    CMeetingSessionTCP* link = ManagerLink();
    if (!link || (kind == SOURCE_H323_ENDPOINT && channel >= H323_WINDOW_ENTRIES)) {
        return;
    }
    link->ApplySourceFocus(kind, id, channel, on, false);
    Payload p;
    p.U8(kind).U32(ResolveSourceId(link, kind, id)).U8(channel).U8(on);
    link->SendPacket(0, CMS_MSG_SOURCE_FOCUS, p.b.data(), static_cast<DWORD>(p.b.size()));
}

void CCMSMeetingMgr::ClearSources() {
    if (CMeetingSessionTCP* link = ManagerLink()) {
        link->SendPacket(0, CMS_MSG_SOURCES_CLEAR, nullptr, 0);
    }
}

void CCMSMeetingMgr::SetMemberSpeak(DWORD memberId, BYTE channel, BYTE on) {
    if (CMeetingSessionTCP* link = ManagerLink()) {
        tag_MEETING_MEMBER_INFO* member = link->FindMember(memberId);
        // The channel indexes the member's array, so it is checked first. When the member is
        // unknown or the channel is too high, only the local update and its event are skipped; the
        // frame still goes out.
        if (member && channel < MEETING_MEMBER_CHANNELS) {
            // The record holds strictly 0 or 1, while the event and the frame carry the caller's
            // value: with on = 2, AudioOn becomes 1 and 2 is sent. The record is set before the
            // event so that a handler reading it sees the new state.
            member->Channels[channel].AudioOn = on != 0 ? 1 : 0;
            OnMemberSpeakUpdated(0, memberId, channel, on);
        }
        Payload p;
        p.U32(memberId).U8(channel).U8(on);
        link->SendPacket(0, CMS_MSG_MEMBER_SPEAK, p.b.data(), static_cast<DWORD>(p.b.size()));
    }
}

// The member id is used twice, as the peer of the packet and as the last field of its payload.
void CCMSMeetingMgr::SetMemberPermission(DWORD memberId, BYTE kind, BYTE on) {
    if (CMeetingSessionTCP* link = ManagerLink()) {
        Payload p;
        p.U8(kind).U8(on).U32(memberId);
        link->SendPacket(memberId, CMS_MSG_MEMBER_PERMISSION, p.b.data(),
                         static_cast<DWORD>(p.b.size()));
    }
}

void CCMSMeetingMgr::KickMember(DWORD memberId) {
    if (m_pMeetingLink) {
        m_pMeetingLink->SendPacket(memberId, CMS_MSG_MEMBER_KICK, nullptr, 0);
    }
}

void CCMSMeetingMgr::QueryRemoteSettings(DWORD peer, BYTE channel, BYTE kind) {
    if (CMeetingSessionTCP* link = ManagerLink()) {
        const BYTE p[2] = {channel, kind};
        link->SendPacket(peer, CMS_MSG_REMOTE_SETTINGS_QUERY, p, 2);
    }
}

void CCMSMeetingMgr::SetRemoteSettings(DWORD peer, const void* data, int32_t len) {
    CMeetingSessionTCP* link = ManagerLink();
    // A negative length must stop here, since the cast to DWORD would turn -1 into 4294967295.
    // Zero is allowed and sends an empty payload.
    if (link && len >= 0) {
        link->SendPacket(peer, CMS_MSG_REMOTE_SETTINGS_SET, data, static_cast<DWORD>(len));
    }
}

// Needs only the room, not the manager role, so a terminal whose own member is an attendee can
// send its settings too.
void CCMSMeetingMgr::SendRemoteSettings(DWORD peer, const void* data, int32_t len) {
    CMeetingSessionTCP* link = RoomLink();
    if (link && len >= 0) {
        link->SendPacket(peer, CMS_MSG_REMOTE_SETTINGS, data, static_cast<DWORD>(len));
    }
}

void CCMSMeetingMgr::SetWhiteboardState(BYTE open, BYTE window) {
    if (CMeetingSessionTCP* link = m_pMeetingLink.get()) {
        link->GetMeetingStateBlock()->WhiteboardOpen = open;
        link->GetMeetingStateBlock()->WhiteboardWindow = window;
        const BYTE p[2] = {open, window};
        link->SendPacket(0, CMS_MSG_WHITEBOARD_STATE, p, 2);
    }
}

void CCMSMeetingMgr::SendWhiteboardData(const void* data, int32_t len) {
    // Stricter than the settings requests: null data or a length of 0 is dropped as well, so no
    // empty whiteboard frame leaves here.
    if (m_pMeetingLink && data && len > 0) {
        m_pMeetingLink->SendPacket(0, CMS_MSG_WHITEBOARD_DATA, data, static_cast<DWORD>(len));
    }
}

void CCMSMeetingMgr::SetRemoteRecord(bool on) {
    // Stored before the link is tested, so GetRemoteRecordState returns the new value even when
    // there is no link to send it on.
    m_iRemoteRecord = on ? 1 : 0;
    if (m_pMeetingLink) {
        const BYTE b = on ? 1 : 0;
        m_pMeetingLink->SendPacket(0, CMS_MSG_REMOTE_RECORD, &b, 1);
    }
}

// start selects the case: 0 begins a new roll call, noting the start tick and setting the running
// flag; any other value only sends the frame and leaves both untouched.
void CCMSMeetingMgr::StartRegister(DWORD peer, int32_t minutes, uint64_t start) {
    CMeetingSessionTCP* link = m_pMeetingLink.get();
    if (!link || minutes <= 0) {
        return;
    }
    if (start == 0) {
        m_dwRegisterStartTick = GetTickCount();
        link->GetMeetingStateBlock()->RegisterRunning = 1;
    }
    Payload p;
    // minutes travels in one byte, so callers must keep it within 1 to 255; 300 would go out as
    // 44. Only the low 32 bits of start are sent.
    p.U8(REGISTER_OP_START).U8(static_cast<BYTE>(minutes)).U32(static_cast<DWORD>(start));
    link->SendPacket(peer, CMS_MSG_REGISTER, p.b.data(), static_cast<DWORD>(p.b.size()));
}

void CCMSMeetingMgr::StopRegister(uint64_t start) {
    CMeetingSessionTCP* link = m_pMeetingLink.get();
    // A start of 0 is what StartRegister takes for a new roll call, so it cannot name one to stop;
    // the request is dropped with the running flag left as it was.
    if (!link || start == 0) {
        return;
    }
    link->GetMeetingStateBlock()->RegisterRunning = 0;
    Payload p;
    p.U8(REGISTER_OP_STOP).U32(static_cast<DWORD>(start));
    link->SendPacket(0, CMS_MSG_REGISTER, p.b.data(), static_cast<DWORD>(p.b.size()));
}

void CCMSMeetingMgr::SendRegisterReply(uint64_t start, const char* text) {
    if (CMeetingSessionTCP* link = m_pMeetingLink.get()) {
        const std::vector<BYTE> utf8 = Utf8Text(text);
        Payload p;
        p.U8(REGISTER_OP_REPLY).U32(static_cast<DWORD>(start)).U32(Now1970());
        // The length byte lets the receiver find the end of the text, which has no terminator. A
        // three-byte text makes a 13-byte frame: 1 + 4 + 4 + 1 + 3. A null text is sent with
        // length 0.
        p.U8(static_cast<BYTE>(utf8.size())).Bytes(utf8.data(), utf8.size());
        link->SendPacket(0, CMS_MSG_REGISTER, p.b.data(), static_cast<DWORD>(p.b.size()));
    }
}

// Follows the pattern of StartRegister: only start 0 notes the tick and sets the running flag, and
// minutes must fit one byte.
void CCMSMeetingMgr::StartVote(DWORD peer, int32_t minutes, const char* title, uint64_t start,
                               DWORD agree, DWORD oppose, DWORD abstain) {
    CMeetingSessionTCP* link = m_pMeetingLink.get();
    if (!link || minutes < 1) {
        return;
    }
    if (start == 0) {
        m_dwVoteStartTick = GetTickCount();
        link->GetMeetingStateBlock()->VoteRunning = 1;
    }
    const std::vector<BYTE> utf8 = Utf8Text(title);
    Payload p;
    p.U8(VOTE_OP_START).U8(static_cast<BYTE>(minutes)).U32(static_cast<DWORD>(start));
    // The three counts come before the title because the title is the only part of variable
    // length. The fixed part is 19 bytes, so a five-byte title gives a frame of 24.
    p.U32(agree).U32(oppose).U32(abstain).U8(static_cast<BYTE>(utf8.size()));
    p.Bytes(utf8.data(), utf8.size());
    link->SendPacket(peer, CMS_MSG_VOTE, p.b.data(), static_cast<DWORD>(p.b.size()));
}

void CCMSMeetingMgr::StopVote(uint64_t start) {
    CMeetingSessionTCP* link = m_pMeetingLink.get();
    // As in StopRegister, 0 names no vote, so the running flag is cleared only for a real start
    // value.
    if (!link || start == 0) {
        return;
    }
    link->GetMeetingStateBlock()->VoteRunning = 0;
    Payload p;
    p.U8(VOTE_OP_STOP).U32(static_cast<DWORD>(start));
    link->SendPacket(0, CMS_MSG_VOTE, p.b.data(), static_cast<DWORD>(p.b.size()));
}

void CCMSMeetingMgr::SendVoteAnswer(uint64_t start, BYTE answer) {
    if (CMeetingSessionTCP* link = m_pMeetingLink.get()) {
        Payload p;
        // The answer stands before the start value, whereas the roll-call reply puts its text
        // last. The frame is always 10 bytes: 1 + 1 + 4 + 4.
        p.U8(VOTE_OP_ANSWER).U8(answer).U32(static_cast<DWORD>(start)).U32(Now1970());
        link->SendPacket(0, CMS_MSG_VOTE, p.b.data(), static_cast<DWORD>(p.b.size()));
    }
}

void CCMSMeetingMgr::SendMeetingChannelControl(BYTE target, BYTE code, const void* data,
                                               int32_t len) {
    if (!m_pMeetingLink || len < 0) {
        return;
    }
    Payload p;
    p.U8(target).U8(code);
    // Null data leaves just the target and code bytes, whatever len says, so a control without a
    // body can be sent.
    if (data) {
        p.Bytes(data, static_cast<size_t>(len));
    }
    m_pMeetingLink->SendPacket(0, CMS_MSG_MEETING_CHANNEL_CONTROL, p.b.data(),
                               static_cast<DWORD>(p.b.size()));
}

// The shared sender of the endpoint operations below: one operation byte, then the body. It makes
// the link and length checks for them, and null data sends the operation byte alone.
void CCMSMeetingMgr::SendH323Op(BYTE op, const void* data, int32_t len) {
    if (!m_pMeetingLink || len < 0) {
        return;
    }
    Payload p;
    p.U8(op);
    if (data) {
        p.Bytes(data, static_cast<size_t>(len));
    }
    m_pMeetingLink->SendPacket(0, CMS_MSG_MEETING_H323, p.b.data(), static_cast<DWORD>(p.b.size()));
}

// Passes any command through with no role check and no change of local state; a caller that needs
// either must see to it itself.
void CCMSMeetingMgr::SendMeetingPacket(DWORD peer, DWORD cmd, const void* data, int32_t len) {
    if (m_pMeetingLink && len >= 0) {
        m_pMeetingLink->SendPacket(peer, cmd, data, static_cast<DWORD>(len));
    }
}

void CCMSMeetingMgr::AddH323Endpoint(const tag_H323_ENDPOINT_INFO* info) {
    if (info) {
        // Works on a copy because the name is converted in place; the caller's record must stay
        // ANSI.
        tag_H323_ENDPOINT_INFO wire = *info;
        FieldToUtf8(wire.Name, sizeof(wire.Name));
        SendH323Op(H323_OP_ADD, &wire, sizeof(wire));
    }
}

// Sends the whole record, not just the changed fields, so the caller must fill in every field,
// including those that stay the same.
void CCMSMeetingMgr::ModifyH323Endpoint(const tag_H323_ENDPOINT_INFO* info) {
    if (info) {
        tag_H323_ENDPOINT_INFO wire = *info;
        FieldToUtf8(wire.Name, sizeof(wire.Name));
        SendH323Op(H323_OP_MODIFY, &wire, sizeof(wire));
    }
}

// The same low-byte-first order as Payload::U32, in a vector that callers can extend with further
// fields.
static std::vector<BYTE> IdBytes(DWORD id) {
    return {static_cast<BYTE>(id), static_cast<BYTE>(id >> 8), static_cast<BYTE>(id >> 16),
            static_cast<BYTE>(id >> 24)};
}

// The temporary vector lives until the end of the full expression, and SendH323Op copies the bytes
// into its own payload, so the pointer stays valid for as long as it is used.
void CCMSMeetingMgr::DeleteH323Endpoint(DWORD id) { SendH323Op(H323_OP_DELETE, IdBytes(id).data(), 4); }
void CCMSMeetingMgr::CallH323Endpoint(DWORD id) { SendH323Op(H323_OP_CALL, IdBytes(id).data(), 4); }
void CCMSMeetingMgr::HangupH323Endpoint(DWORD id) { SendH323Op(H323_OP_HANGUP, IdBytes(id).data(), 4); }

void CCMSMeetingMgr::SendH323UserInput(DWORD id, const char* text) {
    std::vector<BYTE> p = IdBytes(id);
    if (text) {
        // The text goes out as it is, without UTF-8 conversion or terminator; its end follows from
        // the frame length. The text "12#" gives 4 + 3 = 7 bytes after the operation byte.
        p.insert(p.end(), text, text + strlen(text));
    }
    SendH323Op(H323_OP_USER_INPUT, p.data(), static_cast<int32_t>(p.size()));
}

void CCMSMeetingMgr::SetH323DualStream(DWORD id, BYTE on) {
    std::vector<BYTE> p = IdBytes(id);
    p.push_back(on);
    SendH323Op(H323_OP_DUAL_STREAM, p.data(), 5);
}

void CCMSMeetingMgr::RefreshH323Endpoints() { SendH323Op(H323_OP_LIST, nullptr, 0); }

void CCMSMeetingMgr::CallH323Address(const char* text) {
    // The link is tested here as well as in SendH323Op because the name lookup below uses it
    // directly.
    if (!m_pMeetingLink || !text || !text[0]) {
        return;
    }
    tag_H323_ENDPOINT_INFO found;
    // A known name is called by its id, so no second endpoint is added for it.
    if (m_pMeetingLink->FindEndPointByName(text, &found)) {
        CallH323Endpoint(found.ID);
        return;
    }
    // A new endpoint from the address; the server calls it once added.
    tag_H323_ENDPOINT_INFO info{};
    // The record is zeroed and at most size - 1 bytes are copied, so both fields stay terminated
    // and a longer text is cut. The address also serves as the name; AddH323Endpoint converts only
    // the name to UTF-8.
    memcpy(info.Address, text, strnlen(text, sizeof(info.Address) - 1));
    memcpy(info.Name, text, strnlen(text, sizeof(info.Name) - 1));
    info.Port = H323_DEFAULT_PORT;
    info.ChannelCount = 2;
    info.CreatedHere = 1;
    info.Connected = 1;
    AddH323Endpoint(&info);
}

bool CCMSMeetingMgr::ShareDeviceToMeeting(DWORD deviceId, BYTE on) {
    if (deviceId == 0 || !IsInMeeting()) {
        return false;
    }
    // Whatever can refuse the share is checked before the device is marked, so a false result
    // leaves its shared state unchanged.
    const tag_VTDU_ADDRESS* server = FindDeviceServer(deviceId);
    if (!server) {
        return false;
    }
    Payload p;
    // The server address is appended as the raw structure after 9 bytes of flag, device id and
    // stream key, so its memory layout is part of the wire format.
    p.U8(on).U32(deviceId).U32(GetMeetingMonitorStreamKey(deviceId)).Bytes(server, sizeof(*server));
    SetDeviceShared(deviceId, on);
    SendMeetingChannelControl(0, 13, p.b.data(), static_cast<int32_t>(p.b.size()));
    // True means the request was handed to the link; SendMeetingChannelControl reports no result,
    // so delivery is not known here.
    return true;
}

void CCMSMeetingMgr::SendMeetingInvite(DWORD peer, BYTE inviteType) {
    // A copy, because the three names are converted in place and m_JoinedRoom must keep its ANSI
    // texts; converting the member itself would encode them again on the next invitation.
    tag_MEETING_ROOM_INFO room = m_JoinedRoom;
    FieldToUtf8(room.RoomName, sizeof(room.RoomName));
    FieldToUtf8(room.McuName, sizeof(room.McuName));
    FieldToUtf8(room.HostName, sizeof(room.HostName));
    SendCallRelay(inviteType, peer, CMS_RELAY_MEETING_INVITE, &room, sizeof(room));
}

// The code travels as the first argument of the relay, where SendMeetingInvite puts the invitation
// type, so the reply needs no body.
void CCMSMeetingMgr::ReplyMeetingInvite(DWORD peer, BYTE code) {
    SendCallRelay(code, peer, CMS_RELAY_MEETING_REPLY, nullptr, 0);
}
