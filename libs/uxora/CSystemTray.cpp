/*
 * Shows an icon in the system tray and forwards what the user does with it to one window as posted
 * messages. Create picks that window, builds the icon and attaches the first submenu of a menu
 * resource; from then on Qt's signals post the callback message with a code in lParam. Default and
 * check marks are set both in the CMenu and on the actions of the menu the icon shows, so the two
 * must be changed together.
 */
#include "libs/uxora/CSystemTray.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "platform/window/CMenu.h"
#include "platform/window/CWinApp.h"
#include "platform/window/QtConvert.h"

namespace {

// A negative value asks Qt, 0 reports no tray and a positive value reports one.
int g_trayOverride = -1;

// The tray codes the callback window receives in lParam.
constexpr LPARAM kMenuOpening = 1;
// With this code wParam holds the chosen entry's id; with the other two it is 0.
constexpr LPARAM kMenuCommand = 2;
constexpr LPARAM kIconAction = 3;

QIcon DefaultIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2E, 0xCB, 0x79));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 14, 14);
    return QIcon(pm);
}

}  // namespace

CSystemTray::CSystemTray() = default;

CSystemTray::~CSystemTray() { RemoveIcon(); }

bool CSystemTray::IsTrayAvailable() {
    if (g_trayOverride >= 0) {
        return g_trayOverride != 0;
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CSystemTray::SetTrayAvailableForTest(int available) { g_trayOverride = available; }

BOOL CSystemTray::Create(CWnd* parent, UINT callbackMessage, const char* tipAnsi,
                         const QImage* icon, UINT menuId, CWnd* notifyWnd) {
    // A second Create replaces the earlier icon and menu instead of adding to them.
    RemoveIcon();
    // Without a parent or a window named for them, events go to the main window.
    CWnd* target = parent ? parent : notifyWnd;
    if (!target && AfxGetApp()) {
        target = AfxGetApp()->m_pMainWnd;
    }
    m_hNotify = target ? target->GetSafeHwnd() : 0;
    m_nCallback = callbackMessage;
    // The target window and message are already stored here, but without a tray there is neither
    // icon nor menu, and the later setters report failure.
    if (!IsTrayAvailable()) {
        return FALSE;
    }
    QIcon qi = icon && !icon->isNull() ? QIcon(QPixmap::fromImage(*icon)) : DefaultIcon();
    m_icon = std::make_unique<QSystemTrayIcon>(qi);
    m_icon->setToolTip(AnsiToQString(tipAnsi ? tipAnsi : ""));
    m_menu = std::make_unique<CMenu>();
    if (m_menu->LoadMenu(menuId) && m_menu->GetSubMenu(0)) {
        QMenu* q = m_menu->GetSubMenu(0)->GetQMenu();
        q->setParent(nullptr);
        // The tray icon does not take the menu over: it dies with the icon's menu holder.
        QObject::connect(m_icon.get(), &QObject::destroyed, q, [q]() { delete q; });
        // The handlers capture copies of the handle and message, not this object, so they keep
        // posting to the window chosen in this call.
        const HWND h = m_hNotify;
        const UINT cb = m_nCallback;
        QObject::connect(q, &QMenu::aboutToShow, q, [h, cb]() { PostMessage(h, cb, 0, kMenuOpening); });
        QObject::connect(q, &QMenu::triggered, q, [h, cb](QAction* a) {
            PostMessage(h, cb, static_cast<WPARAM>(a->data().toInt()), kMenuCommand);
        });
        m_icon->setContextMenu(q);
    } else {
        // A menu that fails to load is no error: the icon appears without a context menu.
        m_menu.reset();
    }
    const HWND h = m_hNotify;
    const UINT cb = m_nCallback;
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [h, cb](QSystemTrayIcon::ActivationReason reason) {
                         // A click and a double click arrive as the same code. Other reasons, such
                         // as a request for the context menu, are not forwarded.
                         if (reason == QSystemTrayIcon::Trigger ||
                             reason == QSystemTrayIcon::DoubleClick) {
                             PostMessage(h, cb, 0, kIconAction);
                         }
                     });
    m_icon->show();
    return TRUE;
}

BOOL CSystemTray::SetMenuDefaultItem(UINT item, BOOL byPosition) {
    if (!m_icon || !m_menu || !m_menu->GetSubMenu(0)) {
        return FALSE;
    }
    m_menu->GetSubMenu(0)->SetDefaultItem(item, byPosition);
    if (QMenu* q = m_icon->contextMenu()) {
        QList<QAction*> actions = q->actions();
        int pos = -1;
        for (int i = 0; i < actions.size(); ++i) {
            // A position counts every action from 0, separators included, so 2 means the third
            // one. An id is compared with the number stored in the action's data.
            bool match = byPosition ? i == static_cast<int>(item)
                                    : actions[i]->data().toInt() == static_cast<int>(item);
            if (match) {
                pos = i;
            }
        }
        if (pos >= 0) {
            QFont f = actions[pos]->font();
            f.setBold(true);
            actions[pos]->setFont(f);
            q->setDefaultAction(actions[pos]);
        }
    }
    return TRUE;
}

void CSystemTray::RemoveIcon() {
    if (m_icon) {
        m_icon->hide();
        // The icon goes first: its destroyed signal deletes the popup taken from m_menu, which
        // still exists at this point.
        m_icon.reset();
    }
    m_menu.reset();
}

BOOL CSystemTray::SetTooltipText(const char* tipAnsi) {
    if (!m_icon) {
        return FALSE;
    }
    m_icon->setToolTip(AnsiToQString(tipAnsi ? tipAnsi : ""));
    return TRUE;
}

bool CSystemTray::IsVisible() const { return m_icon && m_icon->isVisible(); }

UINT CSystemTray::CheckMenuItem(UINT item, UINT flags) {
    CMenu* sub = m_menu ? m_menu->GetSubMenu(0) : nullptr;
    if (sub == nullptr) {
        return static_cast<UINT>(-1);
    }
    // Only the check bit of flags is passed on, so item is always an id, even if the caller asks
    // for a position.
    const UINT old = sub->CheckMenuItem(item, MF_BYCOMMAND | (flags & MF_CHECKED));
    // The icon shows a menu built from the entries: its action follows.
    if (QMenu* q = m_icon ? m_icon->contextMenu() : nullptr) {
        for (QAction* a : q->actions()) {
            if (a->data().toInt() == static_cast<int>(item)) {
                // Qt ignores setChecked on an action that is not checkable, so this has to come
                // first.
                a->setCheckable(true);
                a->setChecked((flags & MF_CHECKED) != 0);
            }
        }
    }
    return old;
}

bool CSystemTray::IsMenuItemChecked(UINT item) const {
    CMenu* sub = m_menu ? m_menu->GetSubMenu(0) : nullptr;
    const UINT state = sub != nullptr ? sub->GetMenuState(item, MF_BYCOMMAND) : static_cast<UINT>(-1);
    // The value for a missing entry has all bits set, MF_CHECKED among them, so it must be ruled
    // out before the bit is tested.
    return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}
