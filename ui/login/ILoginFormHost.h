#pragma once
// What the login form needs of the main window, and nothing more: the settings dialog, the
// exit, and the management-server session chain that the main window is. The main window
// implements it; the form keeps a borrowed pointer to it.
//
// UI thread only.

#include "platform/Win32Types.h"

class ILoginFormHost {
public:
    virtual ~ILoginFormHost() = default;

    virtual void ShowSettingDialog() = 0;
    virtual bool IsSettingDialogOpen() = 0;
    virtual void QuitApplication() = 0;

    // The session chain's own operations (CCMSessionTCP).
    virtual void SetLoginInfo(BYTE clientType, const char* host, WORD port, const char* account,
                              const char* password, WORD param1, WORD param2) = 0;
    virtual bool StartSession() = 0;
    virtual void StopSession() = 0;

    // A modal OK/cancel question with the program's message box, cancelled by itself after
    // `seconds`; true for OK. Texts are ANSI.
    virtual bool ConfirmMessageBox(const char* titleAnsi, const char* textAnsi, int seconds) = 0;
};
