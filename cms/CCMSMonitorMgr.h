#pragma once
// The monitoring layer of the management-server client: it owns the channel manager through
// which every media channel is made, runs the two-way audio talk with one device at a time,
// sends the device-control requests (status query, restart, current talk group) and keeps
// each device's status block. The dispatcher hands it the talk replies, device-control
// frames and device URLs.
//
// Threads: UI thread only, as every layer of the chain (CCMSessionTCP.h).

#include <map>
#include <memory>
#include <mutex>

#include "cms/CCMSMessageMgr.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/api/IAVManagerOwner.h"

// The code word of CMS_MSG_DEVICE_CONTROL.
enum DEVICE_CONTROL_CODE : DWORD {
    DEVCTL_QUERY_STATUS = 1001,  // the answer carries a tag_CMS_DEVICE_STATUS
    DEVCTL_RESTART = 1002,
    DEVCTL_SET_GROUP = 1013,     // make a talk group the current one of a relay station
};

class CCMSMonitorMgr : public CCMSMessageMgr, public IAVManagerOwner {
public:
    CCMSMonitorMgr();
    ~CCMSMonitorMgr() override;

    // Answered by the meeting layer.
    // The meeting link's state: 0 idle, 1 logging into the room, 2 in the room.
    int32_t GetMeetingState() override = 0;
    // A member's role byte (memberId 0 = self); 0 when unknown.
    int32_t GetMeetingUserType(DWORD memberId) override = 0;
    // The room's MCU port; 9915 without a link.
    WORD GetMeetingMCUPort() override = 0;
    bool GetMeetingVtduInfo(tag_VTDU_INFO* out) override = 0;
    DWORD GetMeetingId() override = 0;

    // What the channel manager asks of its owner (IAVManagerOwner.h).
    const tag_VTDU_INFO* GetOwnVtduInfo1() override { return GetVtduAddress1(); }
    const tag_VTDU_INFO* GetOwnVtduInfo2() override { return CCMSMessageMgr::GetVtduInfo2(); }
    void PreferServerHost(char hosts[4][30]) override { CCMSMessageMgr::PreferServerHost(hosts); }
    const char* GetOwnDisplayName() override;
    DWORD GetTerminalId() override;
    // Any thread: kept until the UI thread drains its received frames, then written into
    // byte 50 of the station's status block.
    void PostRelayStationLinkState(DWORD stationId, BYTE state) override;
    // UI thread. Applies the relay-station link states posted since the last call; a
    // station without a status block is skipped.
    void ApplyRelayStationLinkStates();
    // The talk reply's {u32 deviceId, tag_DEVICE_TALK_UPDATE} after the result word (the
    // feature layer checks the result and passes the rest): the update goes to the talk
    // channel when the id is that of the talk device.
    virtual void OnDeviceTalkReply(const BYTE* data, int32_t len);
    // Code 1001 goes to OnDeviceStatus; other codes are ignored.
    virtual void OnDeviceControlReply(DWORD deviceId, DWORD code, const BYTE* data, int32_t len);
    // CMS_MSG_DEVICE_CONTROL from the server: {u32 deviceId, u32 code, data}; shorter than 8
    // bytes is ignored.
    virtual void OnDeviceControl(const BYTE* data, int32_t len);
    // CMS_MSG_DEVICE_URL of any length but 18 and 31; the monitoring feature layer answers.
    virtual void OnDeviceUrl(const BYTE* data, int32_t len) = 0;
    // Only a 56-byte status of a known device counts: it replaces the device's block, whose
    // byte 50 (the terminal's) is kept.
    virtual void OnDeviceStatus(DWORD deviceId, const BYTE* data, int32_t len);

    // The channel manager, or null (before Init, after a failed Init, after Uninit). The
    // pointer is valid until Uninit.
    CAVManager* GetAVManager() const { return m_pAVManager.get(); }
    // The relay-station session channel, or null.
    IAVChannelBase* FindRelayStationSession();

    // Starts a talk with the device's talk channel (number 0, kind 2), after stopping a talk
    // that runs. Nothing without a channel manager, without the own channel-0 keys, without
    // that channel or when the talk channel cannot be created.
    void StartDeviceTalk(DWORD deviceId, DWORD mode);
    // Releases the talk channel and sends the stop to deviceId; nothing without a talk.
    void StopDeviceTalk(DWORD deviceId);
    // For 0: whether any talk runs.
    bool IsDeviceTalking(DWORD deviceId) const;
    void RestartDevice(DWORD deviceId);
    void SetDeviceCurrentGroup(DWORD deviceId, DWORD groupId);

    // Overrides (each calls its base first).
    // Creates and starts the channel manager after the base; false when the base fails or
    // the manager does not start; true without a manager when none can be made.
    bool Init() override;
    bool StartSession() override;
    void StopSession() override;
    // After the base: the channel manager (and with it a running talk) ends.
    void Uninit() override;
    int32_t SetState(int32_t state) override;
    // The media relay's rates; 0.0 without a channel manager.
    double GetSendBitrate() override;
    double GetRecvBitrate() override;
    // After the base: a status query to a device that is online.
    void AddDevice(DWORD vtduId, DWORD id, DWORD departmentId, BYTE value1, BYTE kind,
                   DWORD value2, double d1, double d2, DWORD value3, BYTE value4,
                   const char* name, BYTE online) override;
    void SetDeviceOnline(DWORD deviceId) override;
    void SetDeviceOffline(DWORD deviceId) override;

private:
    // CMS_MSG_DEVICE_CONTROL {u8 1, u32 deviceId, u32 code[, u32 extra]} to the device.
    void SendDeviceControl(DWORD deviceId, DWORD code, const DWORD* extra);

    std::unique_ptr<CAVManager> m_pAVManager;
    // Relay-station link states from the stations' threads, by station id.
    std::mutex m_StationStateLock;
    std::map<DWORD, BYTE> m_PendingStationStates;
    DWORD m_dwTalkDevice = 0;  // the device of the running talk, 0 when none
    // Owned by the channel manager; null when no talk runs.
    IAVChannelBase* m_pTalkChannel = nullptr;
};
