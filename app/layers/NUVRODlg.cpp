#include "app/layers/CNUVRODlg.h"

#include <cstring>
#include <filesystem>

#include "app/NuvroMessages.h"
#include "app/wall/VideoLayoutManager.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "media/upload/CSendJPGManager.h"
#include "media/upload/UploadSettings.h"
#include "platform/PathResolver.h"
#include "platform/window/CWinApp.h"
#include "platform/window/DialogTemplate.h"
#include "ui/dialogs/CDialogMeetingChannelManager.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/dialogs/CDialogSendChannelEvent.h"
#include "ui/dialogs/CDialogVideoManager.h"
#include "ui/dialogs/CDialogWeb.h"
#include "ui/login/CDialogLoginServer.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/settings/CDialogManager.h"
#include "ui/settings/CDialogSetting.h"
#include "ui/settings/GeneralSettings.h"

CNUVRODlg* g_pMainDlg = nullptr;

namespace {

// The main window's template: a frameless window that OnInitDialog sizes to the work area.
void MainTemplate(DialogTemplate& t) {
    t.width = 1024;
    t.height = 768;
    t.style = WS_POPUP;
}
const DialogTemplateRegistrar kMainTemplate(IDD_NUVRO_MAIN, MainTemplate);

}  // namespace

CNUVRODlg::CNUVRODlg(CWnd* parent) : CDialogMainSkin(IDD_NUVRO_MAIN, parent) {
    m_bShowMainTree = ReadShowMainTree() ? 1 : 0;
    GetWebMgr().SetPageFactory([this](DWORD deviceId, DWORD key, DWORD mode) {
        return CDialogWeb::MakePage(this, this, &GetWebMgr(), deviceId, key, mode);
    });
    g_pHotkeyManager = &m_HotkeyManager;
    // A downloaded updater left beside the program is removed; errors do not matter.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(GetExecutableDir()) / "TempDownLoad.exe", ignored);
}

CNUVRODlg::~CNUVRODlg() {
    DestroyWindow();
    if (g_pHotkeyManager == &m_HotkeyManager) {
        g_pHotkeyManager = nullptr;
    }
    if (g_pMainDlg == this) {
        g_pMainDlg = nullptr;
    }
}

bool CNUVRODlg::IsFrameReady() { return g_pMainDlg != nullptr; }

BOOL CNUVRODlg::OnInitDialog() {
    CDialogMainSkin::OnInitDialog();
    ModifyStyle(0, WS_CLIPCHILDREN);
    g_pMainDlg = this;
    m_HotkeyManager.SetMainWnd(GetSafeHwnd());
    m_HotkeyManager.SetSink(&m_HotkeyHost);
    m_HotkeyManager.RegisterWindow(HOTKEY_SLOT_TITLE_BUTTONS, this);
    m_HotkeyManager.RegisterWindow(HOTKEY_SLOT_COMMAND_BAR, this);
    // Without the socket the program runs on; only outside keys are missing.
    m_HotkeyInlet.Start(GetSafeHwnd());

    // The work area's top-left: panels may sit at the top or the left of the display.
    const RECT work = GetWorkAreaRect();
    MoveWindow(work.left, work.top, work.right - work.left, work.bottom - work.top, FALSE);

    const char* systemName = GetLanguageString("NUVRO", "system_name");
    snprintf(g_szSystemName, sizeof(g_szSystemName), "%s", systemName);
    SetWindowText("XELT");
    SetScreenCount(VWL_MAX_SCREENS);

    SetNotifyWindow(GetSafeHwnd(), WM_CMS_STATE, WM_CMS_DATA);
    Init();
    m_bInitDone = true;

    const bool form = ShowLoginDialog() && m_pLoginDlg;
    // The tray (some milliseconds of asking the desktop for one) waits for the form's first
    // paint, which does not need it.
    if (!form || !m_FirstPaint.Watch(m_pLoginDlg.get(), GetSafeHwnd(), WM_MAIN_FORM_PAINTED)) {
        CreateTrayIcon();
    }
    if (form) {
        m_pLoginDlg->AutoLogin();
    }
    SetTimer(MAIN_TIMER_RECONNECT, m_MainTiming.reconnectMs);
    return TRUE;
}

