#pragma once
// The video page of the settings window: the capture settings of one video channel. Its
// template's size sets the settings window's size. For now a bare page of its template on
// the settings page base: it takes the keyboard walk and closes the window on cancel.
//
// UI thread only.

#include "media/settings/RemoteSettingRecords.h"
#include "ui/settings/CDialogSettingPage.h"

constexpr UINT IDD_SETTING_VIDEO = 17097;

class CDialogSettingVideo : public CDialogSettingPage {
public:
    explicit CDialogSettingVideo(CWnd* parent);

    // Set before the page is created. The terminal whose settings the page shows, 0 for this
    // one (local mode), and that terminal's channel index (0-based).
    DWORD m_dwRemoteUserId = 0;
    int m_nChannelIndex = 0;

    // A member's answer, after the meeting layer checked member and channel against the host
    // window: the page shows and edits these values.
    void SetRemoteSettings(const tag_REMOTE_VIDEO_SETTING* block, const tag_REMOTE_DEVICE_LIST* captureDevices);
};
