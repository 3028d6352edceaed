// The main window as the keyboard manager's shortcut sink: the settings the toggling keys
// invert and the show and hide of the main window.

#include "app/layers/CNUVRODlg.h"

#include "libs/uxora/ini/UxoraIni.h"

namespace {

constexpr const char* kIni = "data\\nuvro.ini";

}  // namespace

// A minimised main window counts as hidden: the next show brings it back.
bool CNUVRODlg::IsMainWindowVisible() {
    return GetSafeHwnd() != 0 && IsWindowVisible() && !IsIconic();
}

void CNUVRODlg::ShowMainWindow(bool show) {
    if (!show) {
        HideMainWindows();
        return;
    }
    if (IsIconic()) {
        ShowWindow(SW_RESTORE);
    }
    ShowMainWindows(1);
}

bool CNUVRODlg::ReadShowVideoTitle() { return ReadIniInt2("Generic", "ShowVideoTitle", 1, kIni) != 0; }

void CNUVRODlg::WriteShowVideoTitle(bool show) {
    WriteIniInt2("Generic", "ShowVideoTitle", show ? 1 : 0, kIni);
}

bool CNUVRODlg::ReadShowMainTree() { return ReadIniInt2("Generic", "ShowMainTree", 1, kIni) != 0; }

void CNUVRODlg::WriteShowMainTree(bool show) {
    WriteIniInt2("Generic", "ShowMainTree", show ? 1 : 0, kIni);
}
