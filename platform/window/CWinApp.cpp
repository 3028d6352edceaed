#include "platform/window/CWinApp.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

#include "platform/ThreadOwner.h"
#include "platform/Tick.h"
#include "platform/window/FontAlias.h"

namespace {

CWinApp* g_app = nullptr;
char g_appName[] = "nuvro";
char* g_defaultArgv[] = {g_appName, nullptr};

}  // namespace

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp() {
    if (g_app == this) {
        g_app = nullptr;
    }
}

CWinApp* AfxGetApp() { return g_app; }

int CWinApp::Run(int argc, char** argv) {
    // The thread that runs the event loop is the UI thread the owner checks hold callers to.
    PlatformUIThread().Set();
    if (!QApplication::instance()) {
        // Window shapes, placement and caption drags need X11: on a Wayland desktop the
        // program runs through XWayland unless the environment chooses otherwise.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
        m_argc = argc;
        if (argc <= 0 || !argv) {
            m_argc = 1;
            argv = g_defaultArgv;
        }
        m_app = std::make_unique<QApplication>(m_argc, argv);
    }
    // Windows end through DestroyWindow; the loop ends with the main window.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontAliases();
    if (InitInstance()) {
        m_nExitCode = QApplication::exec();
    }
    return ExitInstance();
}

void NotifyWindowDestroyed(CWnd* wnd) {
    if (g_app && wnd && g_app->m_pMainWnd == wnd) {
        PostQuitMessage(0);
    }
}

void PostQuitMessage(int exitCode) {
    if (QCoreApplication::instance()) {
        QCoreApplication::exit(exitCode);
    }
}

int GetSystemMetrics(int index) {
    QScreen* s = QGuiApplication::primaryScreen();
    switch (index) {
    case SM_CXSCREEN: return s ? s->geometry().width() : 0;
    case SM_CYSCREEN: return s ? s->geometry().height() : 0;
    case SM_CMONITORS: return static_cast<int>(QGuiApplication::screens().size());
    default: return 0;
    }
}

RECT GetWorkAreaRect() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) {
        return RECT{0, 0, 0, 0};
    }
    QRect r = s->availableGeometry();
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

BOOL GetCursorPos(POINT* p) {
    if (!p) {
        return FALSE;
    }
    QPoint q = QCursor::pos();
    *p = POINT{q.x(), q.y()};
    return TRUE;
}

DWORD GetMessageTime() { return GetTickCount(); }
