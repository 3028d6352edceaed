#pragma once
// The application object: refuses a second running copy silently, starts the process-wide
// services in their order, creates the main window modeless from its template and runs the
// message loop; its exit tears the main window down.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/SingleInstance.h"
#include "platform/window/CWinApp.h"

class CNUVRODlg;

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
    CSingleInstanceLock m_InstanceLock;
    std::unique_ptr<CNUVRODlg> m_pMainDlg;
};
