/*
 * Runs the media side of the server link: Init builds the channel manager, the talk methods make
 * and release one channel through it, and device-control frames are packed and unpacked as
 * little-endian words. Talk needs a successful Init and nonzero channel keys. Relay-station link
 * states may be posted from other threads; they wait in a map under a lock until the UI thread
 * writes them into the devices' status blocks.
 */
#include "cms/CCMSMonitorMgr.h"

#include <cstring>

#include "cms/CMSCommands.h"
#include "cms/CMSTypes.h"
#include "platform/ByteOrder.h"

namespace {
constexpr size_t kStatusCreatedByte = 48;
// OnDeviceStatus saves this byte around its copy, because the terminal writes it and the server's
// answer does not own it.
constexpr size_t kStatusOwnByte = 50;
}  // namespace

CCMSMonitorMgr::CCMSMonitorMgr() = default;

CCMSMonitorMgr::~CCMSMonitorMgr() {
    // Only for an owner that skipped Uninit.
    if (m_pAVManager) {
        m_pAVManager->Uninit();
    }
}

IAVChannelBase* CCMSMonitorMgr::FindRelayStationSession() {
    return m_pAVManager ? m_pAVManager->FindChannel(AV_CHANNEL_ZJT, 0, 0) : nullptr;
}

void CCMSMonitorMgr::StartDeviceTalk(DWORD deviceId, DWORD mode) {
    const DWORD localStream = GetMediaChannelKey(0, 0);
    const DWORD deviceStream = GetMediaChannelKey(0, 1);
    // Keys and device channel are checked before anything changes, so a request refused here
    // leaves a running talk untouched.
    if (!m_pAVManager || localStream == 0 || deviceStream == 0) {
        return;
    }
    const tag_CMS_CHANNEL_INFO* channel = FindDeviceChannel(deviceId, 0, CHANNEL_KIND_NORMAL);
    if (!channel || channel->dwID == 0) {
        return;
    }
    // One talk at a time: a running one would go on sending the microphone with no way left
    // to stop it.
    if (m_pTalkChannel) {
        // The id is passed by value, so the stop frame still names the old device after the member
        // is cleared.
        StopDeviceTalk(m_dwTalkDevice);
    }
    tag_DEVICE_TALK_INFO info;
    info.LocalStreamID = localStream;
    info.DeviceStreamID = deviceStream;
    IAVChannelBase* talk = m_pAVManager->CreateChannel(AV_CHANNEL_DEVICE_TALK, 1, deviceId, 0,
                                                       0, 0, &info, sizeof(info), nullptr);
    // The previous talk has already been stopped here, so a failed create leaves no talk at all
    // and no start frame is sent.
    if (!talk) {
        return;
    }
    m_pTalkChannel = talk;
    m_dwTalkDevice = deviceId;
    // The start is 12 bytes: mode, own stream, device stream. The stop uses the same command with
    // 4 bytes, so the length tells the two apart.
    BYTE start[12];
    PutU32LE(start, mode);
    PutU32LE(start + 4, localStream);
    PutU32LE(start + 8, deviceStream);
    SendPacket(deviceId, CMS_MSG_DEVICE_TALK, start, sizeof(start));
}

void CCMSMonitorMgr::StopDeviceTalk(DWORD deviceId) {
    if (!m_pAVManager || !m_pTalkChannel) {
        return;
    }
    m_pAVManager->ReleaseChannel(m_pTalkChannel);
    m_pTalkChannel = nullptr;
    m_dwTalkDevice = 0;
    BYTE stop[4];
    PutU32LE(stop, deviceId);
    SendPacket(deviceId, CMS_MSG_DEVICE_TALK, stop, sizeof(stop));
}

bool CCMSMonitorMgr::IsDeviceTalking(DWORD deviceId) const {
    // With a talk on device 7, ids 0 and 7 give true and 9 gives false; after the stop all three
    // give false.
    return deviceId == 0 ? m_dwTalkDevice != 0 : m_dwTalkDevice == deviceId;
}

void CCMSMonitorMgr::RestartDevice(DWORD deviceId) {
    SendDeviceControl(deviceId, DEVCTL_RESTART, nullptr);
}

void CCMSMonitorMgr::SetDeviceCurrentGroup(DWORD deviceId, DWORD groupId) {
    SendDeviceControl(deviceId, DEVCTL_SET_GROUP, &groupId);
}

void CCMSMonitorMgr::SendDeviceControl(DWORD deviceId, DWORD code, const DWORD* extra) {
    BYTE payload[13];
    payload[0] = 1;
    PutU32LE(payload + 1, deviceId);
    PutU32LE(payload + 5, code);
    DWORD len = 9;
    // The extra word is a pointer so that a value of 0 can still be sent. Without it the payload
    // is 1 + 4 + 4 = 9 bytes, with it 13.
    if (extra) {
        PutU32LE(payload + 9, *extra);
        len = 13;
    }
    SendPacket(deviceId, CMS_MSG_DEVICE_CONTROL, payload, len);
}

void CCMSMonitorMgr::OnDeviceTalkReply(const BYTE* data, int32_t len) {
    // The length test stands before the read of the id. A late reply for a talk since replaced by
    // one with another device carries the old id and is dropped.
    if (!m_pTalkChannel || m_dwTalkDevice == 0 || !data || len < 4 ||
        GetU32LE(data) != m_dwTalkDevice) {
        return;
    }
    m_pTalkChannel->UpdateInfo(data + 4, len - 4);
}

