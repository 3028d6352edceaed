// The main window's tray icon: its menu (show, exit), the show-and-hide toggle of the main
// window with its separate screens, and the hide that minimises where the desktop has no
// tray.

#include "app/layers/CNUVRODlg.h"

#include "app/NuvroMessages.h"
#include "platform/window/CMenu.h"
#include "ui/login/CDialogLoginServer.h"

namespace {

void TrayMenu(CMenu& bar) {
    auto sub = std::make_unique<CMenu>();
    sub->CreatePopupMenu();
    sub->AppendMenu(MF_STRING, ID_TRAY_SHOW, "\xCF\xD4\xCA\xBE");  // "show"
    sub->AppendMenu(MF_STRING, ID_TRAY_EXIT, "\xCD\xCB\xB3\xF6");  // "exit"
    bar.AppendPopup("", std::move(sub));
}
const MenuTemplateRegistrar kTrayMenu(IDR_MENU_TRAY, TrayMenu);

// Tray codes in lParam.
constexpr LPARAM kTrayMenuOpening = 1;
constexpr LPARAM kTrayMenuCommand = 2;
constexpr LPARAM kTrayIconAction = 3;

}  // namespace

void CNUVRODlg::CreateTrayIcon() {
    m_bTrayCreated = true;
    // Without a tray on this desktop creation fails quietly; hiding then minimises.
    if (m_Tray.Create(this, WM_TRAY_NOTIFY, "XELT", nullptr, IDR_MENU_TRAY)) {
        m_Tray.SetMenuDefaultItem(0, TRUE);
    }
}

void CNUVRODlg::HideMainWindows() {
    if (m_Tray.IsVisible()) {
        ShowMainWindows(0);
    } else {
        ShowWindow(SW_MINIMIZE);
    }
}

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

void CNUVRODlg::OnTrayNotify(WPARAM arg, LPARAM code) {
    // The toggle belongs to the logged-in interface: while the form is open it is the window.
    auto toggle = [this] {
        if (m_pLoginDlg) {
            return;
        }
        ShowMainWindow(!IsMainWindowVisible());
    };
    switch (code) {
    case kTrayMenuOpening:
    {
        const bool shown =
            m_pLoginDlg ? m_pLoginDlg->IsWindowVisible() != FALSE : IsMainWindowVisible();
        m_Tray.CheckMenuItem(ID_TRAY_SHOW, MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
        break;
    }
    case kTrayMenuCommand:
        if (arg == ID_TRAY_SHOW) {
            toggle();
        } else if (arg == ID_TRAY_EXIT) {
            OnCloseButton();
        }
        break;
    case kTrayIconAction:
        toggle();
        break;
    default:
        break;
    }
}
