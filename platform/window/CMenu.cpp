/*
 * Keeps a menu as a tree of entries and turns it into a QMenu only when it is shown. Templates
 * registered by id fill a menu through LoadMenu; later calls change flags and texts in the
 * entries, not in any Qt object. TrackPopupMenu builds a fresh QMenu with Fill, waits for a choice
 * and either returns the id or dispatches WM_COMMAND to the owner. Entries can be appended only
 * after CreatePopupMenu or a successful LoadMenu.
 */
#include "platform/window/CMenu.h"

#include <QAction>
#include <QMenu>
#include <map>
#include <mutex>

#include "platform/window/CWndBridge.h"
#include "platform/window/QtConvert.h"

// The flags hold both the kind of entry (separator, popup) and its state (grayed, disabled,
// checked). An entry owns its sub-menu, so removing it frees the whole branch.
struct CMenu::Entry {
    UINT flags = MF_STRING;
    UINT id = 0;
    QString text;
    std::unique_ptr<CMenu> sub;
};

namespace {

struct MenuRegistry {
    std::mutex mutex;
    std::map<UINT, MenuTemplateFn> fns;
};

MenuRegistry& Registry() {
    // Created on first use and never freed, so registrars that run during static initialisation
    // find it ready whatever their order.
    static auto* r = new MenuRegistry;
    return *r;
}

// A value of -1 means no test choice is pending. TrackPopupMenu resets it, so each choice serves
// one call.
int g_testChoice = -1;

// The menu shown by TrackPopupMenu; built fresh each time from the entries.
void Fill(QMenu& q, const CMenu& m, int defaultPos);

}  // namespace

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

BOOL CMenu::CreatePopupMenu() {
    m_entries.clear();
    m_bCreated = true;
    return TRUE;
}

BOOL CMenu::LoadMenu(UINT menuId) {
    MenuTemplateFn fn = nullptr;
    {
        // The lock covers only the lookup. The template function runs after it is released, so it
        // may use the registry itself without deadlocking on the non-recursive mutex.
        MenuRegistry& r = Registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.fns.find(menuId);
        if (it != r.fns.end()) {
            fn = it->second;
        }
    }
    if (!fn) {
        return FALSE;
    }
    CreatePopupMenu();
    fn(*this);
    return TRUE;
}

void CMenu::DestroyMenu() {
    m_entries.clear();
    m_bCreated = false;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* textAnsi) {
    if (!m_bCreated) {
        return FALSE;
    }
    auto e = std::make_unique<Entry>();
    e->flags = flags;
    e->id = static_cast<UINT>(id);
    e->text = AnsiToQString(textAnsi ? textAnsi : "");
    m_entries.push_back(std::move(e));
    return TRUE;
}

BOOL CMenu::AppendPopup(const char* textAnsi, std::unique_ptr<CMenu> sub) {
    if (!m_bCreated || !sub) {
        return FALSE;
    }
    auto e = std::make_unique<Entry>();
    e->flags = MF_POPUP;
    e->text = AnsiToQString(textAnsi ? textAnsi : "");
    e->sub = std::move(sub);
    m_entries.push_back(std::move(e));
    return TRUE;
}

CMenu* CMenu::GetSubMenu(int pos) const {
    if (pos < 0 || pos >= static_cast<int>(m_entries.size())) {
        return nullptr;
    }
    return m_entries[pos]->sub.get();
}

// The -1 for a menu not yet created also makes the loop in Fill run zero times.
int CMenu::GetMenuItemCount() const { return m_bCreated ? static_cast<int>(m_entries.size()) : -1; }

int CMenu::GetMenuItemID(int pos) const {
    if (pos < 0 || pos >= static_cast<int>(m_entries.size())) {
        return -1;
    }
    const Entry& e = *m_entries[pos];
    if (e.flags & (MF_SEPARATOR | MF_POPUP)) {
        return -1;
    }
    return static_cast<int>(e.id);
}

// A position refers to this menu's own entries only, while an id is searched depth-first through
// sub-menus. Separators and popups never match by id. With duplicate ids the first in that order
// wins: an entry 10 inside a leading sub-menu is found before a later top-level 10.
CMenu::Entry* CMenu::FindEntry(UINT item, UINT flags) const {
    if (flags & MF_BYPOSITION) {
        return item < m_entries.size() ? m_entries[item].get() : nullptr;
    }
    for (const auto& e : m_entries) {
        if (!(e->flags & (MF_SEPARATOR | MF_POPUP)) && e->id == item) {
            return e.get();
        }
        if (e->sub) {
            if (Entry* found = e->sub->FindEntry(item, flags)) {
                return found;
            }
        }
    }
    return nullptr;
}

