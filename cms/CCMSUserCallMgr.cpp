/*
 * Routes relayed user-call messages to event methods and builds the relays and group commands this
 * terminal sends. An incoming relay passes through OnRelay, which takes off the call-type byte,
 * checks the length and calls one virtual event. Outgoing call messages all end in SendCallRelay,
 * while the id lists are first gathered from the online users or the channels and split up by
 * SendIdList. The id lists and AnnounceCallMember stamp their frames with the stored call type, so
 * SetCallState has to run before them.
 */
#include "cms/CCMSUserCallMgr.h"

#include <cstring>
#include <vector>

#include "cms/CMSCommands.h"
#include "framework/runtime/ZRCodePage.h"
#include "platform/ByteOrder.h"

namespace {
constexpr size_t kRelayHead = 5;  // u32 relay type, u8 call type
constexpr size_t kGroupNameMax = 60;  // UTF-8 bytes with the NUL
// Compared with strlen, so it counts bytes of the ANSI text; a double-byte character uses up two.
constexpr size_t kGroupNameChars = 59;
constexpr int32_t kGroupNameUnits = 60;

// Byte length of the whole u32 values in an id list.
int32_t WholeIds(int32_t len) { return len - len % 4; }
}  // namespace

CCMSUserCallMgr::CCMSUserCallMgr() = default;
CCMSUserCallMgr::~CCMSUserCallMgr() = default;

void CCMSUserCallMgr::OnCallRequest(BYTE, DWORD) {}
void CCMSUserCallMgr::OnCallAccepted(BYTE, DWORD, const BYTE*, int32_t) {}
void CCMSUserCallMgr::OnCallRejected(BYTE, DWORD) {}
void CCMSUserCallMgr::OnCallBusy(BYTE, DWORD) {}
void CCMSUserCallMgr::OnCallConnect(BYTE, DWORD, const BYTE*, int32_t) {}
void CCMSUserCallMgr::OnCallHangup(BYTE, DWORD, DWORD) {}
void CCMSUserCallMgr::OnCallMemberList(const BYTE*, int32_t, DWORD) {}
void CCMSUserCallMgr::OnCallChannelsShared(const BYTE*, int32_t, DWORD) {}
void CCMSUserCallMgr::OnCallChannelsUnshared(const BYTE*, int32_t, DWORD) {}

void CCMSUserCallMgr::OnRelay(DWORD peer, DWORD relayType, const BYTE* data, int32_t len) {
    // Every relay carries the call-type byte first; one without it is dropped.
    if (!data || len < 1) {
        return;
    }
    const BYTE type = data[0];
    const BYTE* rest = data + 1;
    const int32_t restLen = len - 1;
    switch (relayType) {
        case CMS_RELAY_CALL_REQUEST:
            // Accepts the call type alone or with one further byte, which is ignored.
            if (len <= 2) {
                OnCallRequest(type, peer);
            }
            break;
        case CMS_RELAY_CALL_ACCEPT:
            // Needs at least one data byte but does not check the layout, so an override has to
            // test the length before reading an address from it.
            if (len > 1) {
                OnCallAccepted(type, peer, rest, restLen);
            }
            break;
        case CMS_RELAY_CALL_REJECT:
            if (len == 1) {
                OnCallRejected(type, peer);
            }
            break;
        case CMS_RELAY_CALL_BUSY:
            if (len == 1) {
                OnCallBusy(type, peer);
            }
            break;
        case CMS_RELAY_CALL_CONNECT:
            if (len > 1) {
                OnCallConnect(type, peer, rest, restLen);
            }
            break;
        case CMS_RELAY_CALL_HANGUP:
            // The call type plus one u32, exactly what SendCallHangup produces.
            if (len == 5) {
                OnCallHangup(type, peer, GetU32LE(rest));
            }
            break;
        case CMS_RELAY_CALL_MEMBERS:
            // Cuts off a partial id at the end: a relay of 10 bytes leaves 9 after the call type,
            // and 8 are passed on as two ids. With the call type alone the event still runs with
            // length 0, and the pointer must then not be read.
            OnCallMemberList(rest, WholeIds(restLen), peer);
            break;
        case CMS_RELAY_CHANNELS_SHARE:
            OnCallChannelsShared(rest, WholeIds(restLen), peer);
            break;
        case CMS_RELAY_CHANNELS_UNSHARE:
            OnCallChannelsUnshared(rest, WholeIds(restLen), peer);
            break;
        // Types the layers above handle also arrive here, since they call this method first, so an
        // unknown type is not an error.
        default:
            break;
    }
}

