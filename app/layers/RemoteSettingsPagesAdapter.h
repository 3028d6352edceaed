#pragma once
// The remote-settings window (CDialogManager) as the meeting layer sees it. Borrows the
// window; the main window makes one per answer and drops it before the window can go.
//
// UI thread only.

#include "app/layers/IRemoteSettingsPages.h"

class CDialogManager;

class CRemoteSettingsPagesAdapter : public IRemoteSettingsPages {
public:
    explicit CRemoteSettingsPagesAdapter(CDialogManager& window) : m_window(window) {}

    DWORD GetRemoteUserId() const override;
    DWORD GetChannel() const override;
    bool HasVideoPage() const override;
    bool HasAudioPage() const override;
    void ShowVideo(const tag_REMOTE_VIDEO_SETTING& block, const tag_REMOTE_DEVICE_LIST& captureDevices) override;
    void ShowAudio(const tag_REMOTE_AUDIO_SETTING& block, const tag_REMOTE_DEVICE_LIST& captureDevices,
                   const tag_REMOTE_DEVICE_LIST& outputDevices) override;

private:
    CDialogManager& m_window;
};
