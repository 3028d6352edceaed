#pragma once
// What the meeting layer needs of the open remote-settings window to show a member's answer:
// which member and channel it asks about, which page it has, and the two ways in. The main
// window implements it over its CDialogManager (RemoteSettingsPagesAdapter.h); tests record.
//
// UI thread only. The blocks are borrowed for the call.

#include "media/settings/RemoteSettingRecords.h"
#include "platform/Win32Types.h"

class IRemoteSettingsPages {
public:
    virtual ~IRemoteSettingsPages() = default;

    // The member whose settings the window shows (0: this terminal's own) and the channel.
    virtual DWORD GetRemoteUserId() const = 0;
    virtual DWORD GetChannel() const = 0;
    virtual bool HasVideoPage() const = 0;
    virtual bool HasAudioPage() const = 0;
    virtual void ShowVideo(const tag_REMOTE_VIDEO_SETTING& block, const tag_REMOTE_DEVICE_LIST& captureDevices) = 0;
    virtual void ShowAudio(const tag_REMOTE_AUDIO_SETTING& block, const tag_REMOTE_DEVICE_LIST& captureDevices,
                           const tag_REMOTE_DEVICE_LIST& outputDevices) = 0;
};
