// The directory maps of CCMSessionTCP: add and remove operations, lookups and the
// server-address preference. UI thread only.

#include <cstdio>
#include <cstring>

#include "cms/CCMSessionTCP.h"

#include "framework/runtime/ZROwnerCheck.h"

namespace {
// Copies at most fieldSize - 1 bytes into a field zeroed first, so the result is always terminated
// and a longer name is cut. A null name leaves the field empty. The strnlen bound also keeps the
// read within fieldSize - 1 bytes of the source.
void CopyName(char* field, size_t fieldSize, const char* name) {
    memset(field, 0, fieldSize);
    if (name) {
        memcpy(field, name, strnlen(name, fieldSize - 1));
    }
}

// An address text of a 30-byte slot, which need not be terminated, against the host.
bool SlotEquals(const char* slot, const char* host) {
    // Both the length and the bytes must agree, so a slot holding "host1" (5) does not match
    // "host10" (6). A host longer than 30 characters can match no slot.
    const size_t n = strnlen(slot, 30);
    return n == strlen(host) && memcmp(slot, host, n) == 0;
}

// Looks up with find rather than operator[], so a miss returns null and leaves no empty entry
// behind. The map keeps ownership of the record returned.
template <typename Map>
typename Map::mapped_type::pointer FindIn(Map& map, DWORD key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.get();
}
}  // namespace

// The status block belongs to its device record, so whatever erases or replaces an entry of
// m_Devices frees both through this deleter.
void CMSDeviceDeleter::operator()(tag_CMS_DEVICE_INFO* device) const {
    if (device) {
        delete device->pStatus;
        delete device;
    }
}

// Empties the maps and the link list, which invalidates every record pointer handed out by the
// lookups. The terminal's own identity fields are not touched.
void CCMSessionTCP::ClearDirectory() {
    m_OnlineUsers.clear();
    m_AllUsers.clear();
    m_Groups.clear();
    m_Departments.clear();
    m_Devices.clear();
    m_Channels.clear();
    m_Servers.clear();
    m_VtduServers.clear();
    m_DeviceLinks.clear();
}

// Keyed by terminal, so one user signed in on two terminals has two entries here but one in
// m_AllUsers. The first record for a terminal wins; a repeat changes nothing in either map.
void CCMSessionTCP::AddUser(const tag_CMS_USER_INFO* user, int32_t /*online*/) {
    ZR_ASSERT_UI_THREAD();
    if (!user || m_OnlineUsers.count(user->dwTerminalID)) {
        return;
    }
    auto entry = std::make_unique<tag_CMS_USER_ENTRY>();
    entry->info = *user;
    entry->byInCall = 0;
    m_OnlineUsers.emplace(user->dwTerminalID, std::move(entry));
    IndexUserById(user);
}

// Stores a separate copy, not a reference to the online entry. Later changes to one map's record,
// such as the in-call byte, therefore do not show in the other.
void CCMSessionTCP::IndexUserById(const tag_CMS_USER_INFO* user) {
    if (m_AllUsers.count(user->dwUserID)) {
        return;
    }
    auto entry = std::make_unique<tag_CMS_USER_ENTRY>();
    entry->info = *user;
    entry->byInCall = 0;
    m_AllUsers.emplace(user->dwUserID, std::move(entry));
}

// Drops only the online session. The user's entry in m_AllUsers stays, so FindUserById still finds
// someone who has gone offline.
void CCMSessionTCP::RemoveUser(DWORD terminalId) {
    ZR_ASSERT_UI_THREAD();
    m_OnlineUsers.erase(terminalId);
}

// Takes one record of the user list. For the terminal's own user it also writes into the caller's
// record; for others it stores the record by user id and then announces their online sessions
// again.
void CCMSessionTCP::AddUserInfo(tag_CMS_USER_INFO* user) {
    ZR_ASSERT_UI_THREAD();
    if (!user) {
        return;
    }
    // The list's terminal id and rights are replaced by those the terminal already holds, before
    // AddUser can store the record or pass it to an override.
    if (user->dwUserID == m_dwOwnUserID) {
        user->dwTerminalID = m_dwOwnTerminalID;
        user->dwRights = m_dwOwnRights;
        // The login reply made the own records without a group; the list names it. Only the
        // group is taken over: the reply's own fields (address, type, flag) stay.
        for (tag_CMS_USER_ENTRY* own : {FindUser(m_dwOwnTerminalID), FindUserById(m_dwOwnUserID)}) {
            // The two maps hold separate copies, so the group is filled in each. A lookup may give
            // null, and a group that is already set is kept.
            if (own != nullptr && own->info.dwGroupID == 0) {
                own->info.dwGroupID = user->dwGroupID;
            }
        }
        AddUser(user, 1);
        return;
    }
    IndexUserById(user);
    ReAddUserSessions(user->dwUserID);
}

