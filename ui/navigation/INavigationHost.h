#pragma once
// What the navigation pane, its trees and its action bar need of the main window, the video
// wall and the feature layers, and nothing more. The main window implements it; the pane,
// the trees and the bar keep a borrowed pointer to it.
//
// The management-server chain itself (directory lookups, busy state, its requests, call and
// meeting members, device talk) is reached through GetSession(); everything that belongs to a
// feature layer above the chain or to the main window is an operation of its own here.
//
// Every operation but GetSession has a body: an operation does nothing and a question answers
// "no", as a host without that layer or dialog would. A new dialog's operations are added
// here with such bodies, so that only the host that has the dialog overrides them.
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
    virtual void SelectVideoWindow(int /*kind*/, DWORD /*id*/, DWORD /*sub*/) {}
    virtual bool IsLocalChannelOpen(DWORD /*camera*/) { return false; }
    virtual bool OpenLocalChannel(DWORD /*camera*/, int /*screen*/, int /*cell*/, BYTE /*flag1*/,
                                  BYTE /*flag2*/) {
        return false;
    }
    virtual void CloseLocalChannel(DWORD /*camera*/) {}
    virtual bool IsLocalChannelMuted(DWORD /*camera*/) { return false; }
    virtual void SetLocalChannelMute(DWORD /*camera*/, bool /*mute*/) {}
    virtual bool IsUserChannelOpen(DWORD /*terminalId*/, DWORD /*camera*/) { return false; }
    virtual void CloseUserChannel(DWORD /*terminalId*/, DWORD /*camera*/, bool /*meetingSync*/) {}
    virtual bool IsUserChannelMuted(DWORD /*terminalId*/, DWORD /*camera*/) { return false; }
    virtual void SetUserChannelMute(DWORD /*terminalId*/, DWORD /*camera*/, bool /*mute*/) {}
    virtual void ShowChannelControlFor(int /*kind*/, DWORD /*id*/, DWORD /*sub*/) {}
    // Meeting AV channels (index 0 or 1) and gateway (H.323 endpoint) channels on the wall.
    virtual bool IsMeetingChannelOpen(DWORD /*index*/) { return false; }
    virtual bool IsMeetingChannelMuted(DWORD /*index*/) { return false; }
    virtual void CloseMeetingChannel(DWORD /*index*/, bool /*meetingSync*/) {}
    virtual bool IsGatewayChannelOpen(DWORD /*endpointId*/, DWORD /*channel*/) { return false; }
    virtual void CloseGatewayChannel(DWORD /*endpointId*/, DWORD /*channel*/,
                                     bool /*meetingSync*/) {}

    // The monitoring layer (CNUVROMonitor).
    virtual void OpenDeviceChannel(DWORD /*channelId*/, DWORD /*stream*/, int /*screen*/,
                                   int /*cell*/, BYTE /*preferFree*/, BYTE /*meetingSync*/,
                                   BYTE /*requestFlag*/) {}
    virtual void CloseDeviceChannel(DWORD /*channelId*/, bool /*meetingSync*/) {}
    virtual bool IsDeviceChannelOpen(DWORD /*channelId*/) { return false; }
    virtual bool IsDeviceChannelMuted(DWORD /*channelId*/) { return false; }
    virtual void SetDeviceChannelMute(DWORD /*channelId*/, bool /*mute*/) {}
    virtual void OpenDeviceChannels(DWORD /*deviceId*/, bool /*open*/) {}
    virtual void SetDeviceChannelsMute(DWORD /*deviceId*/, bool /*mute*/) {}
    virtual void BroadcastDeviceChannels(DWORD /*deviceId*/, bool /*on*/) {}
    virtual bool IsChannelBroadcasting(DWORD /*channelId*/) { return false; }
    virtual void SetChannelBroadcast(DWORD /*channelId*/, bool /*on*/) {}
    virtual void OpenDeviceTrack(DWORD /*deviceId*/, int /*mode*/) {}
    virtual void CloseDeviceTrack(DWORD /*deviceId*/) {}
    virtual bool IsDeviceTrackOpen(DWORD /*deviceId*/) { return false; }
    virtual bool IsRelayStationOpen(DWORD /*stationId*/) { return false; }
    virtual void OpenRelayStationWindow(DWORD /*stationId*/, int /*screen*/, int /*cell*/,
                                        BYTE /*preferFree*/, BYTE /*meetingSync*/) {}
    virtual void CloseRelayStationWindow(DWORD /*stationId*/) {}
    virtual void HangUpRelayStation(DWORD /*stationId*/) {}
    virtual void StartRelayStationCall(DWORD /*stationId*/, DWORD /*groupId*/,
                                       DWORD /*terminalId*/) {}
    virtual void SendRelayTextMessage(DWORD /*stationId*/, DWORD /*groupId*/,
                                      DWORD /*terminalId*/) {}
    virtual void SendRelayAlarm(DWORD /*stationId*/, DWORD /*groupId*/) {}
    virtual void StunRelayTerminal(DWORD /*stationId*/, DWORD /*terminalId*/) {}
    virtual void ReviveRelayTerminal(DWORD /*stationId*/, DWORD /*terminalId*/) {}

    // The user-call and chat layers (CNUVROUserCall, CNUVROUserChat).
    virtual void CallUser(DWORD /*terminalId*/, int /*callType*/) {}
    virtual void HangUpUser(DWORD /*terminalId*/) {}
    virtual void OpenUserChat(DWORD /*terminalId*/) {}
    // The call dialog; mode 1 calls an H.323 endpoint by address.
    virtual void ShowCallDialog(int /*mode*/) {}

    // The meeting layer (CNUVROMeeting). CheckMeetingRight is asked without its pop-up; no
    // meeting layer refuses nothing, as outside a meeting.
    virtual bool IsMeetingManagerUser() { return false; }
    virtual bool CheckMeetingRight() { return true; }
    virtual void OpenMemberVideo(DWORD /*memberId*/, DWORD /*camera*/, int /*screen*/, int /*cell*/,
                                 BYTE /*flag1*/, BYTE /*flag2*/) {}
    virtual void ShowMeetingUserControlDialog(DWORD /*memberId*/) {}
    // Asks the operator first (the removal box), then removes the member.
    virtual void ConfirmRemoveMeetingUser(DWORD /*memberId*/) {}
    // stream: 0 main, 1 sub.
    virtual void OpenMeetingChannel(DWORD /*index*/, BYTE /*stream*/, int /*screen*/, int /*cell*/,
                                    BYTE /*flag1*/, BYTE /*flag2*/) {}
    virtual void OpenGatewayChannel(DWORD /*endpointId*/, DWORD /*channel*/, int /*screen*/,
                                    int /*cell*/, BYTE /*flag1*/, BYTE /*flag2*/) {}
    // The endpoint dialog: empty for a new endpoint, or for the endpoint to edit; removal.
    virtual void AddH323Gateway() {}
    virtual void EditH323Gateway(DWORD /*endpointId*/) {}
    virtual void RemoveH323Gateway(DWORD /*endpointId*/) {}

    // The main window (CNUVRODlg).
    virtual void ShowSendChannelEventDialog(int /*kind*/, DWORD /*firstId*/, DWORD /*secondId*/) {}
    virtual void OnMainCancel() {}
};
