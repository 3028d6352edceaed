#include "app/layers/CNUVROApp.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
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

// The signals that ask the program to end, and the bound of their orderly end.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr unsigned kEndBoundSeconds = 5;

// The end signals' pipe: the handler writes, the message loop reads. -1 while nothing
// listens. Only the handlers and the UI thread touch it, and the handlers only while they are
// installed.
int g_endPipe[2] = {-1, -1};
volatile sig_atomic_t g_endRequested = 0;

// Async-signal-safe: a write and alarm. The first end signal starts the bound.
void OnEndSignalHandler(int sig) {
    const int savedErrno = errno;
    if (g_endRequested == 0) {
        g_endRequested = 1;
        alarm(kEndBoundSeconds);
    }
    const unsigned char code = static_cast<unsigned char>(sig);
    if (g_endPipe[1] >= 0) {
        // A full pipe already holds a request: this one may be lost.
        [[maybe_unused]] const ssize_t n = write(g_endPipe[1], &code, 1);
    }
    errno = savedErrno;
}

// The bound ran out with the teardown unfinished: the end was asked for, so it ends as
// asked, and says so.
void OnEndBoundHandler(int) {
    static const char kText[] = "nuvro: the orderly end took longer than 5 s; ending now\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kText, sizeof(kText) - 1);
    _exit(0);
}

void SetHandler(int sig, void (*handler)(int)) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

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

CNUVROApp::~CNUVROApp() { RemoveEndSignals(); }

bool CNUVROApp::InstallEndSignals() {
    if (g_endPipe[0] >= 0) {
        return true;
    }
    if (pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_endPipe[0] = g_endPipe[1] = -1;
        return false;
    }
    g_endRequested = 0;
    m_pEndSignalNotifier = std::make_unique<QSocketNotifier>(g_endPipe[0], QSocketNotifier::Read);
    QObject::connect(m_pEndSignalNotifier.get(), &QSocketNotifier::activated,
                     [this] { OnEndSignal(); });
    SetHandler(SIGALRM, OnEndBoundHandler);
    for (int sig : kEndSignals) {
        SetHandler(sig, OnEndSignalHandler);
    }
    return true;
}

void CNUVROApp::RemoveEndSignals() {
    if (g_endPipe[0] < 0) {
        return;
    }
    // A pending bound stays armed: the end it bounds is still on its way.
    for (int sig : kEndSignals) {
        SetHandler(sig, SIG_DFL);
    }
    m_pEndSignalNotifier.reset();
    close(g_endPipe[0]);
    close(g_endPipe[1]);
    g_endPipe[0] = g_endPipe[1] = -1;
}

void CNUVROApp::OnEndSignal() {
    unsigned char codes[16];
    while (read(g_endPipe[0], codes, sizeof(codes)) > 0) {
    }
    // The quit of the exit command: the main window hides and its loop ends; the teardown
    // (ExitInstance) ends the session and the window's services as after that quit.
    if (m_pMainDlg && m_pMainDlg->GetSafeHwnd() != 0) {
        m_pMainDlg->QuitApplication();
    } else {
        PostQuitMessage(0);
    }
}

BOOL CNUVROApp::InitInstance() {
    // 1. A second copy ends silently.
    if (!m_InstanceLock.Acquire(m_strInstanceName.c_str())) {
        return FALSE;
    }
    // From here on an end signal ends the program in order.
    InstallEndSignals();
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
    RemoveEndSignals();
    return CWinApp::ExitInstance();
}