// The base AddUser ignores these terminals because they are already in the map. The calls matter
// for the overrides, which get another chance to place the sessions once the user's list record is
// known.
void CCMSessionTCP::ReAddUserSessions(DWORD userId) {
    // A snapshot: the overrides of AddUser may change the online map while we walk.
    std::vector<tag_CMS_USER_INFO> sessions;
    for (const auto& [terminalId, entry] : m_OnlineUsers) {
        if (entry->info.dwUserID == userId) {
            sessions.push_back(entry->info);
        }
    }
    for (const tag_CMS_USER_INFO& info : sessions) {
        AddUser(&info, 1);
    }
}

// Does nothing at this level; it is a hook for the layers above.
void CCMSessionTCP::OnUserListEnd(const BYTE* /*data*/, int32_t /*len*/) {}

// A group id already present is left as it is, even if the name, parent or count differs.
void CCMSessionTCP::AddUserGroup(DWORD id, DWORD parentId, const char* name, DWORD count) {
    ZR_ASSERT_UI_THREAD();
    if (m_Groups.count(id)) {
        return;
    }
    auto group = std::make_unique<tag_CMS_GROUP_INFO>();
    memset(group.get(), 0, sizeof(tag_CMS_GROUP_INFO));
    group->dwID = id;
    group->dwParentID = parentId;
    group->dwCount = count;
    CopyName(group->szName, sizeof(group->szName), name);
    m_Groups.emplace(id, std::move(group));
}

void CCMSessionTCP::AddDepartment(DWORD id, DWORD parentId, const char* name, DWORD count1,
                                  DWORD count2) {
    ZR_ASSERT_UI_THREAD();
    if (m_Departments.count(id)) {
        return;
    }
    auto department = std::make_unique<tag_CMS_DEPARTMENT_INFO>();
    memset(department.get(), 0, sizeof(tag_CMS_DEPARTMENT_INFO));
    department->dwID = id;
    department->dwParentID = parentId;
    department->dwCount1 = count1;
    department->dwCount2 = count2;
    CopyName(department->szName, sizeof(department->szName), name);
    m_Departments.emplace(id, std::move(department));
}

// Unlike the other add operations, this one overwrites an existing record. It does so in place, so
// pointers from FindDevice stay valid, but a pointer to the old status block does not.
void CCMSessionTCP::AddDevice(DWORD vtduId, DWORD id, DWORD departmentId, BYTE value1,
                              BYTE kind, DWORD value2, double d1, double d2, DWORD value3,
                              BYTE value4, const char* name, BYTE online) {
    ZR_ASSERT_UI_THREAD();
    tag_CMS_DEVICE_INFO* device = FindDevice(id);
    if (!device) {
        device = new tag_CMS_DEVICE_INFO();
        // The delete further down runs for new records too, so the pointer must be null by then.
        device->pStatus = nullptr;
        m_Devices[id].reset(device);
    }
    // A re-added device is written anew: no status until the next answer, no meeting mark.
    delete device->pStatus;
    // Must follow the delete: clearing the record first would lose the only pointer to the status
    // block.
    memset(device, 0, sizeof(tag_CMS_DEVICE_INFO));
    device->pStatus = nullptr;
    device->dwVtduID = vtduId;
    device->dwID = id;
    device->dwDepartmentID = departmentId;
    device->byValue1 = value1;
    device->byKind = kind;
    device->dwValue2 = value2;
    device->dValue1 = d1;
    device->dValue2 = d2;
    device->dwValue3 = value3;
    device->byValue4 = value4;
    CopyName(device->szName, sizeof(device->szName), name);
    device->byOnline = online ? 1 : 0;
}