UINT CMenu::EnableMenuItem(UINT item, UINT flags) {
    Entry* e = FindEntry(item, flags);
    if (!e) {
        return static_cast<UINT>(-1);
    }
    UINT old = e->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so MF_ENABLED (0) clears them. Flags 0x0009 (checked and
    // grayed) become 0x0008, and the call returns 0x0001.
    e->flags = (e->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT CMenu::CheckMenuItem(UINT item, UINT flags) {
    Entry* e = FindEntry(item, flags);
    if (!e) {
        return static_cast<UINT>(-1);
    }
    UINT old = e->flags & MF_CHECKED;
    e->flags = (e->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    Entry* e = FindEntry(item, flags);
    // The failure value has all bits set, so callers must compare with -1 before testing single
    // flags.
    return e ? (e->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP))
             : static_cast<UINT>(-1);
}

void CMenu::SetDefaultItem(UINT item, BOOL byPosition) {
    if (byPosition) {
        m_nDefault = static_cast<int>(item);
        return;
    }
    // The id is converted to a position among this menu's own entries, because Fill compares
    // positions. An unknown id leaves the earlier default in place.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->id == item) {
            m_nDefault = static_cast<int>(i);
        }
    }
}

BOOL CMenu::DeleteMenu(UINT item, UINT flags) {
    if (flags & MF_BYPOSITION) {
        if (item >= m_entries.size()) {
            return FALSE;
        }
        m_entries.erase(m_entries.begin() + item);
        return TRUE;
    }
    // Unlike FindEntry, deletion by id doesn't descend into sub-menus.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (!((*it)->flags & (MF_SEPARATOR | MF_POPUP)) && (*it)->id == item) {
            m_entries.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

std::string CMenu::GetMenuString(UINT item, UINT flags) const {
    Entry* e = FindEntry(item, flags);
    return e ? QStringToAnsi(e->text) : std::string();
}

BOOL CMenu::SetMenuItemText(UINT item, UINT flags, const char* textAnsi) {
    Entry* e = FindEntry(item, flags);
    if (!e) {
        return FALSE;
    }
    e->text = AnsiToQString(textAnsi ? textAnsi : "");
    return TRUE;
}

void CMenu::SetTestChoice(int id) { g_testChoice = id; }

namespace {

void Fill(QMenu& q, const CMenu& m, int defaultPos) {
    for (int i = 0; i < m.GetMenuItemCount(); ++i) {
        CMenu* sub = m.GetSubMenu(i);
        if (sub) {
            QMenu* qs = q.addMenu(AnsiToQString(m.GetMenuString(i, MF_BYPOSITION)));
            // The default position belongs to the top level, so sub-menus get -1, which matches no
            // entry. The QMenu made by addMenu is owned by its parent and goes away with it.
            Fill(*qs, *sub, -1);
            continue;
        }
        UINT state = m.GetMenuState(i, MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            q.addSeparator();
            continue;
        }
        QAction* a = q.addAction(AnsiToQString(m.GetMenuString(i, MF_BYPOSITION)));
        // TrackPopupMenu reads the id back from this data once the action is chosen.
        a->setData(m.GetMenuItemID(i));
        a->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
        if (state & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        if (i == defaultPos) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
            q.setDefaultAction(a);
        }
    }
}

}  // namespace

// The caller owns the returned menu. It is a snapshot: later changes to the entries don't reach
// it.
QMenu* CMenu::GetQMenu() const {
    auto* q = new QMenu;
    Fill(*q, *this, m_nDefault);
    return q;
}

UINT CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner) {
    UINT chosen = 0;
    if (g_testChoice >= 0) {
        // A test choice obeys the entry state too: an unknown, grayed or disabled entry counts as
        // no choice.
        Entry* e = FindEntry(static_cast<UINT>(g_testChoice), MF_BYCOMMAND);
        if (e && !(e->flags & (MF_GRAYED | MF_DISABLED))) {
            chosen = e->id;
        }
        g_testChoice = -1;
    } else {
        // The menu owns its actions, so it must stay alive until the id has been read from the
        // chosen one. Dismissing the menu gives a null action and leaves chosen at 0, so an entry
        // with id 0 can't be told from no choice.
        std::unique_ptr<QMenu> q(GetQMenu());
        QAction* a = q->exec(QPoint(x, y));
        if (a) {
            chosen = static_cast<UINT>(a->data().toInt());
        }
    }
    if (flags & TPM_RETURNCMD) {
        return chosen;
    }
    if (chosen && owner && owner->GetSafeHwnd()) {
        // MAKEWPARAM keeps the low 16 bits of the id, so ids sent this way must not exceed 0xFFFF;
        // 70000 would arrive as 4464.
        DispatchWindowMessage(owner->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(chosen, 0), 0, true);
    }
    return chosen ? TRUE : FALSE;
}

void RegisterMenuTemplate(UINT menuId, MenuTemplateFn fn) {
    MenuRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Registering an id again replaces its earlier function.
    r.fns[menuId] = fn;
}
