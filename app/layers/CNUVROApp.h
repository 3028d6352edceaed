#pragma once
// The application object: refuses a second running copy silently, starts the process-wide
// services in their order, creates the main window modeless from its template and runs the
// message loop; its exit tears the main window down. SIGTERM, SIGINT and SIGHUP end the
// program as the exit command's "quit" does (without its question), with status 0: from
// InitInstance to ExitInstance their handler writes into a pipe that the message loop reads.
// The orderly end is bounded: 5 s after the first of them the process ends with 0 whatever
// the teardown is doing.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/SingleInstance.h"
#include "platform/window/CWinApp.h"

class CNUVRODlg;
class QSocketNotifier;

class CNUVROApp : public CWinApp {
public:
    CNUVROApp();
    ~CNUVROApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    CNUVRODlg* GetMainDlg() const { return m_pMainDlg.get(); }

    // Seams for the start-up failures; the defaults are the program's own.
    // The name of the one-instance lock.
    std::string m_strInstanceName = "nuvro";
    // The socket start-up; false fails the start.
    std::function<bool()> m_fnSocketInit;
    // The template of the main window.
    unsigned m_nMainTemplate;
    // The start-up failure box (string 104); a test records instead.
    std::function<void(const char* textAnsi)> m_fnShowError;

private:
    // The end signals' handlers and pipe; false (and nothing installed) when no pipe can be
    // made: the signals then keep their default action.
    bool InstallEndSignals();
    void RemoveEndSignals();
    // On the UI thread, from the pipe: the quit of the exit command.
    void OnEndSignal();

    CSingleInstanceLock m_InstanceLock;
    // Reads the end signals' pipe in the message loop (nested loops included).
    std::unique_ptr<QSocketNotifier> m_pEndSignalNotifier;
    std::unique_ptr<CNUVRODlg> m_pMainDlg;
};