// A known channel id is ignored, so its first record stays. The device id is stored unchecked; the
// channel may arrive before its device.
void CCMSessionTCP::AddChannel(DWORD id, DWORD deviceId, DWORD channelNo, BYTE kind,
                               BYTE type, DWORD value1, double d1, double d2, DWORD value2,
                               BYTE value3, const char* name) {
    ZR_ASSERT_UI_THREAD();
    if (m_Channels.count(id)) {
        return;
    }
    auto channel = std::make_unique<tag_CMS_CHANNEL_INFO>();
    memset(channel.get(), 0, sizeof(tag_CMS_CHANNEL_INFO));
    channel->dwID = id;
    channel->dwDeviceID = deviceId;
    channel->dwChannelNo = channelNo;
    channel->byKind = kind;
    channel->byType = type;
    channel->dwValue1 = value1;
    channel->dValue1 = d1;
    channel->dValue2 = d2;
    channel->dwValue2 = value2;
    channel->byValue3 = value3;
    CopyName(channel->szName, sizeof(channel->szName), name);
    channel->wWindow = 0xFFFF;
    m_Channels.emplace(id, std::move(channel));
}

void CCMSessionTCP::SetDeviceOnline(DWORD deviceId) {
    ZR_ASSERT_UI_THREAD();
    if (tag_CMS_DEVICE_INFO* device = FindDevice(deviceId)) {
        device->byOnline = 1;
    }
}

void CCMSessionTCP::SetDeviceOffline(DWORD deviceId) {
    ZR_ASSERT_UI_THREAD();
    if (tag_CMS_DEVICE_INFO* device = FindDevice(deviceId)) {
        device->byOnline = 0;
    }
}

void CCMSessionTCP::AddServerInfo(const tag_CMS_SERVER_INFO* server) {
    ZR_ASSERT_UI_THREAD();
    if (!server || m_Servers.count(server->dwID)) {
        return;
    }
    auto copy = std::make_unique<tag_CMS_SERVER_INFO>(*server);
    // The order is settled once, on the stored copy, using the host set at this moment. The
    // caller's record keeps its own order.
    PreferServerHost(copy->szAddress);
    m_Servers.emplace(server->dwID, std::move(copy));
}

void CCMSessionTCP::AddVtduServer(const tag_VTDU_ADDRESS* server) {
    ZR_ASSERT_UI_THREAD();
    if (!server || m_VtduServers.count(server->ID)) {
        return;
    }
    auto copy = std::make_unique<tag_VTDU_ADDRESS>(*server);
    PreferServerHost(copy->Address);
    m_VtduServers.emplace(server->ID, std::move(copy));
}

// The pair is what must be unique: a device may be linked under several parents. Each add scans
// the whole list.
void CCMSessionTCP::AddDeviceLink(DWORD parentId, DWORD deviceId) {
    ZR_ASSERT_UI_THREAD();
    for (const tag_CMS_DEVICE_LINK& link : m_DeviceLinks) {
        if (link.dwParentID == parentId && link.dwDeviceID == deviceId) {
            return;
        }
    }
    m_DeviceLinks.push_back({parentId, deviceId});
}

// The byte is kept as given and read back as zero or non-zero. AddDevice clears it when the device
// is added again.
void CCMSessionTCP::SetDeviceShared(DWORD deviceId, BYTE on) {
    ZR_ASSERT_UI_THREAD();
    if (tag_CMS_DEVICE_INFO* device = FindDevice(deviceId)) {
        device->byMeetingMonitor = on;
    }
}

bool CCMSessionTCP::IsDeviceInMeetingMonitor(DWORD deviceId) {
    ZR_ASSERT_UI_THREAD();
    const tag_CMS_DEVICE_INFO* device = FindDevice(deviceId);
    return device && device->byMeetingMonitor != 0;
}

// The hook is called even when the terminal is not online or the flag has not changed, so
// overrides must cope with an id that FindUser does not know.
void CCMSessionTCP::SetUserInCall(DWORD terminalId, BYTE flag) {
    ZR_ASSERT_UI_THREAD();
    if (tag_CMS_USER_ENTRY* user = FindUser(terminalId)) {
        user->byInCall = flag;
    }
    OnUserInCallChanged(terminalId);
}

void CCMSessionTCP::OnUserInCallChanged(DWORD /*terminalId*/) {}

