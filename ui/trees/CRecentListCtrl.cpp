/*
 * Keeps a list of recent calls with the newest on top, restores it from disk and lets a row act
 * like the tree item it stands for. Attach connects the widget's signals to the row handlers, then
 * replays the file through AddRecent, which drops an older row of the same kind and id before
 * inserting at row 0. The handlers tell camera rows from user rows by m_images, which runs
 * parallel to the rows, so both must change together. Clicks and keys act on camera rows through
 * the host and the pane. A right click finds the matching item in the user or device tree, and
 * that tree prepares and runs the menu.
 */
#include "ui/trees/CRecentListCtrl.h"

#include <QTreeWidget>

#include <algorithm>

#include "cms/CCMSSessionMgr.h"
#include "framework/window/CTreeCtrl.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/PathResolver.h"
#include "platform/window/CMenu.h"
#include "ui/navigation/INavigationHost.h"
#include "ui/navigation/INavigationPane.h"
#include "ui/trees/CNodeTreeCtrl.h"
#include "ui/trees/CUserTreeCtrl.h"
#include "ui/trees/TreeImages.h"
#include "ui/trees/TreeMenus.h"

namespace {

// Grid lines, sub-item images, full-row select, one-click activate, info tips.
constexpr DWORD kRecentExStyle = 0x463;
constexpr int kColumnWidth = 360;

// The navigation pane's bar kind and the wall's cell kind of a device channel.
constexpr int kBarChannel = 3;
constexpr int kWallChannel = 1;

// Type 3 is not accepted, and neither TypeOfImage nor ImageOfType has a case for it.
bool IsRecentType(DWORD type) { return type == 1 || type == 2 || type == 4 || type == 5 || type == 6; }

// Gives null when the window's widget is not a QTreeWidget, so callers test the result before
// using it.
QTreeWidget* TreeOf(const CWnd* w) { return qobject_cast<QTreeWidget*>(w->GetWidget()); }

}  // namespace

// Reverses ImageOfType except for type 1: types 1 and 2 share the user icons and both come back as
// 2. An entry read as type 1 is therefore written as type 2 at the next Save.
DWORD CRecentListCtrl::TypeOfImage(int image) {
    switch (image) {
    case TI_USER_ONLINE:
    case TI_USER_ONLINE2:
        return 2;
    case TI_CAMERA:
        return 4;
    case TI_TELEPHONE:
        return 5;
    case TI_RADIO_TERMINAL:
        return 6;
    default:
        return 0;
    }
}

int CRecentListCtrl::ImageOfType(DWORD type, DWORD id) const {
    switch (type) {
    case 1:
    case 2: {
        // With no session or no entry for the id, the row gets TI_USER_ONLINE. AddRecent stores
        // the icon once, so it stays until the row is added again.
        CCMSSessionMgr* s = m_pMainWnd != nullptr ? m_pMainWnd->GetSession() : nullptr;
        const tag_CMS_USER_ENTRY* user = s != nullptr ? s->FindUserById(id) : nullptr;
        return user != nullptr && user->info.byUserType == 1 ? TI_USER_ONLINE2 : TI_USER_ONLINE;
    }
    case 4:
        return TI_CAMERA;
    case 5:
        return TI_TELEPHONE;
    case 6:
        return TI_RADIO_TERMINAL;
    default:
        return -1;
    }
}

