#pragma once
// The main window as the navigation pane's host: the pane, its trees and its action bar reach
// the layers of the main window's chain through it. Each operation goes to the layer that owns
// it (the video wall, the monitoring, meeting and relay-station layers); the operations of
// layers that have nothing of their own yet (the meeting member control, the
// send-channel event) keep the interface's bodies until those layers override them here.
//
// A member of the main window, which it borrows; the pane borrows this one.
// UI thread only.

#include "ui/navigation/INavigationHost.h"

class CNUVRODlg;

class CNavigationHost final : public INavigationHost {
public:
    explicit CNavigationHost(CNUVRODlg& main) : m_Main(main) {}

    CCMSSessionMgr* GetSession() override;

    // The video wall. The "is open" questions ask the wall for a cell of that content.
    void SelectVideoWindow(int kind, DWORD id, DWORD sub) override;
    bool IsLocalChannelOpen(DWORD camera) override;
    bool OpenLocalChannel(DWORD camera, int screen, int cell, BYTE flag1, BYTE flag2) override;
    void CloseLocalChannel(DWORD camera) override;
    bool IsLocalChannelMuted(DWORD camera) override;
    void SetLocalChannelMute(DWORD camera, bool mute) override;
    bool IsUserChannelOpen(DWORD terminalId, DWORD camera) override;
    // A close with the meeting report is the user's own: camera 0 in a call asks first.
    void CloseUserChannel(DWORD terminalId, DWORD camera, bool meetingSync) override;
    bool IsUserChannelMuted(DWORD terminalId, DWORD camera) override;
    void SetUserChannelMute(DWORD terminalId, DWORD camera, bool mute) override;
    void ShowChannelControlFor(int kind, DWORD id, DWORD sub) override;
    bool IsMeetingChannelOpen(DWORD index) override;
    bool IsMeetingChannelMuted(DWORD index) override;
    void CloseMeetingChannel(DWORD index, bool meetingSync) override;
    bool IsGatewayChannelOpen(DWORD endpointId, DWORD channel) override;
    void CloseGatewayChannel(DWORD endpointId, DWORD channel, bool meetingSync) override;

    // The monitoring layer.
    void OpenDeviceChannel(DWORD channelId, DWORD stream, int screen, int cell, BYTE preferFree,
                           BYTE meetingSync, BYTE requestFlag) override;
    void CloseDeviceChannel(DWORD channelId, bool meetingSync) override;
    bool IsDeviceChannelOpen(DWORD channelId) override;
    bool IsDeviceChannelMuted(DWORD channelId) override;
    void SetDeviceChannelMute(DWORD channelId, bool mute) override;
    void OpenDeviceChannels(DWORD deviceId, bool open) override;
    void SetDeviceChannelsMute(DWORD deviceId, bool mute) override;
    void BroadcastDeviceChannels(DWORD deviceId, bool on) override;
    bool IsChannelBroadcasting(DWORD channelId) override;
    void SetChannelBroadcast(DWORD channelId, bool on) override;
    void OpenDeviceTrack(DWORD deviceId, int mode) override;
    void CloseDeviceTrack(DWORD deviceId) override;
    bool IsDeviceTrackOpen(DWORD deviceId) override;
    bool IsRelayStationOpen(DWORD stationId) override;
    // The meeting-sync flag of a station's open is not the layer's yet: it is dropped.
    void OpenRelayStationWindow(DWORD stationId, int screen, int cell, BYTE preferFree,
                                BYTE meetingSync) override;
    void CloseRelayStationWindow(DWORD stationId) override;
    void HangUpRelayStation(DWORD stationId) override;
    void StartRelayStationCall(DWORD stationId, DWORD groupId, DWORD terminalId) override;
    void SendRelayTextMessage(DWORD stationId, DWORD groupId, DWORD terminalId) override;
    void SendRelayAlarm(DWORD stationId, DWORD groupId) override;
    void StunRelayTerminal(DWORD stationId, DWORD terminalId) override;
    void ReviveRelayTerminal(DWORD stationId, DWORD terminalId) override;

    // The meeting layer.
    bool IsMeetingManagerUser() override;
    bool CheckMeetingRight() override;
    void OpenMemberVideo(DWORD memberId, DWORD camera, int screen, int cell, BYTE flag1,
                         BYTE flag2) override;
    void ConfirmRemoveMeetingUser(DWORD memberId) override;
    void OpenMeetingChannel(DWORD index, BYTE stream, int screen, int cell, BYTE flag1, BYTE flag2) override;
    void OpenGatewayChannel(DWORD endpointId, DWORD channel, int screen, int cell, BYTE flag1,
                            BYTE flag2) override;
    void AddH323Gateway() override;
    void EditH323Gateway(DWORD endpointId) override;
    void RemoveH323Gateway(DWORD endpointId) override;

    // The user-call layer.
    void CallUser(DWORD terminalId, int callType) override;
    void HangUpUser(DWORD terminalId) override;
    void ShowCallDialog(int mode) override;

    // The chat layer.
    void OpenUserChat(DWORD terminalId) override;

    // The main window: its Esc action.
    void OnMainCancel() override;

private:
    CNUVRODlg& m_Main;
};
