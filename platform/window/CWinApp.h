#pragma once
// The application object: owns the Qt application and the event loop. A program derives
// from it, builds its main window in InitInstance and cleans up in ExitInstance.
// UI thread only (the thread that calls Run).

#include <memory>

#include "platform/window/CWnd.h"

class QApplication;

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Names the calling thread the UI thread (platform/ThreadOwner.h), creates the Qt
    // application (if none exists yet), installs the font aliases, calls
    // InitInstance, and when it returns TRUE runs the event loop until the last window
    // closes or PostQuitMessage; then ExitInstance, whose value is returned.
    int Run(int argc, char** argv);
    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return m_nExitCode; }

    // Borrowed; the main window, which the program owns.
    CWnd* m_pMainWnd = nullptr;

protected:
    int m_nExitCode = 0;

private:
    std::unique_ptr<QApplication> m_app;
    int m_argc = 0;
};

CWinApp* AfxGetApp();
// Leaves the event loop that CWinApp::Run runs, with this exit code.
void PostQuitMessage(int exitCode);
// Screen facts of the primary screen (SM_CXSCREEN, SM_CYSCREEN, SM_CMONITORS).
int GetSystemMetrics(int index);
// The primary screen's area without panels, in screen coordinates.
RECT GetWorkAreaRect();
BOOL GetCursorPos(POINT* p);
DWORD GetMessageTime();
// The window layer reports each window it ends; the end of the main window ends the loop.
void NotifyWindowDestroyed(CWnd* wnd);