void CRecentListCtrl::Attach(INavigationHost* mainWnd, INavigationPane* pane, CUserTreeCtrl* userTree,
                             CNodeTreeCtrl* deviceTree) {
    m_pMainWnd = mainWnd;
    m_pPane = pane;
    m_pUserTree = userTree;
    m_pDeviceTree = deviceTree;
    SetExtendedStyle(kRecentExStyle);
    if (GetColumnCount() == 0) {
        InsertColumn(0, GetLanguageString("NUVRO", "main_recent_column_caller"), LVCFMT_LEFT, kColumnWidth);
    }
    if (QTreeWidget* t = TreeOf(this)) {
        const HWND h = GetSafeHwnd();
        // The handlers capture the window handle and look the list up on each signal, so a signal
        // that arrives after the list has gone finds null instead of a dangling pointer.
        auto self = [h]() { return dynamic_cast<CRecentListCtrl*>(CWnd::FromHandle(h)); };
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(t, &QTreeWidget::itemClicked, t, [self, t](QTreeWidgetItem* item, int) {
            if (CRecentListCtrl* list = self()) {
                list->OnRowClicked(t->indexOfTopLevelItem(item));
            }
        });
        QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [self, t](QTreeWidgetItem* item, int) {
            if (CRecentListCtrl* list = self()) {
                list->OnRowDoubleClicked(t->indexOfTopLevelItem(item));
            }
        });
        QObject::connect(t, &QTreeWidget::customContextMenuRequested, t, [self, t](const QPoint& p) {
            CRecentListCtrl* list = self();
            QTreeWidgetItem* item = t->itemAt(p);
            if (list != nullptr && item != nullptr) {
                // The row is made current first, so that the highlighted row is the one the menu
                // acts on.
                t->setCurrentItem(item);
                const QPoint g = t->viewport()->mapToGlobal(p);
                list->OnRowMenu(t->indexOfTopLevelItem(item), CPoint(g.x(), g.y()));
            }
        });
    }
    // Comes last because AddRecent uses the main window, the pane and the column set up above.
    Load();
}

void CRecentListCtrl::AddRecent(DWORD type, DWORD id, const char* name) {
    // Runs from the bottom up, so erasing a row does not move those still to be checked. An entry
    // matches on both id and kind, because a user and a channel may have the same number; type 1
    // is compared as 2, the value TypeOfImage gives for user icons.
    for (int row = GetItemCount() - 1; row >= 0; --row) {
        if (GetItemData(row) == id && static_cast<size_t>(row) < m_images.size() &&
            TypeOfImage(m_images[static_cast<size_t>(row)]) == (type == 1 ? 2u : type)) {
            DeleteItem(row);
            m_images.erase(m_images.begin() + row);
        }
    }
    if (IsWindowVisible() && m_pPane != nullptr) {
        m_pPane->CloseControlBar();
    }
    if (!IsRecentType(type)) {
        return;
    }
    const int image = ImageOfType(type, id);
    const int row = InsertItem(0, name != nullptr ? name : "");
    SetItemData(row, id);
    // Put at the front to match the new row 0. Left out, each icon lookup below would be off by
    // one row.
    m_images.insert(m_images.begin(), image);
    if (g_TreeImageList != nullptr) {
        if (const QImage* icon = g_TreeImageList->GetImage(image)) {
            SetItemImage(row, *icon);
        }
    }
}

int CRecentListCtrl::GetRowImage(int row) const {
    return row >= 0 && static_cast<size_t>(row) < m_images.size() ? m_images[static_cast<size_t>(row)] : -1;
}

void CRecentListCtrl::Load() {
    // The file is oldest first and each entry goes in at row 0, so the last one read ends on top.
    for (const tag_RECENT_CALL_ENTRY& e : ReadRecentCallFile(ResolvePath(RECENT_CALL_FILE))) {
        AddRecent(e.Type, e.ID, e.Name.c_str());
    }
}

bool CRecentListCtrl::Save() {
    const std::string path = ResolvePath(RECENT_CALL_FILE);
    if (!CreateParentDirs(path)) {
        return false;
    }
    // Oldest first: from the last kept row up to the top row.
    std::vector<tag_RECENT_CALL_ENTRY> entries;
    // The limit is applied only here: the list on screen may grow past it, and the rows lowest
    // down are the ones not written. Rows A, B, C from the top are saved as C, B, A, which Load
    // turns back into A, B, C.
    const int kept = GetItemCount() < static_cast<int>(RECENT_CALL_MAX) ? GetItemCount() : static_cast<int>(RECENT_CALL_MAX);
    for (int row = kept - 1; row >= 0; --row) {
        entries.push_back({TypeOfImage(GetRowImage(row)), static_cast<DWORD>(GetItemData(row)), GetItemText(row, 0)});
    }
    return WriteRecentCallFile(path, entries);
}

int CRecentListCtrl::SelectedRow() const { return GetNextItem(-1, LVNI_SELECTED); }

bool CRecentListCtrl::IsSelectionFirst() const {
    const int row = SelectedRow();
    return row >= 0 && row == 0;
}

