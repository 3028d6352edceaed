/*
 * Forwards what the navigation pane asks for to the main window, held by reference in m_Main, and
 * keeps no state of its own. Most methods pass their arguments on unchanged; the few that do more
 * turn an "is open" question into a search for a video window, choose between two ways of closing,
 * or fix or convert an argument. Calls run directly on the caller's stack, so an answer reflects
 * the main window at that moment. Most of the open calls return nothing, so a caller that needs
 * the outcome has to ask the matching question afterwards.
 */
#include "app/layers/NavigationHost.h"

#include "app/layers/CNUVRODlg.h"
#include "app/wall/VideoWallTypes.h"

// The session manager is the main window itself, seen through its base class, so the pointer is
// never null and is valid only as long as the main window. The conversion needs the full class
// definition from CNUVRODlg.h; the forward declaration in the header is not enough.
CCMSSessionMgr* CNavigationHost::GetSession() {
    return &m_Main;
}

void CNavigationHost::SelectVideoWindow(int kind, DWORD id, DWORD sub) {
    m_Main.SelectVideoWindow(kind, id, sub);
}

bool CNavigationHost::IsLocalChannelOpen(DWORD camera) {
    // A local window is looked up by kind, id and sub, with the id fixed at 0 and the camera as
    // sub: camera 2 is searched as (VWK_LOCAL, 0, 2).
    return m_Main.FindVideoWindow(VWK_LOCAL, 0, camera) != nullptr;
}

// Unlike the other open calls here, this one hands the layer's bool back to the pane.
bool CNavigationHost::OpenLocalChannel(DWORD camera, int screen, int cell, BYTE flag1, BYTE flag2) {
    return m_Main.OpenLocalChannel(camera, screen, cell, flag1, flag2);
}

void CNavigationHost::CloseLocalChannel(DWORD camera) {
    m_Main.CloseLocalChannel(camera);
}

bool CNavigationHost::IsLocalChannelMuted(DWORD camera) {
    return m_Main.IsLocalChannelMuted(camera);
}

void CNavigationHost::SetLocalChannelMute(DWORD camera, bool mute) {
    m_Main.SetLocalChannelMute(camera, mute);
}

bool CNavigationHost::IsUserChannelOpen(DWORD terminalId, DWORD camera) {
    // Here both numbers count: camera 1 of terminal 7 is searched as (VWK_USER, 7, 1), so another
    // open camera of the same terminal does not answer for it.
    return m_Main.FindVideoWindow(VWK_USER, terminalId, camera) != nullptr;
}

void CNavigationHost::CloseUserChannel(DWORD terminalId, DWORD camera, bool meetingSync) {
    // The flag selects a different method here instead of being passed along, as
    // CloseDeviceChannel does with its own.
    if (meetingSync) {
        m_Main.CloseRemoteCamera(terminalId, camera);
    } else {
        // The constant false keeps this a close of the window alone, the same form RemoveUser uses
        // when a terminal goes away.
        m_Main.CloseUserChannel(terminalId, camera, false);
    }
}

bool CNavigationHost::IsUserChannelMuted(DWORD terminalId, DWORD camera) {
    return m_Main.IsUserChannelMuted(terminalId, camera);
}

void CNavigationHost::SetUserChannelMute(DWORD terminalId, DWORD camera, bool mute) {
    m_Main.SetUserChannelMute(terminalId, camera, mute);
}

void CNavigationHost::ShowChannelControlFor(int kind, DWORD id, DWORD sub) {
    m_Main.ShowChannelControlFor(kind, id, sub);
}

// The stream comes before the screen and cell, and the three trailing BYTE flags share one type,
// so a swapped pair would still compile; keep the order the same as in the interface.
void CNavigationHost::OpenDeviceChannel(DWORD channelId, DWORD stream, int screen, int cell,
                                        BYTE preferFree, BYTE meetingSync, BYTE requestFlag) {
    m_Main.OpenDeviceChannel(channelId, stream, screen, cell, preferFree, meetingSync, requestFlag);
}

void CNavigationHost::CloseDeviceChannel(DWORD channelId, bool meetingSync) {
    m_Main.CloseDeviceChannel(channelId, meetingSync);
}

bool CNavigationHost::IsDeviceChannelOpen(DWORD channelId) {
    // A device channel is identified by its channel id alone, so sub is 0: channel 35 is searched
    // as (VWK_DEVICE, 35, 0).
    return m_Main.FindVideoWindow(VWK_DEVICE, channelId, 0) != nullptr;
}

bool CNavigationHost::IsDeviceChannelMuted(DWORD channelId) {
    return m_Main.IsDeviceChannelMuted(channelId);
}

void CNavigationHost::SetDeviceChannelMute(DWORD channelId, bool mute) {
    m_Main.SetDeviceChannelMute(channelId, mute);
}

void CNavigationHost::OpenDeviceChannels(DWORD deviceId, bool open) {
    m_Main.OpenDeviceChannels(deviceId, open);
}

void CNavigationHost::SetDeviceChannelsMute(DWORD deviceId, bool mute) {
    m_Main.SetDeviceChannelsMute(deviceId, mute);
}

void CNavigationHost::BroadcastDeviceChannels(DWORD deviceId, bool on) {
    m_Main.BroadcastDeviceChannels(deviceId, on);
}

bool CNavigationHost::IsChannelBroadcasting(DWORD channelId) {
    return m_Main.IsChannelBroadcasting(channelId);
}

void CNavigationHost::SetChannelBroadcast(DWORD channelId, bool on) {
    m_Main.SetChannelBroadcast(channelId, on);
}

