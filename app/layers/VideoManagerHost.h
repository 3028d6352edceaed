#pragma once
// The main window as the host of its video tools (the video manager, the event report): each
// question and action on the layer of the chain that owns it (session, meeting, wall, record).
//
// Members of the main window, which they borrow. UI thread only.

#include "ui/dialogs/CDialogSendChannelEvent.h"
#include "ui/dialogs/IVideoManagerHost.h"

class CNUVRODlg;

class CVideoManagerHost final : public IVideoManagerHost {
public:
    explicit CVideoManagerHost(CNUVRODlg& main) : m_Main(main) {}

    int GetVideoChannelNumber() override;
    int GetMeetingState() override;
    int GetOwnMeetingUserType() override;
    bool IsLocalChannelOpen(DWORD camera) override;
    bool OpenLocalChannel(DWORD camera, int screen, int cell, BYTE preferFree, BYTE syncMeeting) override;
    void CloseLocalChannel(DWORD camera, bool syncMeeting) override;
    void ClearScreen(int screen, bool syncMeeting) override;
    void CloseAllVideoWindows(bool syncMeeting) override;
    bool IsPTZBarOpen() override;
    void ShowPTZBar(bool on) override;
    bool IsRecording() override;
    bool StartRecord() override;
    void StopRecord() override;

private:
    CNUVRODlg& m_Main;
};

// The main window as the event report's host: the session's request, the own user id and
// the main window's uploader.
class CChannelEventHost final : public IChannelEventHost {
public:
    explicit CChannelEventHost(CNUVRODlg& main) : m_Main(main) {}

    void RequestEventTypes() override;
    uint32_t GetOwnUserId() override;
    void SendJPG(const tag_JPG_UPLOAD_JOB* job) override;

private:
    CNUVRODlg& m_Main;
};