void CCMSMonitorMgr::OnDeviceControl(const BYTE* data, int32_t len) {
    // The command table accepts any length for this command, so the two header words are guarded
    // here.
    if (!data || len < 8) {
        return;
    }
    OnDeviceControlReply(GetU32LE(data), GetU32LE(data + 4), data + 8, len - 8);
}

void CCMSMonitorMgr::OnDeviceControlReply(DWORD deviceId, DWORD code, const BYTE* data,
                                          int32_t len) {
    if (code == DEVCTL_QUERY_STATUS) {
        OnDeviceStatus(deviceId, data, len);
    }
}

void CCMSMonitorMgr::OnDeviceStatus(DWORD deviceId, const BYTE* data, int32_t len) {
    tag_CMS_DEVICE_INFO* device = FindDevice(deviceId);
    if (!device || !data || len != static_cast<int32_t>(CMS_DEVICE_STATUS_SIZE)) {
        return;
    }
    if (!device->pStatus) {
        device->pStatus = new tag_CMS_DEVICE_STATUS();
        memset(device->pStatus, 0, sizeof(tag_CMS_DEVICE_STATUS));
        device->pStatus->data[kStatusCreatedByte] = 1;
    }
    // The answer covers the whole block, byte 50 included, so that byte is taken out and put back.
    // If it held 2 and the frame carries 0 there, it stays 2; in a new block it stays 0.
    const BYTE own = device->pStatus->data[kStatusOwnByte];
    memcpy(device->pStatus->data, data, CMS_DEVICE_STATUS_SIZE);
    device->pStatus->data[kStatusOwnByte] = own;
}

const char* CCMSMonitorMgr::GetOwnDisplayName() { return g_szUserName; }

DWORD CCMSMonitorMgr::GetTerminalId() { return g_dwOwnTerminalId.load(); }

void CCMSMonitorMgr::PostRelayStationLinkState(DWORD stationId, BYTE state) {
    {
        // A later post for the same station replaces the earlier one, so only the newest state is
        // applied. The inner scope frees the lock before the notice is posted.
        std::lock_guard<std::mutex> lock(m_StationStateLock);
        m_PendingStationStates[stationId] = state;
    }
    PostDataNotice();
}

void CCMSMonitorMgr::ApplyRelayStationLinkStates() {
    std::map<DWORD, BYTE> pending;
    {
        std::lock_guard<std::mutex> lock(m_StationStateLock);
        // Swapping takes the whole batch at once, so posting threads do not wait while devices are
        // looked up.
        pending.swap(m_PendingStationStates);
    }
    for (const auto& [stationId, state] : pending) {
        // A station whose status has not been answered yet has no block to hold the byte;
        // its state is dropped rather than making a block the status answer never filled.
        tag_CMS_DEVICE_INFO* device = FindDevice(stationId);
        if (!device || !device->pStatus) continue;
        device->pStatus->data[kStatusOwnByte] = state;
    }
}

// Overrides

bool CCMSMonitorMgr::Init() {
    if (!CCMSMessageMgr::Init()) {
        return false;
    }
    // A repeated Init keeps the existing manager and the channels it holds.
    if (m_pAVManager) {
        return true;
    }
    m_pAVManager.reset(CreateAVManager());
    if (m_pAVManager && !m_pAVManager->Init(this)) {
        m_pAVManager->Uninit();
        m_pAVManager.reset();
        return false;
    }
    return true;
}

bool CCMSMonitorMgr::StartSession() { return CCMSMessageMgr::StartSession(); }

void CCMSMonitorMgr::StopSession() { CCMSMessageMgr::StopSession(); }

void CCMSMonitorMgr::Uninit() {
    // No stop frame is sent to the talk device on this path; the talk ends locally.
    CCMSMessageMgr::Uninit();
    // The talk channel ends with the manager that owns it.
    m_pTalkChannel = nullptr;
    m_dwTalkDevice = 0;
    if (m_pAVManager) {
        m_pAVManager->Uninit();
        m_pAVManager.reset();
    }
}

int32_t CCMSMonitorMgr::SetState(int32_t state) { return CCMSMessageMgr::SetState(state); }

double CCMSMonitorMgr::GetSendBitrate() {
    return m_pAVManager ? m_pAVManager->GetSendBitrate() : 0.0;
}

double CCMSMonitorMgr::GetRecvBitrate() {
    return m_pAVManager ? m_pAVManager->GetReceiveBitrate() : 0.0;
}

void CCMSMonitorMgr::AddDevice(DWORD vtduId, DWORD id, DWORD departmentId, BYTE value1,
                               BYTE kind, DWORD value2, double d1, double d2, DWORD value3,
                               BYTE value4, const char* name, BYTE online) {
    CCMSMessageMgr::AddDevice(vtduId, id, departmentId, value1, kind, value2, d1, d2, value3,
                              value4, name, online);
    // The stored device is asked, not the online argument, because the base decides what is kept.
    // The answer to this query is what creates the status block.
    const tag_CMS_DEVICE_INFO* device = FindDevice(id);
    if (device && device->byOnline) {
        SendDeviceControl(id, DEVCTL_QUERY_STATUS, nullptr);
    }
}

void CCMSMonitorMgr::SetDeviceOnline(DWORD deviceId) { CCMSMessageMgr::SetDeviceOnline(deviceId); }

void CCMSMonitorMgr::SetDeviceOffline(DWORD deviceId) {
    CCMSMessageMgr::SetDeviceOffline(deviceId);
}
