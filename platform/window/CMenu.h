#pragma once
// Menus on QMenu: pop-up menus built in code or loaded by id from a code-defined menu
// registry (a menu resource is a bar of sub-menus; callers take GetSubMenu(0)). A chosen
// entry reaches the owner window as WM_COMMAND with the entry id (lParam 0), or is returned
// with TPM_RETURNCMD. Texts are ANSI. UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/window/CWnd.h"

class QMenu;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_RETURNCMD = 0x0100;

class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreatePopupMenu();
    // From the menu registry; false for an unknown id.
    BOOL LoadMenu(UINT menuId);
    void DestroyMenu();
    // MF_STRING with an id and text, MF_SEPARATOR, or MF_POPUP with `sub` (moved in).
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* textAnsi = nullptr);
    BOOL AppendPopup(const char* textAnsi, std::unique_ptr<CMenu> sub);
    // Borrowed; owned by this menu.
    CMenu* GetSubMenu(int pos) const;
    int GetMenuItemCount() const;
    // The id of the entry at `pos`; -1 for a separator or sub-menu, or out of range.
    int GetMenuItemID(int pos) const;
    // By id (MF_BYCOMMAND) or position; returns the previous state or -1.
    UINT EnableMenuItem(UINT item, UINT flags);
    UINT CheckMenuItem(UINT item, UINT flags);
    UINT GetMenuState(UINT item, UINT flags) const;
    void SetDefaultItem(UINT item, BOOL byPosition);
    BOOL DeleteMenu(UINT item, UINT flags);
    std::string GetMenuString(UINT item, UINT flags) const;
    // Replaces the text of an entry (MF_BYCOMMAND or MF_BYPOSITION); the id stays.
    BOOL SetMenuItemText(UINT item, UINT flags, const char* textAnsi);

    // Shows the menu at screen point (x, y) and waits for a choice. With TPM_RETURNCMD the
    // chosen id is returned (0: none); otherwise WM_COMMAND goes to `owner`.
    UINT TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);
    // Tests choose without showing: what TrackPopupMenu would do for entry `id`.
    static void SetTestChoice(int id);

    QMenu* GetQMenu() const;

private:
    struct Entry;
    Entry* FindEntry(UINT item, UINT flags) const;
    std::vector<std::unique_ptr<Entry>> m_entries;
    bool m_bCreated = false;
    int m_nDefault = -1;
};

typedef void (*MenuTemplateFn)(CMenu& bar);
// Any thread (guarded).
void RegisterMenuTemplate(UINT menuId, MenuTemplateFn fn);
struct MenuTemplateRegistrar {
    MenuTemplateRegistrar(UINT menuId, MenuTemplateFn fn) { RegisterMenuTemplate(menuId, fn); }
};
