#pragma once
// The meeting feature layer. Until its dialogs and room handling exist the terminal acts as
// outside every meeting: every right is granted, no member manages a meeting, a pop-up answer
// concerns no meeting and the meeting link's messages are handed to the session's meeting
// layer as they come.
//
// UI thread only.

#include "app/layers/CNUVROMonitor.h"

class CNUVROMeeting : public CNUVROMonitor {
public:
    // True when the operation is allowed in the current meeting role; `tell` shows the
    // refusal.
    virtual bool CheckMeetingRight(bool tell);

    // The meeting link's WM_MEETING_DATA and WM_MEETING_STATE.
    virtual void OnMeetingData();
    virtual void OnMeetingLinkState(WPARAM kind, LPARAM value);
    // Timer 10's step of the automatic rejoin; timer 101's member-video rotation.
    virtual void OnRejoinTick();
    virtual void OnRotationTick();
    // The automatic rejoin stops (link lost, logout).
    virtual void StopAutoRejoin();

    void OnPopupMessageResult(int result) override;
    void ShowWhiteboard(VideoLayoutWindow* cell, bool syncMeeting) override;
    void CloseWhiteboard(bool syncMeeting) override;

    // IVideoWallHost, the meeting part.
    bool IsMeetingManagerUser() override { return false; }
    void OpenMeetingChannel(DWORD channel, BYTE flag, int screen, int cell, BYTE flag1, BYTE flag2) override;
    void OpenGatewayChannel(DWORD gatewayId, DWORD channel, int screen, int cell, BYTE flag1, BYTE flag2) override;
    void OpenMemberVideo(DWORD memberId, DWORD camera, int screen, int cell, BYTE flag1, BYTE flag2) override;
    void RefreshMuteMarks() override {}
    using CCMSMeetingMgr::OpenMemberVideo;
};
