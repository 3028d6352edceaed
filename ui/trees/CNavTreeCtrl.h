#pragma once
// What the user tree and the device tree share on top of the owner-drawn tree: the main
// window and the pane they act through, the bold selected item, mouse selection, activation
// and context menus routed to the deriving tree, and the batched work of a fill: scrolling
// into view once per pass of the event loop instead of once per item.
//
// UI thread only.

#include <functional>
#include <map>
#include <memory>

#include "framework/window/CZRTreeCtrl.h"

class CCMSSessionMgr;
class CDC;
class CMenu;
class INavigationHost;
class INavigationPane;

class CNavTreeCtrl : public CZRTreeCtrl {
public:
    // Keeps both (borrowed; they outlive the tree) and sets the shared image list.
    void Attach(INavigationHost* mainWnd, INavigationPane* pane);

    // Selection by the mouse or the keyboard; null: the click hit no item.
    virtual void OnItemSelected(HTREEITEM item) = 0;
    // The context menu of an item, prepared; false when the item has none.
    virtual bool PrepareMenu(HTREEITEM item, CMenu& menu, CMenu** sub) = 0;
    virtual void OnMenuCommand(UINT id, HTREEITEM item) = 0;

    // A key the pane hands to the view: takes the focus; Enter activates the selected item,
    // up and down move the selection as the tree's own keys do.
    void HandleViewKey(UINT key);
    // Right click at a client point: selects the item there and runs its menu.
    void ContextMenuAt(CPoint point);
    // The bold item (the last selected), or null.
    HTREEITEM GetBoldItem() const { return m_hBold; }
    // Expands or collapses every descendant of the item (of the root for null).
    void ExpandAllItems(HTREEITEM item, bool expand);
    // Runs the batched scroll into view now (tests; the event loop does it by itself).
    void FlushPending();

    bool IsItemBold(HTREEITEM item) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

protected:
    CCMSSessionMgr* Session() const;
    // Scrolls the item into view at the end of this pass of the event loop; the parents are
    // expanded at once so that the rows are right for any reader in between.
    void ScrollIntoViewLater(HTREEITEM item);
    // Inserts an item of one image (text may be null) holding `id` as its data and records it
    // in `index` under that id; null when the tree refused it.
    HTREEITEM InsertIndexedItem(std::map<DWORD, HTREEITEM>* index, DWORD id, const char* text, int image,
                                HTREEITEM parent, HTREEITEM after);
    void SetBoldItem(HTREEITEM item);
    // Runs `work` on this tree after `ms` through the event loop; never once the tree object
    // is gone (its widget may outlive it for a moment). False without a window.
    bool RunLater(int ms, std::function<void()> work);
    // A filled status dot of one row (0..2) on an icon.
    static void DrawDot(CDC* pDC, const RECT& icon, int row, COLORREF colour);
    // The tree's part of DeleteAllItems: the indexes by id go with the items.
    void ForgetPending();

    INavigationHost* m_pMainWnd = nullptr;
    INavigationPane* m_pPane = nullptr;

private:
    // Expires with the tree, so that queued work of a gone tree does nothing.
    std::shared_ptr<int> m_pAlive = std::make_shared<int>(0);
    HTREEITEM m_hBold = nullptr;
    HTREEITEM m_hPendingVisible = nullptr;
    bool m_bFlushQueued = false;
};
