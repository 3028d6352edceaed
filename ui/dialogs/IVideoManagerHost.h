#pragma once
// What the video manager needs of the main window's chain: the granted camera count, the own
// meeting role, the own cameras on the wall, the screens, the PTZ bar and the recording. The
// main window answers it through its layers (app/layers/VideoManagerHost.h); tests use a
// recorder.
//
// UI thread only.

#include "platform/Win32Types.h"

class IVideoManagerHost {
public:
    virtual ~IVideoManagerHost() = default;

    // Video channels granted at login (at least 1).
    virtual int GetVideoChannelNumber() = 0;
    // 2 while in a meeting room.
    virtual int GetMeetingState() = 0;
    // The own member type in the room (3 controller, 4 host, 5 attendee).
    virtual int GetOwnMeetingUserType() = 0;

    virtual bool IsLocalChannelOpen(DWORD camera) = 0;
    // screen and cell -1: automatic placement; preferFree and syncMeeting as the wall takes them.
    virtual bool OpenLocalChannel(DWORD camera, int screen, int cell, BYTE preferFree, BYTE syncMeeting) = 0;
    virtual void CloseLocalChannel(DWORD camera, bool syncMeeting) = 0;
    virtual void ClearScreen(int screen, bool syncMeeting) = 0;
    virtual void CloseAllVideoWindows(bool syncMeeting) = 0;

    virtual bool IsPTZBarOpen() = 0;
    virtual void ShowPTZBar(bool on) = 0;

    virtual bool IsRecording() = 0;
    virtual bool StartRecord() = 0;
    virtual void StopRecord() = 0;
};
