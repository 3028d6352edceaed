#pragma once
// The notification-area icon. Create fails quietly (FALSE, nothing shown, no wait) where
// the desktop has no tray; the owner then hides windows by minimising them.
//
// Events reach the callback window as the callback message with lParam = code and
// wParam = argument: code 1 the menu is about to open (wParam 0), 2 a menu command
// (wParam = the entry id), 3 the icon was activated (clicked). UI thread only.

#include <memory>
#include <string>

#include "platform/window/CWnd.h"

class QSystemTrayIcon;
class CMenu;

class CSystemTray {
public:
    CSystemTray();
    ~CSystemTray();

    // parent may be null: then `notifyWnd` receives the messages, or without one the
    // application's main window. `menuId` names a menu of
    // the menu registry (its first sub-menu is shown). `icon` may be null (a generated
    // icon is used).
    BOOL Create(CWnd* parent, UINT callbackMessage, const char* tipAnsi, const QImage* icon,
                UINT menuId, CWnd* notifyWnd = nullptr);
    BOOL SetMenuDefaultItem(UINT item, BOOL byPosition);
    void RemoveIcon();
    BOOL SetTooltipText(const char* tipAnsi);
    bool IsVisible() const;
    // Checks or unchecks an entry of the icon's menu by id (MF_CHECKED in flags); the
    // previous state, or -1 without a menu or such an entry.
    UINT CheckMenuItem(UINT item, UINT flags);
    bool IsMenuItemChecked(UINT item) const;
    // Whether this desktop offers a tray at all.
    static bool IsTrayAvailable();
    // Tests: pretend the desktop has (or has no) tray; -1 restores the real answer.
    static void SetTrayAvailableForTest(int available);

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<CMenu> m_menu;
    HWND m_hNotify = 0;
    UINT m_nCallback = 0;
};