void CNavigationHost::OpenDeviceTrack(DWORD deviceId, int mode) {
    m_Main.OpenDeviceTrack(deviceId, mode);
}

void CNavigationHost::CloseDeviceTrack(DWORD deviceId) {
    m_Main.CloseDeviceTrack(deviceId);
}

bool CNavigationHost::IsDeviceTrackOpen(DWORD deviceId) {
    return m_Main.IsDeviceTrackOpen(deviceId);
}

bool CNavigationHost::IsRelayStationOpen(DWORD stationId) {
    // Same scheme as for device channels, with the station id in the id place and sub 0; only the
    // kind keeps a station and a channel with equal numbers apart.
    return m_Main.FindVideoWindow(VWK_RELAY_STATION, stationId, 0) != nullptr;
}

// The last parameter is left unnamed because it goes no further, yet it must stay in the signature
// for the override to match; 0 and 1 lead to the same call.
void CNavigationHost::OpenRelayStationWindow(DWORD stationId, int screen, int cell, BYTE preferFree,
                                             BYTE) {
    m_Main.OpenRelayStationWindow(stationId, screen, cell, preferFree);
}

void CNavigationHost::CloseRelayStationWindow(DWORD stationId) {
    m_Main.CloseRelayStationWindow(stationId);
}

void CNavigationHost::HangUpRelayStation(DWORD stationId) {
    m_Main.HangUpRelayStation(stationId);
}

void CNavigationHost::StartRelayStationCall(DWORD stationId, DWORD groupId, DWORD terminalId) {
    m_Main.StartRelayStationCall(stationId, groupId, terminalId);
}

void CNavigationHost::SendRelayTextMessage(DWORD stationId, DWORD groupId, DWORD terminalId) {
    m_Main.SendRelayTextMessage(stationId, groupId, terminalId);
}

void CNavigationHost::SendRelayAlarm(DWORD stationId, DWORD groupId) {
    m_Main.SendRelayAlarm(stationId, groupId);
}

void CNavigationHost::StunRelayTerminal(DWORD stationId, DWORD terminalId) {
    m_Main.StunRelayTerminal(stationId, terminalId);
}

void CNavigationHost::ReviveRelayTerminal(DWORD stationId, DWORD terminalId) {
    m_Main.ReviveRelayTerminal(stationId, terminalId);
}

void CNavigationHost::CallUser(DWORD terminalId, int callType) { m_Main.CallUser(terminalId, callType); }

void CNavigationHost::HangUpUser(DWORD terminalId) { m_Main.HangUpUser(terminalId); }

void CNavigationHost::OpenUserChat(DWORD terminalId) { m_Main.OpenUserChat(terminalId); }

bool CNavigationHost::IsMeetingManagerUser() {
    return m_Main.IsMeetingManagerUser();
}

bool CNavigationHost::CheckMeetingRight() {
    // The pane's question has no parameter, so the argument is fixed at false here, while
    // ShowVideoManagerDialog passes true to the same check.
    return m_Main.CheckMeetingRight(false);
}

void CNavigationHost::OpenMemberVideo(DWORD memberId, DWORD camera, int screen, int cell,
                                      BYTE flag1, BYTE flag2) {
    m_Main.OpenMemberVideo(memberId, camera, screen, cell, flag1, flag2);
}

void CNavigationHost::OnMainCancel() {
    m_Main.OnCancel();
}

// Meeting channels, like gateway channels and device tracks, have their own question in the main
// window, so no window kind or id is put together here.
bool CNavigationHost::IsMeetingChannelOpen(DWORD index) { return m_Main.IsMeetingChannelOpen(index); }

bool CNavigationHost::IsMeetingChannelMuted(DWORD index) { return m_Main.IsMeetingChannelMuted(index); }

void CNavigationHost::CloseMeetingChannel(DWORD index, bool meetingSync) {
    m_Main.CloseMeetingChannel(index, meetingSync);
}

bool CNavigationHost::IsGatewayChannelOpen(DWORD endpointId, DWORD channel) {
    return m_Main.IsGatewayChannelOpen(endpointId, channel);
}

void CNavigationHost::CloseGatewayChannel(DWORD endpointId, DWORD channel, bool meetingSync) {
    m_Main.CloseGatewayChannel(endpointId, channel, meetingSync);
}

void CNavigationHost::ConfirmRemoveMeetingUser(DWORD memberId) { m_Main.ConfirmRemoveMeetingUser(memberId); }

void CNavigationHost::OpenMeetingChannel(DWORD index, BYTE stream, int screen, int cell, BYTE flag1,
                                         BYTE flag2) {
    m_Main.OpenMeetingChannel(index, stream, screen, cell, flag1, flag2);
}

void CNavigationHost::OpenGatewayChannel(DWORD endpointId, DWORD channel, int screen, int cell, BYTE flag1,
                                         BYTE flag2) {
    m_Main.OpenGatewayChannel(endpointId, channel, screen, cell, flag1, flag2);
}

void CNavigationHost::AddH323Gateway() { m_Main.AddH323Gateway(); }

void CNavigationHost::EditH323Gateway(DWORD endpointId) { m_Main.EditH323Gateway(endpointId); }

void CNavigationHost::RemoveH323Gateway(DWORD endpointId) { m_Main.RemoveH323Gateway(endpointId); }

// The interface's int becomes a bool: 0 gives false, and any other value, such as 1, 2 or -1,
// gives true, so different nonzero modes cannot be told apart beyond this point.
void CNavigationHost::ShowCallDialog(int mode) { m_Main.ShowCallDialog(mode != 0); }
