#pragma once
// The local settings window: five pages (general, network, video, audio, system information)
// as child dialogs, one visible at a time, chosen in a vertical tab strip drawn on the left.
// The tab shown last is kept in "data\nuvro.ini" [settting] index (three t, as the file has
// always spelled it) and is shown again at the next opening. The window never ends itself:
// Esc, the close button, the cancel operation and a page's cancel (WM_CLOSE) all post
// (DLGCODE_SETTING, 0) to the owner, which destroys it.
//
// The owner (the main window) sets m_pOwner before Create; the window is then created
// modeless from template 17091 with the login form or the main window as parent.
// UI thread only.

#include "framework/window/CQZDialog.h"
#include "platform/window/GdiObjects.h"
#include "ui/settings/CDialogSettingAudio.h"
#include "ui/settings/CDialogSettingGeneric.h"
#include "ui/settings/CDialogSettingNetwork.h"
#include "ui/settings/CDialogSettingSystemInfo.h"
#include "ui/settings/CDialogSettingVideo.h"
#include "ui/settings/SettingTabs.h"

class CNUVRODlg;

constexpr UINT IDD_SETTING = 17091;

class CDialogSetting : public CQZDialog {
public:
    explicit CDialogSetting(CWnd* parent);
    ~CDialogSetting() override;

    // Borrowed: the main window outlives its dialogs. Handed to the general page.
    CNUVRODlg* m_pOwner = nullptr;

    // The selected tab: -1 before the first selection, 5 when a stored index selected none.
    int GetSelectedTab() const { return m_nSelectedTab; }
    // The page window of tab 0..4, or null.
    CWnd* GetPage(int index);
    CDialogSettingGeneric& GetGenericPage() { return m_Generic; }
    CDialogSettingSystemInfo& GetSystemInfoPage() { return m_SystemInfo; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnCloseButton() override;
    void DrawContent(CDC* pDC) override;
    void OnTabClick(int index) override;
    BOOL DestroyWindow() override;
    void OnActivate(int slot, UINT direction) override;
    void OnHotkey(int slot, UINT key) override;

private:
    // The margins the tab strip and the pages keep from the skin's edges.
    int LeftMargin() const { return m_nLeftEdgeWidth; }
    int RightMargin() const { return m_nRightEdgeWidth; }
    void LoadIcons();

    CDialogSettingGeneric m_Generic;
    CDialogSettingNetwork m_Network;
    CDialogSettingVideo m_Video;
    CDialogSettingAudio m_Audio;
    CDialogSettingSystemInfo m_SystemInfo;
    int m_nSelectedTab = -1;
    // Loaded once per window; a missing file leaves its tab without an icon.
    CBitmap m_bmpIcons[SETTING_TAB_COUNT];
    bool m_bIconsLoaded = false;
};
