/*
 * Gives the meeting layer access to the remote-settings window: whom and which channel it is for,
 * which pages it has, and a way to fill them. Pages are looked up afresh on each call, so nothing
 * is cached here.
 */
#include "app/layers/RemoteSettingsPagesAdapter.h"

#include "ui/settings/CDialogManager.h"
#include "ui/settings/CDialogSettingAudio.h"
#include "ui/settings/CDialogSettingVideo.h"

DWORD CRemoteSettingsPagesAdapter::GetRemoteUserId() const { return m_window.m_dwUserId; }

DWORD CRemoteSettingsPagesAdapter::GetChannel() const { return m_window.m_dwChannel; }

bool CRemoteSettingsPagesAdapter::HasVideoPage() const { return m_window.GetVideoPage() != nullptr; }

bool CRemoteSettingsPagesAdapter::HasAudioPage() const { return m_window.GetAudioPage() != nullptr; }

void CRemoteSettingsPagesAdapter::ShowVideo(const tag_REMOTE_VIDEO_SETTING& block,
                                            const tag_REMOTE_DEVICE_LIST& captureDevices) {
    // Without a video page the answer is dropped silently; a caller that must know asks
    // HasVideoPage first.
    if (CDialogSettingVideo* page = m_window.GetVideoPage()) {
        page->SetRemoteSettings(&block, &captureDevices);
    }
}

void CRemoteSettingsPagesAdapter::ShowAudio(const tag_REMOTE_AUDIO_SETTING& block,
                                            const tag_REMOTE_DEVICE_LIST& captureDevices,
                                            const tag_REMOTE_DEVICE_LIST& outputDevices) {
    if (CDialogSettingAudio* page = m_window.GetAudioPage()) {
        // Both lists have the same type, so only their order, capture before output, tells them
        // apart.
        page->SetRemoteSettings(&block, &captureDevices, &outputDevices);
    }
}