void CCMSUserCallMgr::SendCallRelay(BYTE type, DWORD peer, DWORD relayType, const void* data,
                                    int32_t len) {
    // Oversized data is dropped whole, never cut. The test also keeps the copy below within the
    // frame buffer.
    if (len > CMS_RELAY_MAX_DATA) {
        return;
    }
    // A null pointer or a length of 0 or less still sends the five-byte head, which is how the
    // messages without data go out.
    const size_t dataLen = len > 0 && data ? static_cast<size_t>(len) : 0;
    BYTE frame[kRelayHead + CMS_RELAY_MAX_DATA];
    PutU32LE(frame, relayType);
    frame[4] = type;
    if (dataLen) {
        memcpy(frame + kRelayHead, data, dataLen);
    }
    // Only the filled part is passed on, because the rest of the buffer is uninitialised. Four
    // data bytes make a frame of 9.
    SendPacket(peer, CMS_MSG_RELAY, frame, static_cast<DWORD>(kRelayHead + dataLen));
}

void CCMSUserCallMgr::SendCallRequest(BYTE type, DWORD peer) {
    SendCallRelay(type, peer, CMS_RELAY_CALL_REQUEST, nullptr, 0);
}

void CCMSUserCallMgr::SendCallAccept(BYTE type, DWORD peer, const void* data, int32_t len) {
    SendCallRelay(type, peer, CMS_RELAY_CALL_ACCEPT, data, len);
}

void CCMSUserCallMgr::SendCallReject(BYTE type, DWORD peer) {
    SendCallRelay(type, peer, CMS_RELAY_CALL_REJECT, nullptr, 0);
}

void CCMSUserCallMgr::SendCallBusy(BYTE type, DWORD peer) {
    SendCallRelay(type, peer, CMS_RELAY_CALL_BUSY, nullptr, 0);
}

void CCMSUserCallMgr::SendCallConnect(BYTE type, DWORD peer, const void* data, int32_t len) {
    SendCallRelay(type, peer, CMS_RELAY_CALL_CONNECT, data, len);
}

void CCMSUserCallMgr::SendCallHangup(BYTE type, DWORD leavingTerminalId, DWORD peer) {
    // Peer 0 would carry the hang-up to every online user.
    if (peer == 0) {
        return;
    }
    BYTE leaving[4];
    PutU32LE(leaving, leavingTerminalId);
    SendCallRelay(type, peer, CMS_RELAY_CALL_HANGUP, leaving, sizeof(leaving));
}

// Fills a batch and sends it when full, then sends the remainder. 600 ids go out as 254, 254 and
// 92; exactly 254 make one frame, and an empty list sends nothing.
void CCMSUserCallMgr::SendIdList(DWORD peer, DWORD relayType, const std::vector<DWORD>& ids) {
    const BYTE type = static_cast<BYTE>(m_iCallType);
    BYTE batch[CMS_RELAY_IDS_PER_FRAME * 4];
    size_t count = 0;
    for (DWORD id : ids) {
        PutU32LE(batch + count * 4, id);
        if (++count == CMS_RELAY_IDS_PER_FRAME) {
            SendCallRelay(type, peer, relayType, batch, static_cast<int32_t>(count * 4));
            count = 0;
        }
    }
    if (count) {
        SendCallRelay(type, peer, relayType, batch, static_cast<int32_t>(count * 4));
    }
}

// Tells one peer about the many, the counterpart of AnnounceCallMember. If A and B are in the call
// and C joins, C gets the ids of A and B here, while A and B each get C's id there.
void CCMSUserCallMgr::SendCallMemberList(DWORD peer) {
    std::vector<DWORD> ids;
    for (const auto& [terminalId, entry] : GetOnlineUsers()) {
        if (entry->byInCall && terminalId != peer && !IsSelf(terminalId)) {
            ids.push_back(terminalId);
        }
    }
    SendIdList(peer, CMS_RELAY_CALL_MEMBERS, ids);
}