tag_CMS_USER_ENTRY* CCMSessionTCP::FindUser(DWORD terminalId) {
    ZR_ASSERT_UI_THREAD();
    return FindIn(m_OnlineUsers, terminalId);
}

// The entry carries the details of the first record seen for this user id, which need not match
// the user's current sessions. Its in-call byte is not the one SetUserInCall sets.
tag_CMS_USER_ENTRY* CCMSessionTCP::FindUserById(DWORD userId) {
    ZR_ASSERT_UI_THREAD();
    return FindIn(m_AllUsers, userId);
}

tag_CMS_DEVICE_INFO* CCMSessionTCP::FindDevice(DWORD deviceId) {
    ZR_ASSERT_UI_THREAD();
    return FindIn(m_Devices, deviceId);
}

tag_CMS_CHANNEL_INFO* CCMSessionTCP::FindChannel(DWORD channelId) {
    ZR_ASSERT_UI_THREAD();
    return FindIn(m_Channels, channelId);
}

tag_VTDU_ADDRESS* CCMSessionTCP::FindVtduServer(DWORD serverId) {
    ZR_ASSERT_UI_THREAD();
    return FindIn(m_VtduServers, serverId);
}

// Goes from device to relay by dwVtduID; null means that either the device or its server is
// unknown.
tag_VTDU_ADDRESS* CCMSessionTCP::FindDeviceServer(DWORD deviceId) {
    ZR_ASSERT_UI_THREAD();
    const tag_CMS_DEVICE_INFO* device = FindDevice(deviceId);
    return device ? FindVtduServer(device->dwVtduID) : nullptr;
}

// A linear scan in ascending id order, so if several channels match, the lowest id is returned.
tag_CMS_CHANNEL_INFO* CCMSessionTCP::FindDeviceChannel(DWORD deviceId, DWORD channelNo,
                                                       BYTE kind) {
    ZR_ASSERT_UI_THREAD();
    for (const auto& [id, channel] : m_Channels) {
        if (channel->dwDeviceID == deviceId && channel->dwChannelNo == channelNo &&
            channel->byKind == kind) {
            return channel.get();
        }
    }
    return nullptr;
}

DWORD CCMSessionTCP::GetDeviceChannelId(DWORD deviceId, DWORD channelNo) {
    ZR_ASSERT_UI_THREAD();
    const tag_CMS_CHANNEL_INFO* channel =
        FindDeviceChannel(deviceId, channelNo, CHANNEL_KIND_NORMAL);
    return channel ? channel->dwID : 0;
}

bool CCMSessionTCP::IsSingleChannelDevice(DWORD deviceId) {
    ZR_ASSERT_UI_THREAD();
    const tag_CMS_DEVICE_INFO* device = FindDevice(deviceId);
    return device && device->byKind >= DEVICE_KIND_SINGLE_FIRST &&
           device->byKind <= DEVICE_KIND_SINGLE_LAST;
}

// Answers only for single-channel devices and returns the lowest channel id of whatever kind; 0
// means none or another kind of device.
DWORD CCMSessionTCP::FindDeviceFirstChannel(DWORD deviceId) {
    ZR_ASSERT_UI_THREAD();
    if (!IsSingleChannelDevice(deviceId)) {
        return 0;
    }
    for (const auto& [id, channel] : m_Channels) {
        if (channel->dwDeviceID == deviceId) {
            return id;
        }
    }
    return 0;
}

DWORD CCMSessionTCP::GetMeetingMonitorStreamKey(DWORD deviceId) {
    ZR_ASSERT_UI_THREAD();
    const tag_CMS_CHANNEL_INFO* channel =
        FindDeviceChannel(deviceId, 0, CHANNEL_KIND_MEETING_MONITOR);
    // Channel id 42 gives key 421. The result is always odd, even if the product wraps, so 0 can
    // only mean that there is no such channel.
    return channel ? channel->dwID * 10 + 1 : 0;
}

bool CCMSessionTCP::IsUserInCall(DWORD terminalId) {
    ZR_ASSERT_UI_THREAD();
    const tag_CMS_USER_ENTRY* user = FindUser(terminalId);
    return user && user->byInCall != 0;
}

