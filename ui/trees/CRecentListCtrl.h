#pragma once
// The recent tab's list: the device channels (and, from older files, users, telephones and
// radio terminals) opened most recently, newest first, at most 20, kept across runs in
// "data\recent_call.dat" (RecentCallFile.h). A row holds the name, the kind's icon and the id.
// Its context menus are borrowed from the user tree (menu 146) and the device tree (menu
// 3052, sub-menu 2), which prepare and handle them for their own item of that row.
//
// UI thread only.

#include <string>
#include <vector>

#include "platform/window/ListControls.h"
#include "ui/trees/RecentCallFile.h"

class CNavTreeCtrl;
class CNodeTreeCtrl;
class CUserTreeCtrl;
class INavigationHost;
class INavigationPane;

constexpr const char* RECENT_CALL_FILE = "data\\recent_call.dat";

class CRecentListCtrl : public CListCtrl {
public:
    // Keeps the borrowed windows (they outlive the list), sets the style, the column and
    // the icons, then reads the file.
    void Attach(INavigationHost* mainWnd, INavigationPane* pane, CUserTreeCtrl* userTree, CNodeTreeCtrl* deviceTree);

    // Moves (type, id) to the top with `name` (ANSI); types other than 1, 2, 4, 5, 6 add nothing.
    void AddRecent(DWORD type, DWORD id, const char* name);
    void Load();
    // False when the file could not be written (the previous one is then unchanged).
    bool Save();

    bool IsSelectionFirst() const;
    bool IsSelectionLast() const;
    // A key the pane hands to the list: Enter selects and activates the selected row.
    void HandleKey(UINT key);

    // The tree and item whose menu a right click on `row` borrows; false when the row has
    // none (an offline user, an item that tree does not show).
    bool MenuTargetOf(int row, CNavTreeCtrl** tree, void** item) const;
    // The icon of a row, which is also its kind (TREE_IMAGE).
    int GetRowImage(int row) const;

    // The list widget's click, double click and context request on a row (Attach connects
    // them; tests call them directly).
    void OnRowClicked(int row);
    void OnRowDoubleClicked(int row);
    void OnRowMenu(int row, CPoint screen);

    // The file's type of an icon (0 for an icon of no recent kind) and the icon of a type.
    static DWORD TypeOfImage(int image);
    int ImageOfType(DWORD type, DWORD id) const;

private:
    int SelectedRow() const;
    void ShowBarFor(int row);

    INavigationHost* m_pMainWnd = nullptr;
    INavigationPane* m_pPane = nullptr;
    CUserTreeCtrl* m_pUserTree = nullptr;
    CNodeTreeCtrl* m_pDeviceTree = nullptr;
    // The icon of each row, by row index (the list widget keeps only its picture).
    std::vector<int> m_images;
};
