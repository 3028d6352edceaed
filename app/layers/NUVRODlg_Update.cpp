// The main window's update check: the server's version message, the question, and the start
// of the updater, after which the program quits.

#include <cstdio>

#include "app/layers/CNUVRODlg.h"

#include "app/NuvroMessages.h"
#include "app/update/UpdateCheck.h"
#include "libs/uxora/Language.h"
#include "platform/PathResolver.h"

std::string CNUVRODlg::GetUpdaterPath() { return UpdaterPathIn(GetExecutableDir()); }

void CNUVRODlg::OnVersionInfo(const BYTE* data, int32_t len) {
    CNUVRORecord::OnVersionInfo(data, len);
    int port = g_nUpdatePort;
    const VERSION_CHECK check = ReadVersionInfo(data, len, &port);
    if (check == VERSION_CHECK::kIgnored) {
        return;
    }
    g_nUpdatePort = port;
    if (check == VERSION_CHECK::kCurrent) {
        return;
    }
    const INT_PTR answer = RunMessageBox(POPUP_CONFIRM, g_szSystemName,
                                         GetLanguageString("NUVRO", "find_new_version"), 60, 100,
                                         nullptr);
    // The box ran a nested loop: the window may have begun to go meanwhile.
    if (g_pMainDlg != this || GetSafeHwnd() == 0) {
        return;
    }
    if (answer != IDOK || m_strServerHost.empty()) {
        return;
    }
    // Quitting without the updater would leave neither the terminal nor an update.
    const std::string updater = GetUpdaterPath();
    if (!IsPlainUpdateHost(m_strServerHost.c_str())) {
        // Its argument's fields are separated by ';': only a plain host may go into it.
        fprintf(stderr, "Update: the server host is not a plain host name; no update is started\n");
        return;
    }
    if (!StartUpdater(updater, m_strServerHost.c_str(), g_nUpdatePort)) {
        fprintf(stderr, "Update: the updater %s could not be started; the program stays\n",
                updater.c_str());
        return;
    }
    QuitApplication();
}
