/*
 * Turns raw mouse and key input into selection, activation and menu calls that the deriving tree
 * answers. Attach has to come first, since Session and the derived code reach the program through
 * the pointers it stores. During a fill, ScrollIntoViewLater keeps overwriting one pending item
 * and queues one timer; FlushPending then scrolls once to whatever item is pending. ForgetPending
 * must run whenever the items are deleted, because the bold and pending handles would otherwise
 * point at rows that no longer exist.
 */
#include "ui/trees/CNavTreeCtrl.h"

#include <QTimer>
#include <QWidget>
#include <functional>

#include "framework/runtime/ZROwnerCheck.h"
#include "platform/window/CDC.h"
#include "platform/window/CMenu.h"
#include "ui/navigation/core/TreeStatusDots.h"
#include "ui/navigation/INavigationHost.h"
#include "ui/trees/TreeImages.h"

void CNavTreeCtrl::Attach(INavigationHost* mainWnd, INavigationPane* pane) {
    ZR_ASSERT_UI_THREAD();
    m_pMainWnd = mainWnd;
    m_pPane = pane;
    SetImageList(g_TreeImageList, TVSIL_NORMAL);
}

CCMSSessionMgr* CNavTreeCtrl::Session() const {
    // Null before Attach, so callers have to test the result.
    return m_pMainWnd != nullptr ? m_pMainWnd->GetSession() : nullptr;
}

bool CNavTreeCtrl::IsItemBold(HTREEITEM item) { return item != nullptr && item == m_hBold; }

void CNavTreeCtrl::SetBoldItem(HTREEITEM item) {
    if (item != m_hBold) {
        m_hBold = item;
        // Repaints the whole tree, as both the old and the new bold row change; setting the same
        // item again costs nothing.
        Invalidate(FALSE);
    }
}

HTREEITEM CNavTreeCtrl::InsertIndexedItem(std::map<DWORD, HTREEITEM>* index, DWORD id, const char* text,
                                          int image, HTREEITEM parent, HTREEITEM after) {
    HTREEITEM item = InsertItem(text != nullptr ? text : "", image, image, parent, after);
    if (item != nullptr) {
        SetItemData(item, id);
        (*index)[id] = item;
    }
    return item;
}

void CNavTreeCtrl::ScrollIntoViewLater(HTREEITEM item) {
    // Parents open now; the scroll position is settled once for the whole batch.
    for (HTREEITEM p = GetParentItem(item); p != nullptr; p = GetParentItem(p)) {
        // Walks from the nearest parent up to the root and leaves open rows alone.
        if (GetItemState(p, TVIS_EXPANDED) == 0) {
            Expand(p, TVE_EXPAND);
        }
    }
    // The last request wins: after calls for A, B and C in one pass, only C is scrolled to.
    m_hPendingVisible = item;
    if (m_bFlushQueued) {
        return;
    }
    m_bFlushQueued = RunLater(0, [this] { FlushPending(); });
    // Without a widget there is no timer to wait for, so the scroll happens at once.
    if (!m_bFlushQueued) {
        FlushPending();
    }
}

bool CNavTreeCtrl::RunLater(int ms, std::function<void()> work) {
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return false;
    }
    // Captured weakly on purpose: a shared_ptr in the lambda would keep the token alive and defeat
    // the check. The widget as timer context drops the call if the widget goes first.
    std::weak_ptr<int> alive = m_pAlive;
    QTimer::singleShot(ms, w, [alive, work = std::move(work)] {
        if (alive.lock()) {
            work();
        }
    });
    return true;
}

void CNavTreeCtrl::FlushPending() {
    ZR_ASSERT_UI_THREAD();
    // Cleared before the scroll, so that a request made from here on queues a new pass.
    m_bFlushQueued = false;
    HTREEITEM item = m_hPendingVisible;
    m_hPendingVisible = nullptr;
    if (item != nullptr) {
        EnsureVisible(item);
    }
}

