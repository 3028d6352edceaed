/*
 * Forwards the requests of the video tools to the main window, one call each, and holds nothing
 * but the reference to it. Results come straight back from the main window, so nothing is cached
 * here and the window has to outlive both hosts.
 */
#include "app/layers/VideoManagerHost.h"

#include "app/layers/CNUVRODlg.h"
#include "cms/CMSCommands.h"

int CVideoManagerHost::GetVideoChannelNumber() { return m_Main.GetVideoChannelNumber(); }

int CVideoManagerHost::GetMeetingState() { return m_Main.GetMeetingState(); }

int CVideoManagerHost::GetOwnMeetingUserType() { return m_Main.GetMeetingUserType(0); }

bool CVideoManagerHost::IsLocalChannelOpen(DWORD camera) { return m_Main.IsLocalChannelOpen(camera); }

bool CVideoManagerHost::OpenLocalChannel(DWORD camera, int screen, int cell, BYTE preferFree, BYTE syncMeeting) {
    return m_Main.OpenLocalChannel(camera, screen, cell, preferFree, syncMeeting);
}

void CVideoManagerHost::CloseLocalChannel(DWORD camera, bool syncMeeting) {
    // The qualified name selects the CNUVROVWL version without virtual dispatch; an override or a
    // same-named function further down the chain is bypassed.
    m_Main.CNUVROVWL::CloseLocalChannel(camera, syncMeeting);
}

void CVideoManagerHost::ClearScreen(int screen, bool syncMeeting) { m_Main.ClearScreen(screen, syncMeeting); }

void CVideoManagerHost::CloseAllVideoWindows(bool syncMeeting) { m_Main.CloseAllVideoWindows(syncMeeting); }

bool CVideoManagerHost::IsPTZBarOpen() { return m_Main.IsPTZBarOpen(); }

void CVideoManagerHost::ShowPTZBar(bool on) { m_Main.ShowPTZBar(on); }

bool CVideoManagerHost::IsRecording() { return m_Main.IsRecording(); }

bool CVideoManagerHost::StartRecord() { return m_Main.StartRecord(); }

void CVideoManagerHost::StopRecord() { m_Main.StopRecord(); }

// The request is the message type alone: null with length 0 means no payload.
void CChannelEventHost::RequestEventTypes() { m_Main.SendPacket(0, CMS_MSG_EVENT_TYPES, nullptr, 0); }

uint32_t CChannelEventHost::GetOwnUserId() { return m_Main.GetUserID(); }

void CChannelEventHost::SendJPG(const tag_JPG_UPLOAD_JOB* job) { m_Main.SendJPG(job); }
