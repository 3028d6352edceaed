#pragma once
// What the screens and cells of the video wall need of the layers above them: the video-wall
// layer (CNUVROVWL), the monitoring, user-call and meeting feature layers, the main window,
// the recorder and the management-server session they all sit on. CNUVROVWL implements it
// (the layers above override the feature operations); tests use a recording host.
//
// Everything: UI thread only.

#include "cms/CVideoWindowsLayout.h"
#include "platform/Win32Types.h"

class CCMSSessionMgr;
class VideoLayoutManager;
class VideoLayoutWindow;

class IVideoWallHost {
public:
    // The session chain: login state and key, own ids and stream keys, relay blocks, the
    // directory and the meeting. Null: nothing is logged in and no channel can be made.
    virtual CCMSSessionMgr* GetSession() = 0;

    // The video-wall layer.
    virtual void LayoutScreens() = 0;
    virtual int GetShowInOneScreen() = 0;
    virtual void OnScreenSelected(VideoLayoutManager* screen) = 0;
    virtual void OnWindowSelected(VideoLayoutWindow* cell, int kind, DWORD firstId, DWORD secondId) = 0;
    // The screen's manager, or null (preferFocused false: exactly that screen).
    virtual VideoLayoutManager* GetLayoutManager(int screen, bool preferFocused) = 0;
    virtual int GetMeetingScreen() = 0;
    virtual VideoLayoutWindow* FindVideoWindow(int kind, DWORD firstId, DWORD secondId) = 0;
    virtual void MoveWindowTo(VideoLayoutWindow* source, int screen, int cell) = 0;
    virtual void AnnounceSource(int kind, DWORD firstId, DWORD secondId, int screen, int cell) = 0;
    virtual bool OpenLocalChannel(DWORD camera, int screen, int cell, BYTE flag1, BYTE flag2) = 0;
    virtual void CloseMeetingChannel(DWORD channel, bool meetingSync) = 0;
    virtual void CloseGatewayChannel(DWORD gatewayId, DWORD channel, bool meetingSync) = 0;
    virtual bool IsMeetingChannelOpen(DWORD channel) = 0;
    virtual bool IsGatewayChannelOpen(DWORD gatewayId, DWORD channel) = 0;
    virtual void SetCellFullScreen(bool on) = 0;
    virtual bool IsCellFullScreen() = 0;
    virtual void ShowPTZBar(bool on) = 0;
    virtual bool IsPTZBarOpen() = 0;
    virtual void ShowChannelControlDialog(VideoLayoutWindow* cell) = 0;
    virtual void CloseChannelControlDialog() = 0;
    virtual bool IsChannelControlOpen() = 0;
    virtual void ShowMoveToDialog(VideoLayoutWindow* cell) = 0;
    virtual void CloseMoveToDialog() = 0;
    virtual bool IsMoveToOpen() = 0;
    // The cell menu's one-screen entry for a cell of that screen: mode 0 goes to the inset
    // mode, any other mode back to the focused screen.
    virtual void ToggleShowInOneScreen(int screen) = 0;

    // The monitoring layer.
    virtual void OpenDeviceChannel(DWORD channelId, DWORD stream, int screen, int cell,
                                   BYTE flag1, BYTE flag2, BYTE flag3) = 0;
    virtual void CloseDeviceChannel(DWORD channelId) = 0;
    virtual void OpenRelayStationWindow(DWORD stationId, int screen, int cell, BYTE flag) = 0;
    virtual void CloseRelayStationWindow(DWORD stationId) = 0;

    // The user-call layer.
    virtual void CloseLocalChannel(DWORD camera) = 0;
    virtual void CloseUserChannel(DWORD userId, DWORD camera) = 0;

    // The meeting layers.
    virtual bool IsMeetingManagerUser() = 0;
    virtual void OpenMeetingChannel(DWORD channel, BYTE flag, int screen, int cell, BYTE flag1,
                                    BYTE flag2) = 0;
    virtual bool OpenGatewayChannel(DWORD gatewayId, DWORD channel, int screen, int cell,
                                    BYTE flag1, BYTE flag2) = 0;
    virtual void OpenMemberVideo(DWORD memberId, DWORD camera, int screen, int cell, BYTE flag1,
                                 BYTE flag2) = 0;
    // The member tests and source reports of the meeting session (CCMSMeetingMgr), which
    // send nothing outside the room or without the role.
    virtual bool IsOwnMember(DWORD memberId) = 0;
    virtual bool IsAttendee(DWORD memberId) = 0;
    virtual void FocusSource(BYTE sourceCode, DWORD firstId, DWORD secondId, BYTE on) = 0;
    virtual void MoveSource(BYTE sourceCode, DWORD firstId, DWORD secondId, BYTE screen, BYTE cell) = 0;
    // The mute marks of the main tree follow the cells.
    virtual void RefreshMuteMarks() = 0;

    // The main window.
    virtual void OnMainCancel() = 0;
    virtual void LayoutControls() = 0;
    virtual void ShowSendChannelEventDialog(int kind, DWORD firstId, DWORD secondId) = 0;
    virtual void ShowLayoutSettingDialog() = 0;
    // The audio (1) or video (0) settings of a camera (own: first id 0), asked of its owner.
    virtual void ShowRemoteSettingDialog(int which, DWORD firstId, DWORD secondId) = 0;
    // The channel manager dialog of a meeting AV channel.
    virtual void ShowMeetingChannelManager(DWORD channel) = 0;
    virtual bool IsMeetingChannelManagerOpen() = 0;

    // The recorder: a window marker {action, first id, second id, screen, cell} while a
    // recording runs (nothing otherwise).
    virtual void WriteWindowMarker(int action, DWORD firstId, DWORD secondId, int screen, int cell) = 0;

protected:
    ~IVideoWallHost() = default;
};