void CNavTreeCtrl::ForgetPending() {
    // A timer already queued is left to run; it finds null and does nothing, or serves an item set
    // since.
    m_hPendingVisible = nullptr;
    m_hBold = nullptr;
}

void CNavTreeCtrl::ExpandAllItems(HTREEITEM item, bool expand) {
    ZR_ASSERT_UI_THREAD();
    // Depth first, each parent before its children. The starting item itself is not changed, only
    // what lies below it.
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM parent) {
        for (HTREEITEM c = parent == nullptr ? GetRootItem() : GetChildItem(parent); c != nullptr;
             c = GetNextSiblingItem(c)) {
            if (ItemHasChildren(c)) {
                Expand(c, expand ? TVE_EXPAND : TVE_COLLAPSE);
                walk(c);
            }
        }
    };
    walk(item);
}

void CNavTreeCtrl::OnLButtonDown(UINT flags, CPoint point) {
    UINT where = 0;
    // Tested before the base handler runs, since that may expand or scroll rows and move another
    // item under the point.
    HTREEITEM hit = HitTest(point, &where);
    CZRTreeCtrl::OnLButtonDown(flags, point);
    if (hit == nullptr) {
        OnItemSelected(nullptr);
    } else if (where != TVHT_ONITEMBUTTON) {
        OnItemSelected(hit);
    }
}

void CNavTreeCtrl::OnLButtonDblClk(UINT /*flags*/, CPoint point) {
    UINT where = 0;
    HTREEITEM hit = HitTest(point, &where);
    // TVHT_ONITEM is a mask of several bits, hence the bit test; a double click on the expand
    // button or beside the row does not activate.
    if (hit != nullptr && (where & TVHT_ONITEM) != 0) {
        OnItemActivate(hit);
    }
}

void CNavTreeCtrl::OnRButtonUp(UINT /*flags*/, CPoint point) { ContextMenuAt(point); }

void CNavTreeCtrl::ContextMenuAt(CPoint point) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM hit = HitTest(point);
    if (hit == nullptr) {
        return;
    }
    SelectItem(hit);
    OnItemSelected(hit);
    CMenu menu;
    CMenu* sub = nullptr;
    if (!PrepareMenu(hit, menu, &sub) || sub == nullptr) {
        return;
    }
    POINT screen = point;
    ClientToScreen(&screen);
    // TPM_RETURNCMD makes the call return the chosen id instead of posting a command; 0 means the
    // menu was dismissed.
    const UINT id = sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x,
                                        screen.y, this);
    if (id != 0) {
        OnMenuCommand(id, hit);
    }
}

void CNavTreeCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    HTREEITEM before = GetSelectedItem();
    CZRTreeCtrl::OnKeyDown(vk, repeat, flags);
    // Enter returns early, leaving it to the activation to report the selection if it wants to.
    if (vk == VK_RETURN) {
        OnItemActivate(GetSelectedItem());
        return;
    }
    if (GetSelectedItem() != before) {
        OnItemSelected(GetSelectedItem());
    }
}

void CNavTreeCtrl::HandleViewKey(UINT key) {
    ZR_ASSERT_UI_THREAD();
    SetFocus();
    if (key == VK_UP || key == VK_DOWN) {
        OnKeyDown(key, 1, 0);
    } else if (key == VK_RETURN) {
        OnItemActivate(GetSelectedItem());
    }
}

void CNavTreeCtrl::DrawDot(CDC* pDC, const RECT& icon, int row, COLORREF colour) {
    const tag_TREE_DOT_RECT r =
        TreeDotRect(icon.left, icon.top, icon.right - icon.left, icon.bottom - icon.top, row);
    CBrush brush(colour);
    CPen pen(PS_SOLID, 1, colour);
    CBrush* oldBrush = pDC->SelectObject(&brush);
    CPen* oldPen = pDC->SelectObject(&pen);
    pDC->Ellipse(r.left, r.top, r.right, r.bottom);
    // The old objects go back in before the local pen and brush are destroyed, because GDI must
    // not delete an object still selected into a context.
    pDC->SelectObject(oldPen);
    pDC->SelectObject(oldBrush);
}