BOOL CNUVRODlg::DestroyWindow() {
    StopRecord();
    m_HotkeyInlet.Stop();
    m_HotkeyManager.SetSink(nullptr);
    m_HotkeyManager.RemoveAll();
    m_Tray.RemoveIcon();
    CloseAllChats();
    DestroyFullScreenButton();
    CloseCallDialog();
    DestroyScreen(-1);
    DestroyMainTreeDialog();
    DestroyLoginDialog();
    DestroySettingDialog();
    CloseMeetingChannelManagerDialog();
    CloseRemoteSettingDialog();
    CloseVideoManagerDialog();
    CloseSendChannelEventDialog();
    ClosePopupMessage();
    CloseBroadcastDialog();
    GetWebMgr().CloseAllWeb();
    if (m_pSendJPG) {
        m_pSendJPG->Stop();
        m_pSendJPG.reset();
    }
    if (m_bInitDone) {
        m_bInitDone = false;
        Uninit();
    }
    if (g_pHotkeyManager == &m_HotkeyManager) {
        g_pHotkeyManager = nullptr;
    }
    if (g_pMainDlg == this) {
        g_pMainDlg = nullptr;
    }
    return GetSafeHwnd() != 0 ? CDialogMainSkin::DestroyWindow() : FALSE;
}

LRESULT CNUVRODlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CMS_DATA:
        OnCmsData();
        return 0;
    case WM_CMS_STATE:
        OnCmsState(wParam, lParam);
        return 0;
    case WM_MEETING_DATA:
        OnMeetingData();
        return 0;
    case WM_MEETING_STATE:
        OnMeetingLinkState(wParam, lParam);
        return 0;
    case WM_CHILD_DIALOG_NOTIFY:
        OnChildDialogNotify(static_cast<int>(wParam), lParam);
        return 0;
    case WM_TRAY_NOTIFY:
        OnTrayNotify(wParam, lParam);
        return 0;
    case WM_MAIN_FORM_PAINTED:
        if (!m_bTrayCreated) {
            CreateTrayIcon();
        }
        return 0;
    case WM_RECORD_NOTIFY:
        OnRecordNotify();
        return 0;
    case WM_QUERYDRAGICON:
        // No icon resource is loaded on this desktop; the window manager draws its own.
        return 0;
    case WM_QUIT:
        PostQuitMessage(0);
        return 0;
    default:
        return CDialogMainSkin::WindowProc(msg, wParam, lParam);
    }
}

void CNUVRODlg::OnTimer(UINT_PTR id) {
    CDialogMainSkin::OnTimer(id);
    switch (id) {
    case MAIN_TIMER_RECONNECT:
        // Only an idle session is restarted, and only while no form decides the connects.
        if (!m_pLoginDlg && !m_bElsewherePending && GetState() == CMS_STATE_IDLE) {
            StartSession();
        }
        break;
    case MAIN_TIMER_STATUS:
        // Channel opens the server has not answered in time.
        CheckPendingOpens(GetTickCount());
        OnRejoinTick();
        break;
    case MAIN_TIMER_ROTATION:
        OnRotationTick();
        break;
    default:
        break;
    }
}

void CNUVRODlg::OnRecordNotify() {
    StopRecord();
    StartRecord();
}

void CNUVRODlg::SendJPG(const tag_JPG_UPLOAD_JOB* job) {
    if (!m_pSendJPG) {
        auto uploader = std::make_unique<CSendJPGManager>();
        if (!uploader->Start(m_strServerHost.c_str(), GetUploadPort())) {
            // The job is dropped; the next upload tries again.
            return;
        }
        m_pSendJPG = std::move(uploader);
    }
    m_pSendJPG->AddJob(job);
}