void CCMSUserCallMgr::AnnounceCallMember(DWORD newMember) {
    // The receivers are collected first, so the user map is not being walked while relays are
    // sent.
    std::vector<DWORD> members;
    for (const auto& [terminalId, entry] : GetOnlineUsers()) {
        if (entry->byInCall && terminalId != newMember && !IsSelf(terminalId)) {
            members.push_back(terminalId);
        }
    }
    BYTE id[4];
    PutU32LE(id, newMember);
    for (DWORD member : members) {
        SendCallRelay(static_cast<BYTE>(m_iCallType), member, CMS_RELAY_CALL_MEMBERS, id,
                      sizeof(id));
    }
}

void CCMSUserCallMgr::SendSharedChannels(DWORD peer) {
    std::vector<DWORD> ids;
    for (const auto& [channelId, channel] : GetChannels()) {
        if (channel->byCallShared) {
            ids.push_back(channelId);
        }
    }
    SendIdList(peer, CMS_RELAY_CHANNELS_SHARE, ids);
}

// Same size rule as SendCallRelay, but the head is only the u32 code, without a call type.
void CCMSUserCallMgr::SendGroupCommand(DWORD peer, DWORD code, const void* data, int32_t len) {
    if (len > CMS_RELAY_MAX_DATA) {
        return;
    }
    const size_t dataLen = len > 0 && data ? static_cast<size_t>(len) : 0;
    BYTE payload[4 + CMS_RELAY_MAX_DATA];
    PutU32LE(payload, code);
    if (dataLen) {
        memcpy(payload + 4, data, dataLen);
    }
    SendPacket(peer, CMS_MSG_GROUP_COMMAND, payload, static_cast<DWORD>(4 + dataLen));
}

void CCMSUserCallMgr::CreateUserGroup(const char* name) {
    const size_t chars = name ? strlen(name) : 0;
    if (chars < 1 || chars > kGroupNameChars) {
        return;
    }
    // 60 UTF-16 units take at most 180 UTF-8 bytes.
    char utf8[4 * kGroupNameUnits] = {};
    // One byte less than the buffer is offered, so the final zero stays and strlen below finds an
    // end.
    AnsiToUtf8(utf8, sizeof(utf8) - 1, name, kGroupNameUnits);
    const size_t n = strlen(utf8) + 1;
    // The limit is on UTF-8 bytes, not characters: 59 ASCII letters with the NUL make 60 and pass,
    // while 20 characters of three bytes each make 61 and are refused.
    if (n > kGroupNameMax) {
        return;
    }
    BYTE data[4 + kGroupNameMax];
    PutU32LE(data, static_cast<DWORD>(n));
    memcpy(data + 4, utf8, n);
    // For the name "Ops", n is 4, the data is 8 bytes, and the payload with the command code is
    // 12.
    SendGroupCommand(0, GROUP_CMD_CREATE, data, static_cast<int32_t>(n + 4));
}

// Only records the call; nothing is sent to the peer.
void CCMSUserCallMgr::SetCallState(DWORD peer, int8_t type) {
    m_dwCallPeer = peer;
    m_iCallType = type;
}

bool CCMSUserCallMgr::IsCallMember(DWORD terminalId) { return IsUserInCall(terminalId); }

// Overrides

bool CCMSUserCallMgr::Init() { return CCMSMonitorMgr::Init(); }

bool CCMSUserCallMgr::StartSession() { return CCMSMonitorMgr::StartSession(); }

void CCMSUserCallMgr::StopSession() { CCMSMonitorMgr::StopSession(); }

void CCMSUserCallMgr::Uninit() {
    CCMSMonitorMgr::Uninit();
    ReleaseH323();
}

int32_t CCMSUserCallMgr::SetState(int32_t state) { return CCMSMonitorMgr::SetState(state); }

int32_t CCMSUserCallMgr::GetCallType() { return m_iCallType; }

DWORD CCMSUserCallMgr::GetCallPeer() { return m_dwCallPeer; }
