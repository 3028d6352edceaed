#include "app/layers/CNUVROApp.h"

#include <csignal>

#include "app/layers/CNUVRODlg.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "libs/mevik/render/MevikDisplay.h"
#include "libs/mevik/render/MevikRender.h"
#include "media/channels/CAVChannelManager.h"
#include "ui/dialogs/CDialogMessage.h"

namespace {

// The program's own module: templates are looked up by id, so any non-zero value names it.
constexpr ZRResourceModule kProgramModule = 1;

// The text of string resource 104.
constexpr const char* kSocketFailureText = "/";

// The sockets of the whole program: a peer that closes its end must not end the process.
bool StartSockets() { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }

void ShowStartupError(const char* textAnsi) {
    CDialogMessage box(nullptr);
    box.m_nKind = 4;
    box.m_strText = textAnsi;
    box.m_nCountdown = 15;
    box.DoModal();
}

// Steps of the original start-up that have nothing to start on this desktop: the component
// services, the control container for the map's browser and the drawing library start with
// the window layer.
void InitComponentServices() {}
void EnableControlContainer() {}
void StartDrawingLibrary() {}

}  // namespace

CNUVROApp::CNUVROApp()
    : m_fnSocketInit(StartSockets), m_nMainTemplate(IDD_NUVRO_MAIN), m_fnShowError(ShowStartupError) {}

CNUVROApp::~CNUVROApp() = default;

BOOL CNUVROApp::InitInstance() {
    // 1. A second copy ends silently.
    if (!m_InstanceLock.Acquire(m_strInstanceName.c_str())) {
        return FALSE;
    }
    // 2-4. Component services, sockets, the control container.
    InitComponentServices();
    if (!m_fnSocketInit || !m_fnSocketInit()) {
        if (m_fnShowError) {
            m_fnShowError(kSocketFailureText);
        }
        return FALSE;
    }
    EnableControlContainer();
    // The monitoring layer gets the real channel manager.
    SetAVManagerFactory(&CreateDefaultAVManager);
    // 5. The resource module is this program.
    g_hResInstance = kProgramModule;
    // 6-7. The displays, then the drawing library.
    InitMyDDraw();
    StartDrawingLibrary();
    // The players draw into the video windows through the media library's surfaces.
    InitMevikRender();
    // 8-9. The main window, modeless.
    m_pMainDlg = std::make_unique<CNUVRODlg>(nullptr);
    m_pMainWnd = m_pMainDlg.get();
    if (!m_pMainDlg->Create(m_nMainTemplate, nullptr)) {
        m_pMainWnd = nullptr;
        m_pMainDlg->DestroyWindow();
        m_pMainDlg.reset();
        return FALSE;
    }
    return TRUE;
}

int CNUVROApp::ExitInstance() {
    if (m_pMainDlg) {
        m_pMainWnd = nullptr;
        m_pMainDlg->DestroyWindow();
        m_pMainDlg.reset();
    }
    m_InstanceLock.Release();
    return CWinApp::ExitInstance();
}
