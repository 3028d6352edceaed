#pragma once
// What the navigation pane, its trees and its action bar need of the main window, the video
// wall and the feature layers, and nothing more. The main window implements it; the pane,
// the trees and the bar keep a borrowed pointer to it.
//
// The management-server chain itself (directory lookups, busy state, its requests, call and
// meeting members, device talk) is reached through GetSession(); everything that belongs to a
// feature layer above the chain or to the main window is an operation of its own here.
//
// UI thread only.

#include "platform/Win32Types.h"

class CCMSSessionMgr;

class INavigationHost {
public:
    virtual ~INavigationHost() = default;

    // The session chain; null while there is none (every tree then acts on nothing).
    virtual CCMSSessionMgr* GetSession() = 0;

    // The video-wall layer (CNUVROVWL). Screen and cell -1 mean "any".
    virtual void SelectVideoWindow(int kind, DWORD id, DWORD sub) = 0;
    virtual bool IsLocalChannelOpen(DWORD camera) = 0;
    virtual bool OpenLocalChannel(DWORD camera, int screen, int cell, BYTE flag1, BYTE flag2) = 0;
    virtual void CloseLocalChannel(DWORD camera) = 0;
    virtual bool IsLocalChannelMuted(DWORD camera) = 0;
    virtual void SetLocalChannelMute(DWORD camera, bool mute) = 0;
    virtual bool IsUserChannelOpen(DWORD terminalId, DWORD camera) = 0;
    virtual void CloseUserChannel(DWORD terminalId, DWORD camera, bool meetingSync) = 0;
    virtual bool IsUserChannelMuted(DWORD terminalId, DWORD camera) = 0;
    virtual void SetUserChannelMute(DWORD terminalId, DWORD camera, bool mute) = 0;
    virtual void ShowChannelControlFor(int kind, DWORD id, DWORD sub) = 0;

    // The monitoring layer (CNUVROMonitor).
    virtual void OpenDeviceChannel(DWORD channelId, DWORD stream, int screen, int cell,
                                   BYTE preferFree, BYTE meetingSync, BYTE requestFlag) = 0;
    virtual void CloseDeviceChannel(DWORD channelId, bool meetingSync) = 0;
    virtual bool IsDeviceChannelOpen(DWORD channelId) = 0;
    virtual bool IsDeviceChannelMuted(DWORD channelId) = 0;
    virtual void SetDeviceChannelMute(DWORD channelId, bool mute) = 0;
    virtual void OpenDeviceChannels(DWORD deviceId, bool open) = 0;
    virtual void SetDeviceChannelsMute(DWORD deviceId, bool mute) = 0;
    virtual void BroadcastDeviceChannels(DWORD deviceId, bool on) = 0;
    virtual bool IsChannelBroadcasting(DWORD channelId) = 0;
    virtual void SetChannelBroadcast(DWORD channelId, bool on) = 0;
    virtual void OpenDeviceTrack(DWORD deviceId, int mode) = 0;
    virtual void CloseDeviceTrack(DWORD deviceId) = 0;
    virtual bool IsDeviceTrackOpen(DWORD deviceId) = 0;
    virtual bool IsRelayStationOpen(DWORD stationId) = 0;
    virtual void OpenRelayStationWindow(DWORD stationId, int screen, int cell, BYTE preferFree,
                                        BYTE meetingSync) = 0;
    virtual void CloseRelayStationWindow(DWORD stationId) = 0;
    virtual void HangUpRelayStation(DWORD stationId) = 0;
    virtual void StartRelayStationCall(DWORD stationId, DWORD groupId, DWORD terminalId) = 0;
    virtual void SendRelayTextMessage(DWORD stationId, DWORD groupId, DWORD terminalId) = 0;
    virtual void SendRelayAlarm(DWORD stationId, DWORD groupId) = 0;
    virtual void StunRelayTerminal(DWORD stationId, DWORD terminalId) = 0;
    virtual void ReviveRelayTerminal(DWORD stationId, DWORD terminalId) = 0;

    // The user-call and chat layers (CNUVROUserCall, CNUVROUserChat).
    virtual void CallUser(DWORD terminalId, int callType) = 0;
    virtual void HangUpUser(DWORD terminalId) = 0;
    virtual void OpenUserChat(DWORD terminalId) = 0;

    // The meeting layer (CNUVROMeeting). CheckMeetingRight is asked without its pop-up.
    virtual bool IsMeetingManagerUser() = 0;
    virtual bool CheckMeetingRight() = 0;
    virtual void OpenMemberVideo(DWORD memberId, DWORD camera, int screen, int cell, BYTE flag1,
                                 BYTE flag2) = 0;
    virtual void ShowMeetingUserControlDialog(DWORD memberId) = 0;

    // The main window (CNUVRODlg).
    virtual void ShowSendChannelEventDialog(int kind, DWORD firstId, DWORD secondId) = 0;
    virtual void OnMainCancel() = 0;
};
