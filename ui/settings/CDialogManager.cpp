/*
 * Builds the single settings page that m_dwMode asks for and keeps it fitted inside the skin's
 * margins. OnInitDialog reads mode, user id and channel once, so later changes to them do not
 * reach the page. Closing only posts a request; DestroyWindow does the teardown, page first and
 * host second.
 */
#include "ui/settings/CDialogManager.h"

#include "app/NuvroMessages.h"
#include "app/layers/CNUVRODlg.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/window/DialogTemplate.h"
#include "ui/settings/CDialogSettingAudio.h"
#include "ui/settings/CDialogSettingVideo.h"
#include "ui/settings/SettingPageTemplate.h"

namespace {

// Room for one page inside the skin's margins.
void RemoteSettingTemplate(DialogTemplate& t) {
    t.width = SETTING_PAGE_WIDTH + 4;
    // The extra 44 is the top band of 36 plus the bottom corner of 8, which LayoutSkin subtracts
    // again.
    t.height = SETTING_PAGE_HEIGHT + 44;
    t.style = WS_POPUP;
}
const DialogTemplateRegistrar kRemoteSettingTemplate(IDD_REMOTE_SETTING, RemoteSettingTemplate);

// Creates the page of a mode; a page that cannot be made leaves the host empty.
template <typename Page>
std::unique_ptr<Page> MakePage(CWnd* host, DWORD userId, DWORD channel) {
    auto page = std::make_unique<Page>(host);
    // Both values are set before CreatePage, so they are already in place while the page builds
    // its window.
    page->m_dwRemoteUserId = userId;
    page->m_nChannelIndex = static_cast<int>(channel);
    // DestroyWindow clears up what a failed creation left behind before the page object itself is
    // deleted.
    if (!page->CreatePage()) {
        page->DestroyWindow();
        return nullptr;
    }
    return page;
}

}  // namespace

CDialogManager::CDialogManager(CWnd* parent) : CQZDialog(IDD_REMOTE_SETTING, parent) {
    m_nTabCount = 0;
    m_bkColor = 0xD9FFFF;
    m_clrBackground = 0xD9FFFF;
    m_nTopBand = 36;
    m_nBottomCorner = 8;
}

CDialogManager::~CDialogManager() = default;

BOOL CDialogManager::OnInitDialog() {
    ZR_ASSERT_UI_THREAD();
    CQZDialog::OnInitDialog();
    // Clipping the children keeps the host's own painting from drawing over the page.
    ModifyStyle(0, WS_CLIPCHILDREN);
    CDialogSettingPage* page = nullptr;
    if (m_dwMode == 0) {
        m_strTitle = GetLanguageString("NUVRO", "remote_video_setting");
        m_pVideoPage = MakePage<CDialogSettingVideo>(this, m_dwUserId, m_dwChannel);
        page = m_pVideoPage.get();
    } else if (m_dwMode == 1) {
        m_strTitle = GetLanguageString("NUVRO", "remote_audio_setting");
        m_pAudioPage = MakePage<CDialogSettingAudio>(this, m_dwUserId, m_dwChannel);
        page = m_pAudioPage.get();
    } else {
        // Any other mode: an empty window without a title.
        m_strTitle.clear();
    }
    // The page is null for an unknown mode and also when its creation failed.
    if (page != nullptr) {
        page->Activate();
    }
    // The page exists only now; a layout run during the base call found both pointers null.
    LayoutSkin();
    Redraw();
    return TRUE;
}

void CDialogManager::LayoutSkin() {
    CQZDialog::LayoutSkin();
    RECT client;
    GetClientRect(&client);
    const int x = m_nLeftEdgeWidth;
    const int y = m_nTopBand;
    const int w = client.right - m_nRightEdgeWidth - x;
    const int h = client.bottom - m_nBottomCorner - y;
    for (CWnd* page : {static_cast<CWnd*>(m_pVideoPage.get()), static_cast<CWnd*>(m_pAudioPage.get())}) {
        if (page != nullptr && page->GetSafeHwnd() != 0) {
            // SWP_SHOWWINDOW means a layout also makes the page visible.
            page->SetWindowPos(0, x, y, w, h, SWP_SHOWWINDOW | SWP_NOZORDER);
        }
    }
}

// Empty, so an OK command leaves the window open.
void CDialogManager::OnOK() {}

void CDialogManager::OnCancel() { OnCloseButton(); }

void CDialogManager::OnCloseButton() {
    if (g_pMainDlg != nullptr && g_pMainDlg->GetSafeHwnd() != 0) {
        // Posted, not sent, so this handler has returned before the main window destroys the host.
        g_pMainDlg->PostMessage(WM_CHILD_DIALOG_NOTIFY, DLGCODE_REMOTE_SETTING, 0);
    }
}

BOOL CDialogManager::DestroyWindow() {
    // The page goes while its parent window still exists, and the reset lets a second call pass
    // through and return FALSE.
    if (m_pVideoPage) {
        m_pVideoPage->DestroyWindow();
        m_pVideoPage.reset();
    }
    if (m_pAudioPage) {
        m_pAudioPage->DestroyWindow();
        m_pAudioPage.reset();
    }
    return GetSafeHwnd() != 0 ? CQZDialog::DestroyWindow() : FALSE;
}