bool CRecentListCtrl::IsSelectionLast() const {
    const int row = SelectedRow();
    // Without the test for -1, an empty list would count as having its last row selected, since -1
    // equals 0 - 1.
    return row >= 0 && row == GetItemCount() - 1;
}

void CRecentListCtrl::ShowBarFor(int row) {
    if (row < 0 || GetRowImage(row) != TI_CAMERA) {
        return;
    }
    const DWORD id = static_cast<DWORD>(GetItemData(row));
    if (m_pPane != nullptr) {
        m_pPane->ShowControlBar(kBarChannel, id, 0);
    }
    if (m_pMainWnd != nullptr) {
        m_pMainWnd->SelectVideoWindow(kWallChannel, id, 0);
    }
}

void CRecentListCtrl::HandleKey(UINT key) {
    SetFocus();
    QTreeWidget* t = TreeOf(this);
    if (t != nullptr && (key == HK_UP || key == HK_DOWN) && GetItemCount() > 0) {
        const int row = SelectedRow();
        // The selection stops at both ends and does not wrap; with nothing selected either key
        // goes to row 0. In a list of 4, Down on row 3 stays on row 3.
        const int next = key == HK_UP ? (row <= 0 ? 0 : row - 1) : (row < 0 ? 0 : std::min(row + 1, GetItemCount() - 1));
        SetItemState(next, TRUE);
        return;
    }
    if (key != HK_RETURN) {
        return;
    }
    const int row = SelectedRow();
    // With no row selected, this call and the next return at once on -1, but the pane is still
    // activated.
    ShowBarFor(row);
    OnRowDoubleClicked(row);
    if (m_pPane != nullptr) {
        m_pPane->ActivatePane(0);
    }
}

void CRecentListCtrl::OnRowClicked(int row) { ShowBarFor(row); }

void CRecentListCtrl::OnRowDoubleClicked(int row) {
    if (row < 0 || m_pMainWnd == nullptr || GetRowImage(row) != TI_CAMERA) {
        return;
    }
    CCMSSessionMgr* s = m_pMainWnd->GetSession();
    // During a meeting only its manager may open or close channels from here.
    if (s != nullptr && s->IsInMeeting() && !m_pMainWnd->IsMeetingManagerUser()) {
        return;
    }
    const DWORD id = static_cast<DWORD>(GetItemData(row));
    if (m_pMainWnd->IsDeviceChannelOpen(id)) {
        m_pMainWnd->CloseDeviceChannel(id, true);
    } else {
        m_pMainWnd->OpenDeviceChannel(id, 0, -1, -1, true, true, true);
    }
}

bool CRecentListCtrl::MenuTargetOf(int row, CNavTreeCtrl** tree, void** item) const {
    if (row < 0 || m_pUserTree == nullptr || m_pDeviceTree == nullptr) {
        return false;
    }
    // A false result may still have written *tree, so the outputs count only when true is
    // returned.
    const DWORD id = static_cast<DWORD>(GetItemData(row));
    HTREEITEM hit = nullptr;
    if (GetRowImage(row) == TI_CAMERA) {
        hit = m_pDeviceTree->FindChannelItem(id);
        *tree = m_pDeviceTree;
    } else if (TypeOfImage(GetRowImage(row)) == 2) {
        // The row holds a user id; the user menu acts on his online terminal, and an offline
        // user has no menu, as in the user tree.
        hit = m_pUserTree->FindOnlineUserByUserID(id);
        *tree = m_pUserTree;
    }
    *item = hit;
    return hit != nullptr;
}

void CRecentListCtrl::OnRowMenu(int row, CPoint screen) {
    CNavTreeCtrl* tree = nullptr;
    void* target = nullptr;
    if (!MenuTargetOf(row, &tree, &target)) {
        return;
    }
    auto* item = static_cast<HTREEITEM>(target);
    CMenu menu;
    CMenu* sub = nullptr;
    if (!tree->PrepareMenu(item, menu, &sub) || sub == nullptr) {
        return;
    }
    const HWND self = GetSafeHwnd();
    const UINT id = sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, this);
    // The menu ran a nested loop: the list or the tree's item may be gone.
    if (id != 0 && CWnd::FromHandle(self) == this && MenuTargetOf(row, &tree, &target) && target == item) {
        tree->OnMenuCommand(id, item);
    }
}