// Counts the other members only: with the terminal itself and two more users marked, the result is
// 2.
int32_t CCMSessionTCP::GetCallMemberCount() {
    ZR_ASSERT_UI_THREAD();
    int32_t count = 0;
    for (const auto& [terminalId, entry] : m_OnlineUsers) {
        if (entry->byInCall && terminalId != m_dwOwnTerminalID) {
            ++count;
        }
    }
    return count;
}

// Returns an empty string, never null, for an unknown terminal. The name field need not be
// terminated, but it must stay shorter than m_szText for the copy and its terminator to fit.
const char* CCMSessionTCP::GetUserName(DWORD terminalId) {
    ZR_ASSERT_UI_THREAD();
    m_szText[0] = 0;
    if (const tag_CMS_USER_ENTRY* user = FindUser(terminalId)) {
        const size_t n = strnlen(user->info.szName, sizeof(user->info.szName));
        memcpy(m_szText, user->info.szName, n);
        m_szText[n] = 0;
    }
    return m_szText;
}

const char* CCMSessionTCP::GetChannelLabel(DWORD channelId) {
    ZR_ASSERT_UI_THREAD();
    m_szText[0] = 0;
    const tag_CMS_CHANNEL_INFO* channel = FindChannel(channelId);
    if (!channel) {
        return m_szText;
    }
    const int nameLen = static_cast<int>(strnlen(channel->szName, sizeof(channel->szName)));
    if (const tag_CMS_DEVICE_INFO* device = FindDevice(channel->dwDeviceID)) {
        const int deviceLen = static_cast<int>(strnlen(device->szName, sizeof(device->szName)));
        // The precisions stop the reads at the field ends, since neither name need be terminated.
        // Channel "Gate" on device "Cam" gives "Gate<Cam>"; snprintf cuts whatever exceeds the
        // buffer.
        snprintf(m_szText, sizeof(m_szText), "%.*s<%.*s>", nameLen, channel->szName, deviceLen,
                 device->szName);
    } else {
        snprintf(m_szText, sizeof(m_szText), "%.*s", nameLen, channel->szName);
    }
    return m_szText;
}

bool CCMSessionTCP::HasBroadcastRight(DWORD terminalId) const {
    ZR_ASSERT_UI_THREAD();
    return (GetPrivilegeBits(terminalId) & (1u << 26)) != 0;
}

bool CCMSessionTCP::HasAutoAnswerRight(DWORD terminalId) const {
    ZR_ASSERT_UI_THREAD();
    return (GetPrivilegeBits(terminalId) & 1u) != 0;
}

// An unknown terminal has no rights. The terminal's own id is looked up in the online map like any
// other; only 0 reads the own rights word.
DWORD CCMSessionTCP::GetPrivilegeBits(DWORD terminalId) const {
    ZR_ASSERT_UI_THREAD();
    DWORD rights = 0;
    if (terminalId == 0) {
        rights = m_dwOwnRights;
    } else {
        auto it = m_OnlineUsers.find(terminalId);
        if (it == m_OnlineUsers.end()) {
            return 0;
        }
        rights = it->second->info.dwRights;
    }
    // Clears bits 1 to 7 and keeps bit 0 and bits 8 and up, so 0x040000FF becomes 0x04000001. The
    // bits tested by the two callers above, 0 and 26, both survive.
    return rights & ~0xFEu;
}

// Swaps instead of shifting: with the server S in slot 2, A B S D becomes S B A D. The list is
// unchanged when no host is set, when S is already first or when it is absent.
void CCMSessionTCP::PreferServerHost(char hosts[4][30]) {
    if (m_szServerHost[0] == 0) {
        return;
    }
    for (int k = 1; k < 4; ++k) {
        if (SlotEquals(hosts[k], m_szServerHost)) {
            // Whole 30-byte slots are moved, because a full slot has no terminator and string
            // copies would run past it.
            char first[30];
            memcpy(first, hosts[0], 30);
            memcpy(hosts[0], hosts[k], 30);
            memcpy(hosts[k], first, 30);
            return;
        }
    }
}

void CCMSessionTCP::PreferServerIP(DWORD ips[4]) {
    // Read once, so the comparison and the store below use the same address even if a reconnect
    // changes it meanwhile.
    const DWORD server = m_dwServerIP.load();
    if (server == 0) {
        return;
    }
    for (int k = 1; k < 4; ++k) {
        if (ips[k] == server) {
            ips[k] = ips[0];
            ips[0] = server;
            return;
        }
    }
}
