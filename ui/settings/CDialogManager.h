#pragma once
// The remote-settings host: one video (mode 0) or audio (mode 1) settings page of one
// channel, of a meeting member's terminal (user id non-zero) or of this terminal (user id
// 0), laid over the client area; any other mode shows an empty window. The main window sets
// mode, user id and channel before Create, reads them to decide whether a new request may
// reuse the open window, and hands a remote terminal's answer to the page. The close button,
// Esc and a page's cancel post (DLGCODE_REMOTE_SETTING, 0) to the main window, which
// destroys the host.
//
// UI thread only.

#include <memory>

#include "framework/window/CQZDialog.h"

class CDialogSettingAudio;
class CDialogSettingVideo;

constexpr UINT IDD_REMOTE_SETTING = 17115;

class CDialogManager : public CQZDialog {
public:
    explicit CDialogManager(CWnd* parent);
    ~CDialogManager() override;

    DWORD m_dwMode = 0;
    DWORD m_dwUserId = 0;
    DWORD m_dwChannel = 0;

    // Null unless the mode made one and its window exists.
    CDialogSettingVideo* GetVideoPage() const { return m_pVideoPage.get(); }
    CDialogSettingAudio* GetAudioPage() const { return m_pAudioPage.get(); }

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void LayoutSkin() override;
    void OnCloseButton() override;
    BOOL DestroyWindow() override;

private:
    std::unique_ptr<CDialogSettingVideo> m_pVideoPage;
    std::unique_ptr<CDialogSettingAudio> m_pAudioPage;
};
