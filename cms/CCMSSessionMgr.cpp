/*
 * Turns frames received from the management server into events for the other layers.
 * DrainReceivedFrames pops each block, and DispatchPacket finds its command in a table, checks
 * direction and length, and calls the handler through a member pointer. Handlers lean on that
 * length check when they read fixed offsets. Draining, dispatching and expiring pending opens
 * belong to the UI thread. A login reply fills the shared identity, names and channel keys first,
 * then changes the state, then adds the own user.
 */
#include "cms/CCMSSessionMgr.h"

#include <cstdio>
#include <cstring>

#include "cms/CMSRecordCodec.h"
#include "cms/CMeetingRecords.h"
#include "framework/runtime/MsgHeader.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "platform/ByteOrder.h"

namespace {
// One more than the offset of the names, so subtracting that offset from an accepted length gives
// at least 1 and cannot wrap below zero.
constexpr int32_t kLoginReplyMin = 125;
constexpr size_t kLoginNamesAt = 124;
// A name length is one byte and can reach 255; at most this many raw bytes of a name are handed to
// the conversion.
constexpr int32_t kLoginNameCap = 200;
constexpr DWORD kRelayAudioBroadcast = 10;
constexpr DWORD kRelayBroadcastMessages = 11;
constexpr DWORD kLoopbackIp = 0x7F000001;

// Stringizing the id keeps the command's name in the row beside its number. Unused length slots
// are filled with -1, which no real length equals.
#define CMS_CMD(id, dir, rule, a, b, c, d, handler) \
    {id, #id, dir, rule, {a, b, c, d}, handler}
}  // namespace

// The command set. In: dispatched after the length rule; out: sent only.
const tag_CMS_COMMAND CCMSSessionMgr::s_Commands[] = {
    CMS_CMD(CMS_MSG_KEEPALIVE, CMS_DIR_BOTH, CMS_LEN_EXACT, 0, -1, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_USER_ONLINE, CMS_DIR_IN, CMS_LEN_EXACT, 112, 84, -1, -1, &CCMSSessionMgr::HandleUserOnline),
    CMS_CMD(CMS_MSG_USER_INFO, CMS_DIR_IN, CMS_LEN_EXACT, 112, 84, -1, -1, &CCMSSessionMgr::HandleUserInfo),
    CMS_CMD(CMS_MSG_USER_OFFLINE, CMS_DIR_IN, CMS_LEN_EXACT, 4, -1, -1, -1, &CCMSSessionMgr::HandleUserOffline),
    CMS_CMD(CMS_MSG_LOGIN_ELSEWHERE, CMS_DIR_IN, CMS_LEN_ANY, -1, -1, -1, -1, &CCMSSessionMgr::HandleLoginElsewhere),
    CMS_CMD(CMS_MSG_LOGIN_OK, CMS_DIR_IN, CMS_LEN_AT_LEAST, kLoginReplyMin, -1, -1, -1, &CCMSSessionMgr::HandleLoginOk),
    CMS_CMD(CMS_MSG_LOGIN_FAILED, CMS_DIR_IN, CMS_LEN_EXACT, 1, -1, -1, -1, &CCMSSessionMgr::HandleLoginFailed),
    CMS_CMD(CMS_MSG_RIGHTS, CMS_DIR_IN, CMS_LEN_EXACT, 4, -1, -1, -1, &CCMSSessionMgr::HandleRights),
    CMS_CMD(CMS_MSG_SERVER_READY, CMS_DIR_IN, CMS_LEN_ANY, -1, -1, -1, -1, &CCMSSessionMgr::HandleServerReady),
    CMS_CMD(CMS_MSG_VERSION_INFO, CMS_DIR_IN, CMS_LEN_AT_LEAST, 2, -1, -1, -1, &CCMSSessionMgr::HandleVersionInfo),
    CMS_CMD(CMS_MSG_RELAY, CMS_DIR_BOTH, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleRelay),
    CMS_CMD(CMS_MSG_VTDU_INFO, CMS_DIR_IN, CMS_LEN_EXACT, 344, -1, -1, -1, &CCMSSessionMgr::HandleVtduInfo),
    CMS_CMD(CMS_MSG_OPEN_CHANNEL, CMS_DIR_OUT, CMS_LEN_EXACT, 6, -1, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_OPEN_CHANNEL_REPLY, CMS_DIR_IN, CMS_LEN_EXACT, 304, 284, -1, -1, &CCMSSessionMgr::HandleOpenChannelReply),
    CMS_CMD(CMS_MSG_OPEN_CHANNEL_FAILED, CMS_DIR_IN, CMS_LEN_EXACT, 8, -1, -1, -1, &CCMSSessionMgr::HandleOpenChannelFailed),
    CMS_CMD(CMS_MSG_CLOSE_CHANNEL, CMS_DIR_OUT, CMS_LEN_EXACT, 16, -1, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_80018, CMS_DIR_OUT, CMS_LEN_EXACT, 0, -1, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_SERVER_ADDRESS, CMS_DIR_IN, CMS_LEN_EXACT, 9, -1, -1, -1, &CCMSSessionMgr::HandleServerAddress),
    CMS_CMD(CMS_MSG_DEVICE_TALK, CMS_DIR_OUT, CMS_LEN_EXACT, 12, 4, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_TALK_REPLY, CMS_DIR_IN, CMS_LEN_EXACT, 269, 8, 1, 344, &CCMSSessionMgr::HandleTalkReply),
    CMS_CMD(CMS_MSG_STREAM_ROUTE, CMS_DIR_IN, CMS_LEN_EXACT, 8, 141, -1, -1, &CCMSSessionMgr::HandleStreamRoute),
    CMS_CMD(CMS_MSG_80029, CMS_DIR_IN, CMS_LEN_ANY, -1, -1, -1, -1, &CCMSSessionMgr::Handle80029),
    CMS_CMD(CMS_MSG_80030, CMS_DIR_IN, CMS_LEN_ANY, -1, -1, -1, -1, &CCMSSessionMgr::Handle80030),
    CMS_CMD(CMS_MSG_DEVICE_URL_REQUEST, CMS_DIR_OUT, CMS_LEN_EXACT, 14, 8, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_DEVICE_URL_REQUEST_EX, CMS_DIR_OUT, CMS_LEN_EXACT, 26, -1, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_DEVICE_URL, CMS_DIR_IN, CMS_LEN_EXCEPT, 18, 31, -1, -1, &CCMSSessionMgr::HandleDeviceUrl),
    CMS_CMD(CMS_MSG_80035, CMS_DIR_IN, CMS_LEN_ANY, -1, -1, -1, -1, &CCMSSessionMgr::Handle80035),
    CMS_CMD(CMS_MSG_80044, CMS_DIR_OUT, CMS_LEN_EXACT, 4, -1, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_NODE_REQUEST, CMS_DIR_OUT, CMS_LEN_AT_LEAST, 5, -1, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_DEPARTMENT_LIST, CMS_DIR_IN, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleDepartmentList),
    CMS_CMD(CMS_MSG_DEVICE_LIST, CMS_DIR_IN, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleDeviceList),
    CMS_CMD(CMS_MSG_CHANNEL_LIST, CMS_DIR_IN, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleChannelList),
    CMS_CMD(CMS_MSG_80049, CMS_DIR_IN, CMS_LEN_ANY, -1, -1, -1, -1, &CCMSSessionMgr::Handle80049),
    CMS_CMD(CMS_MSG_DEVICE_LINK_LIST, CMS_DIR_IN, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleDeviceLinkList),
    CMS_CMD(CMS_MSG_DEVICE_CONTROL, CMS_DIR_BOTH, CMS_LEN_ANY, -1, -1, -1, -1, &CCMSSessionMgr::HandleDeviceControl),
    CMS_CMD(CMS_MSG_VTDU_LIST, CMS_DIR_IN, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleVtduList),
    CMS_CMD(CMS_MSG_SERVER_LIST, CMS_DIR_IN, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleServerList),
    CMS_CMD(CMS_MSG_CHAT, CMS_DIR_BOTH, CMS_LEN_ANY, -1, -1, -1, -1, &CCMSSessionMgr::HandleChat),
    CMS_CMD(CMS_MSG_DEPARTMENT_COUNT_LIST, CMS_DIR_IN, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleDepartmentCountList),
    CMS_CMD(CMS_MSG_CHANNEL_LIST2, CMS_DIR_IN, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleChannelList2),
    CMS_CMD(CMS_MSG_EVENT_TYPES, CMS_DIR_BOTH, CMS_LEN_AT_LEAST, 1, -1, -1, -1, &CCMSSessionMgr::HandleEventTypes),
    CMS_CMD(CMS_MSG_GROUP_COMMAND, CMS_DIR_OUT, CMS_LEN_AT_LEAST, 4, -1, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_DEVICE_ONLINE, CMS_DIR_IN, CMS_LEN_EXACT, 4, -1, -1, -1, &CCMSSessionMgr::HandleDeviceOnline),
    CMS_CMD(CMS_MSG_DEVICE_OFFLINE, CMS_DIR_IN, CMS_LEN_EXACT, 4, -1, -1, -1, &CCMSSessionMgr::HandleDeviceOffline),
    CMS_CMD(CMS_MSG_81007, CMS_DIR_OUT, CMS_LEN_EXACT, 4, -1, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_BROADCAST_MESSAGES, CMS_DIR_IN, CMS_LEN_ANY, -1, -1, -1, -1, &CCMSSessionMgr::HandleBroadcastMessages),
    CMS_CMD(CMS_MSG_GROUP_REQUEST, CMS_DIR_OUT, CMS_LEN_AT_LEAST, 4, -1, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_GROUP_LIST, CMS_DIR_IN, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleGroupList),
    CMS_CMD(CMS_MSG_USER_LIST, CMS_DIR_IN, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleUserList),
    CMS_CMD(CMS_MSG_USER_LIST_END, CMS_DIR_IN, CMS_LEN_ANY, -1, -1, -1, -1, &CCMSSessionMgr::HandleUserListEnd),
    CMS_CMD(CMS_MSG_GROUP_COUNT_LIST, CMS_DIR_IN, CMS_LEN_AT_LEAST, 4, -1, -1, -1, &CCMSSessionMgr::HandleGroupCountList),
    CMS_CMD(CMS_MSG_MEETING_LIST_REQUEST, CMS_DIR_OUT, CMS_LEN_EXACT, 4, -1, -1, -1, nullptr),
    CMS_CMD(CMS_MSG_MEETING_LIST, CMS_DIR_IN, CMS_LEN_ANY, -1, -1, -1, -1, &CCMSSessionMgr::HandleMeetingList),
};
// Rows must stay in ascending id order, since FindCmsCommand searches by halving; a misplaced row
// could become unfindable and its frames would be dropped silently. The count follows the array,
// so adding a row needs no change here.
const size_t CCMSSessionMgr::s_nCommands = sizeof(s_Commands) / sizeof(s_Commands[0]);

const tag_CMS_COMMAND* CCMSSessionMgr::GetCommandTable(size_t* count) {
    *count = s_nCommands;
    return s_Commands;
}

const tag_CMS_COMMAND* GetCmsCommandTable(size_t* count) {
    return CCMSSessionMgr::GetCommandTable(count);
}

const tag_CMS_COMMAND* FindCmsCommand(DWORD id) {
    size_t count = 0;
    const tag_CMS_COMMAND* table = GetCmsCommandTable(&count);
    // Finds the first row whose id is not below the wanted one, within the half-open range lo to
    // hi. With four rows 10, 20, 30, 40 and id 30: mid 2 sets hi to 2, mid 0 + 2 halved is 1 and
    // sets lo to 2, and the search ends on row 2.
    size_t lo = 0;
    size_t hi = count;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (table[mid].dwId < id) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // An id above the last row ends with lo equal to count, so the bound is tested before the row
    // is read.
    return lo < count && table[lo].dwId == id ? &table[lo] : nullptr;
}

bool CmsLengthAllowed(const tag_CMS_COMMAND& command, int32_t len) {
    // The frame header holds an unsigned length that the drain casts to signed, so anything above
    // 0x7FFFFFFF arrives negative. It is refused here even for commands that take any length.
    if (len < 0) {
        return false;
    }
    switch (command.rule) {
        case CMS_LEN_ANY:
            return true;
        case CMS_LEN_AT_LEAST:
            return len >= command.lengths[0];
        case CMS_LEN_EXACT:
        case CMS_LEN_EXCEPT: {
            // Both rules search the same list and differ only in how they read the result. With
            // 304 and 284 listed as exact, 284 passes and 300 does not; with 18 and 31 listed as
            // exceptions, 18 is refused and 19 passes.
            bool listed = false;
            for (int32_t n : command.lengths) {
                listed = listed || (n >= 0 && n == len);
            }
            return command.rule == CMS_LEN_EXACT ? listed : !listed;
        }
    }
    // Reached only for a rule value outside the cases above, which then allows nothing.
    return false;
}

CCMSSessionMgr::CCMSSessionMgr() = default;
CCMSSessionMgr::~CCMSSessionMgr() = default;

void CCMSSessionMgr::DispatchPacket(DWORD cmd, DWORD peer, const BYTE* data, int32_t len) {
    ZR_ASSERT_UI_THREAD();
    const tag_CMS_COMMAND* command = FindCmsCommand(cmd);
    // Unknown commands, send-only ones, those without a handler such as the keepalive, and wrong
    // lengths are all dropped without a trace. Null data is let through only with length 0, so
    // handlers of commands with no length limit must test len before reading.
    if (!command || !command->handler || !(command->direction & CMS_DIR_IN) ||
        !CmsLengthAllowed(*command, len) || (len > 0 && !data)) {
        return;
    }
    (this->*(command->handler))(peer, data, len);
}

int CCMSSessionMgr::DrainReceivedFrames() {
    ZR_ASSERT_UI_THREAD();
    // Done before the frames, so a status answer in this same drain keeps the byte just written.
    // It also runs when the queue is empty, since a posted link state may come with no frame at
    // all.
    ApplyRelayStationLinkStates();
    int frames = 0;
    // Each popped block belongs to this loop, which must free it with delete[] whether or not the
    // frame was accepted.
    while (uint8_t* block = GetRecvQueue().Pop()) {
        const DWORD cmd = GetU32LE(block + 4);
        const DWORD peer = GetU32LE(block + 8);
        const DWORD len = GetU32LE(block + 12);
        DispatchPacket(cmd, peer, block + MSG_HEADER_SIZE, static_cast<int32_t>(len));
        // The payload dies here, right after dispatch, so a handler must copy whatever it wants to
        // keep.
        delete[] block;
        // Frames that dispatch dropped are counted as well.
        ++frames;
    }
    return frames;
}

void CCMSSessionMgr::CheckPendingOpens(DWORD now) {
    ZR_ASSERT_UI_THREAD();
    for (auto it = m_PendingOpens.begin(); it != m_PendingOpens.end();) {
        // Unsigned subtraction stays right when the tick counter wraps: a tick of 0xFFFFFFF0 and a
        // now of 0x10 give 0x20, so 32 have passed. An age equal to the limit already counts as
        // expired.
        if (now - it->dwTick >= m_dwPendingOpenMs) {
            // The id is copied out because erase destroys the entry. Erasing before the event
            // means the timeout handler no longer finds the expired request in the list.
            const DWORD channelId = it->dwChannelId;
            it = m_PendingOpens.erase(it);
            OnOpenChannelTimeout(channelId);
        } else {
            ++it;
        }
    }
}

// Overrides

bool CCMSSessionMgr::Init() { return CCMSMeetingMgr::Init(); }

bool CCMSSessionMgr::StartSession() { return CCMSMeetingMgr::StartSession(); }

void CCMSSessionMgr::StopSession() { CCMSMeetingMgr::StopSession(); }

void CCMSSessionMgr::Uninit() { CCMSMeetingMgr::Uninit(); }

int32_t CCMSSessionMgr::SetState(int32_t state) { return CCMSMeetingMgr::SetState(state); }

void CCMSSessionMgr::OnRelay(DWORD peer, DWORD relayType, const BYTE* data, int32_t len) {
    CCMSMeetingMgr::OnRelay(peer, relayType, data, len);
    // Both carry the call-type byte first; what follows it is passed on.
    if (len < 1) {
        return;
    }
    if (relayType == kRelayAudioBroadcast) {
        OnAudioBroadcast(peer, data + 1, len - 1);
    } else if (relayType == kRelayBroadcastMessages) {
        // The same event is raised by HandleBroadcastMessages for the direct command, so a handler
        // sees one form whichever way the list came.
        OnBroadcastMessageList(peer, data + 1, len - 1);
    }
}

void CCMSSessionMgr::SendAudioBroadcast(DWORD peer, const void* data, int32_t len) {
    // The sending counterpart of the first relay type that OnRelay picks out.
    SendCallRelay(2, peer, kRelayAudioBroadcast, data, len);
}

// Default event bodies.

void CCMSSessionMgr::OnLoginFailed(int8_t /*reason*/) {}
void CCMSSessionMgr::OnServerReady() {}
void CCMSSessionMgr::OnVersionInfo(const BYTE* /*data*/, int32_t /*len*/) {}
void CCMSSessionMgr::OnLoggedInElsewhere() {}
void CCMSSessionMgr::OnOpenChannelFailed(DWORD /*channelId*/, DWORD /*error*/) {}
void CCMSSessionMgr::OnServerAddress(DWORD /*ipv4*/, DWORD /*value*/, BYTE /*flag*/) {}
void CCMSSessionMgr::OnTalkRoute(BYTE /*error*/, const tag_VTDU_INFO* /*first*/,
                                 const tag_VTDU_INFO* /*second*/) {}
void CCMSSessionMgr::OnStreamRoute(BYTE /*error*/, DWORD /*a*/, DWORD /*b*/,
                                   const tag_VTDU_ADDRESS* /*address*/) {}
void CCMSSessionMgr::OnPacket80035(const BYTE* /*data*/, int32_t /*len*/) {}
void CCMSSessionMgr::OnPacket80029(const BYTE* /*data*/, int32_t /*len*/) {}
void CCMSSessionMgr::OnPacket80030(const BYTE* /*data*/, int32_t /*len*/) {}
void CCMSSessionMgr::OnPacket80049(const BYTE* /*data*/, int32_t /*len*/) {}
void CCMSSessionMgr::OnMeetingList(const BYTE* /*data*/, int32_t /*len*/) {}
void CCMSSessionMgr::OnAudioBroadcast(DWORD /*peer*/, const BYTE* /*data*/, int32_t /*len*/) {}
void CCMSSessionMgr::OnBroadcastMessageList(DWORD /*peer*/, const BYTE* /*data*/,
                                            int32_t /*len*/) {}
void CCMSSessionMgr::OnOpenChannelTimeout(DWORD /*channelId*/) {}

void CCMSSessionMgr::OnOpenChannelReply(tag_DEVICE_CHANNEL_INFO* info) {
    if (!info || !FindChannel(info->ChannelID) || FindDevice(info->DeviceID)) {
        return;
    }
    char name[32];
    // Id 42 becomes "device42". The longest result is 6 letters, 10 digits and the terminator, 17
    // bytes, well within the buffer.
    snprintf(name, sizeof(name), "device%u", static_cast<unsigned>(info->DeviceID));
    // The final 0 marks the device as not online, so this entry does not by itself ask AddDevice
    // for a status query.
    AddDevice(0, info->DeviceID, 0, 0, 0, 0, 0.0, 0.0, 0, 0, name, 0);
}

// Handlers. Each runs only after its command's length rule passed.

void CCMSSessionMgr::HandleUserOnline(DWORD, const BYTE* data, int32_t len) {
    tag_CMS_USER_INFO user;
    // The length passed on tells the reader which of the two accepted record sizes it has. An
    // unreadable record adds nothing. HandleUserInfo does the same but passes 0 instead of 1 to
    // AddUser.
    if (CmsReadUserRecord(data, static_cast<size_t>(len), &user)) {
        AddUser(&user, 1);
    }
}

void CCMSSessionMgr::HandleUserInfo(DWORD, const BYTE* data, int32_t len) {
    tag_CMS_USER_INFO user;
    if (CmsReadUserRecord(data, static_cast<size_t>(len), &user)) {
        AddUser(&user, 0);
    }
}

void CCMSSessionMgr::HandleUserOffline(DWORD, const BYTE* data, int32_t) {
    RemoveUser(GetU32LE(data));
}

void CCMSSessionMgr::HandleLoginElsewhere(DWORD, const BYTE*, int32_t) {
    // The session is stopped first, so the event finds the link already down.
    StopSession();
    OnLoggedInElsewhere();
}

void CCMSSessionMgr::HandleLoginOk(DWORD, const BYTE* data, int32_t len) {
    const size_t received = static_cast<size_t>(len);
    const size_t nameLen = data[118];
    const size_t systemLen = data[119];
    // Names are read only from bytes that arrived.
    if (nameLen + systemLen > received - kLoginNamesAt) {
        return;
    }
    m_dwOwnTerminalID = GetU32LE(data + 8);
    // A shared copy beside the member, which GetTerminalId reads.
    g_dwOwnTerminalId.store(m_dwOwnTerminalID);
    m_dwOwnRights = GetU32LE(data + 12);
    m_dwOwnUserID = GetU32LE(data + 4);
    m_iVideoChannels = data[122];
    // A zero length leaves the global name as it was, not emptied.
    if (nameLen) {
        CmsConvertName(g_szUserName, sizeof(g_szUserName), data + kLoginNamesAt,
                       nameLen < kLoginNameCap ? nameLen : kLoginNameCap);
    }
    if (systemLen) {
        // The offset uses the full name length, not the capped one. With a 210-byte user name the
        // system name still starts at 124 + 210 = 334.
        CmsConvertName(g_szSystemName, sizeof(g_szSystemName), data + kLoginNamesAt + nameLen,
                       systemLen < kLoginNameCap ? systemLen : kLoginNameCap);
    }
    memcpy(m_ChannelKeys, data + 20, sizeof(m_ChannelKeys));
    // A reply without a key for slot 7 gets one derived from slot 0: a first key of 1000 gives
    // 1003. This must follow the copy, which would overwrite it.
    if (m_ChannelKeys[7].dwStreamKey == 0) {
        m_ChannelKeys[7].dwStreamKey = m_ChannelKeys[0].dwStreamKey + 3;
    }
    // Comes after the identity and keys are stored, so code reacting to the new state already
    // finds them.
    SetState(CMS_STATE_LOGGED_IN);

    tag_CMS_USER_INFO own;
    // Zeroing matters for the two text fields: the copies below leave their last byte alone, so it
    // stays the terminator.
    memset(&own, 0, sizeof(own));
    own.dwTerminalID = m_dwOwnTerminalID;
    own.dwUserID = m_dwOwnUserID;
    own.dwRights = m_dwOwnRights;
    memcpy(own.szAccount, m_LoginRequest.szAccount, sizeof(own.szAccount) - 1);
    memcpy(own.szName, g_szUserName, strnlen(g_szUserName, sizeof(own.szName) - 1));
    own.dwIP = m_LoginRequest.dwLocalIP;
    own.dwValue = GetU32LE(data + 16);
    own.byUserType = data[120];
    own.byClientType = m_LoginRequest.byClientType;
    // Any nonzero byte becomes 1.
    own.byFlag = data[116] ? 1 : 0;
    // The own user enters the list by the same call as a user the server announces as online.
    AddUser(&own, 1);
}

void CCMSSessionMgr::HandleLoginFailed(DWORD, const BYTE* data, int32_t) {
    // The event comes before the stop, the reverse of HandleLoginElsewhere. A new session must not
    // be started inside it, because the next line would end it.
    OnLoginFailed(static_cast<int8_t>(data[0]));
    StopSession();
}

void CCMSSessionMgr::HandleRights(DWORD, const BYTE* data, int32_t) {
    m_dwOwnRights = GetU32LE(data);
}

void CCMSSessionMgr::HandleServerReady(DWORD, const BYTE*, int32_t) { OnServerReady(); }

void CCMSSessionMgr::HandleVersionInfo(DWORD, const BYTE* data, int32_t len) {
    OnVersionInfo(data, len);
}

void CCMSSessionMgr::HandleRelay(DWORD peer, const BYTE* data, int32_t len) {
    // The length rule promises the 4 type bytes, so the remainder is never negative: a 12-byte
    // frame passes on 8.
    OnRelay(peer, GetU32LE(data), data + 4, len - 4);
}

void CCMSSessionMgr::HandleVtduInfo(DWORD, const BYTE* data, int32_t len) { OnVtduInfo(data, len); }

void CCMSSessionMgr::HandleOpenChannelReply(DWORD, const BYTE* data, int32_t len) {
    tag_DEVICE_CHANNEL_INFO info;
    if (!CmsReadChannelReply(data, static_cast<size_t>(len), &info)) {
        return;
    }
    // The addresses go through the server-preference helpers before the event, which hands out
    // this same structure. It is local, so handlers may use the pointer only during the call.
    PreferServerHost(info.VTDU[0].Address);
    PreferServerHost(info.VTDU[1].Address);
    PreferServerIP(info.DeviceIP);
    OnOpenChannelReply(&info);
}

void CCMSSessionMgr::HandleOpenChannelFailed(DWORD, const BYTE* data, int32_t) {
    OnOpenChannelFailed(GetU32LE(data), GetU32LE(data + 4));
}

void CCMSSessionMgr::HandleServerAddress(DWORD, const BYTE* data, int32_t) {
    DWORD ip = GetU32LE(data);
    // The payload bytes 01 00 00 7F read as 0x7F000001, that is 127.0.0.1. Seen from this machine
    // that would mean itself, so it is replaced just like 0.
    if (ip == 0 || ip == kLoopbackIp) {
        // The server itself: its address as resolved for this link.
        ip = GetServerIP();
    }
    OnServerAddress(ip, GetU32LE(data + 4), data[8]);
}

void CCMSSessionMgr::HandleTalkReply(DWORD, const BYTE* data, int32_t len) {
    // One command carries three kinds of answer, told apart by length alone: 1 byte is an error
    // code, two whole tag_VTDU_INFO records are a route, and the remaining accepted lengths, 8 and
    // 269, belong to the device talk.
    if (len == 1) {
        OnTalkRoute(data[0], nullptr, nullptr);
    } else if (len == 2 * static_cast<int32_t>(sizeof(tag_VTDU_INFO))) {
        tag_VTDU_INFO route[2];
        // Copied into a local array so the hosts can be adjusted without touching the frame. The
        // two pointers passed on are valid only during the event.
        memcpy(route, data, sizeof(route));
        PreferServerHost(route[0].Address);
        PreferServerHost(route[1].Address);
        OnTalkRoute(0, &route[0], &route[1]);
    } else {
        OnDeviceTalkReply(data, len);
    }
}

void CCMSSessionMgr::HandleStreamRoute(DWORD, const BYTE* data, int32_t len) {
    // The short form carries no address, so handlers must accept a null one. The other accepted
    // length, 141, holds 12 bytes before the address and leaves 129 for it.
    if (len == 8) {
        OnStreamRoute(data[0], GetU32LE(data + 4), 0, nullptr);
        return;
    }
    tag_VTDU_ADDRESS address;
    memcpy(&address, data + 12, sizeof(address));
    PreferServerHost(address.Address);
    OnStreamRoute(0, GetU32LE(data + 4), GetU32LE(data + 8), &address);
}

// These four numbered commands have no length rule, so the event bodies must check len themselves
// and may receive 0.
void CCMSSessionMgr::Handle80029(DWORD, const BYTE* data, int32_t len) { OnPacket80029(data, len); }
void CCMSSessionMgr::Handle80030(DWORD, const BYTE* data, int32_t len) { OnPacket80030(data, len); }
void CCMSSessionMgr::Handle80035(DWORD, const BYTE* data, int32_t len) { OnPacket80035(data, len); }
void CCMSSessionMgr::Handle80049(DWORD, const BYTE* data, int32_t len) { OnPacket80049(data, len); }
// Only 18 and 31 bytes are kept away by the table; an empty payload does arrive here.
void CCMSSessionMgr::HandleDeviceUrl(DWORD, const BYTE* data, int32_t len) { OnDeviceUrl(data, len); }
// For the list commands the table promises no more than the first 4 bytes. The parser behind each
// event has to bound its records by len.
void CCMSSessionMgr::HandleDepartmentList(DWORD, const BYTE* data, int32_t len) {
    OnDepartmentList(data, len);
}
void CCMSSessionMgr::HandleDeviceList(DWORD, const BYTE* data, int32_t len) { OnDeviceList(data, len); }
void CCMSSessionMgr::HandleChannelList(DWORD, const BYTE* data, int32_t len) {
    OnChannelList(data, len);
}
void CCMSSessionMgr::HandleDeviceLinkList(DWORD, const BYTE* data, int32_t len) {
    OnDeviceLinkList(data, len);
}
void CCMSSessionMgr::HandleDeviceControl(DWORD, const BYTE* data, int32_t len) {
    OnDeviceControl(data, len);
}
void CCMSSessionMgr::HandleVtduList(DWORD, const BYTE* data, int32_t len) {
    OnVtduServerList(data, len);
}
void CCMSSessionMgr::HandleServerList(DWORD, const BYTE* data, int32_t len) {
    OnServerInfoList(data, len);
}
// The peer is kept here, unlike in the list handlers, because the receiver needs to know who
// wrote. An empty message is passed on too.
void CCMSSessionMgr::HandleChat(DWORD peer, const BYTE* data, int32_t len) {
    OnChatMessage(peer, data, len);
}
void CCMSSessionMgr::HandleDepartmentCountList(DWORD, const BYTE* data, int32_t len) {
    OnDepartmentCountList(data, len);
}
void CCMSSessionMgr::HandleChannelList2(DWORD, const BYTE* data, int32_t len) {
    OnChannelList2(data, len);
}
void CCMSSessionMgr::HandleEventTypes(DWORD, const BYTE* data, int32_t len) {
    OnEventTypeList(data, len);
}
void CCMSSessionMgr::HandleDeviceOnline(DWORD, const BYTE* data, int32_t) {
    SetDeviceOnline(GetU32LE(data));
}
void CCMSSessionMgr::HandleDeviceOffline(DWORD, const BYTE* data, int32_t) {
    SetDeviceOffline(GetU32LE(data));
}
// Here the payload is passed whole, while the relay path first strips its call-type byte.
void CCMSSessionMgr::HandleBroadcastMessages(DWORD peer, const BYTE* data, int32_t len) {
    OnBroadcastMessageList(peer, data, len);
}
void CCMSSessionMgr::HandleGroupList(DWORD, const BYTE* data, int32_t len) { OnGroupList(data, len); }
void CCMSSessionMgr::HandleUserList(DWORD, const BYTE* data, int32_t len) { OnUserList(data, len); }
void CCMSSessionMgr::HandleUserListEnd(DWORD, const BYTE* data, int32_t len) {
    OnUserListEnd(data, len);
}
void CCMSSessionMgr::HandleGroupCountList(DWORD, const BYTE* data, int32_t len) {
    OnGroupCountList(data, len);
}
void CCMSSessionMgr::HandleMeetingList(DWORD, const BYTE* data, int32_t len) {
    // The layers above see every room in the 200-byte form.
    const std::vector<BYTE> list = NormalizeMeetingList(data, len > 0 ? static_cast<size_t>(len) : 0);
    // An empty result is passed as null with length 0. Otherwise the pointer leads into the local
    // vector and is valid only until the event returns.
    OnMeetingList(list.empty() ? nullptr : list.data(), static_cast<int32_t>(list.size()));
}
