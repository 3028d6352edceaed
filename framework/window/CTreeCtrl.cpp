/*
 * Keeps a tree of items under a hidden root and shows its open part as equal-height rows.
 * Inserting, deleting and expanding adjust m_nVisibleCount and mark the cached row list dirty;
 * VisibleItems rebuilds that list when it is next asked for. Painting, hit tests and key moves all
 * work on those rows, counted from m_nTopIndex, which UpdateScroll keeps in range and in step with
 * the scroll bar. Changes of selection are posted to the parent window.
 */
#include "framework/window/CTreeCtrl.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <unordered_map>

#include "platform/window/CDC.h"
#include "platform/window/QtConvert.h"

// A handle is the address of one of these. Each node owns its children, while parent is a plain
// pointer back, null for the hidden root. Growing a child list moves the owning pointers and not
// the nodes, so handles stay valid.
struct TreeItemNode {
    std::string text;
    int image = 0;
    int selectedImage = 0;
    DWORD_PTR data = 0;
    UINT state = 0;
    TreeItemNode* parent = nullptr;
    std::vector<std::unique_ptr<TreeItemNode>> children;
};

namespace {
// Only the addresses of these count. They are not in the live set, so IsItem refuses them, and
// methods that accept them must test for them first.
TreeItemNode g_rootMark, g_firstMark, g_lastMark;
// Every live item of every tree, so that a stale handle is refused instead of followed.
std::set<const TreeItemNode*>& LiveItems() {
    // Built on first use. All trees share it without a lock, so they must be used from one thread.
    static std::set<const TreeItemNode*> s;
    return s;
}
constexpr int kScrollWidth = 16;
constexpr int kDragDistance = 4;
}  // namespace

const HTREEITEM TVI_ROOT = &g_rootMark;
const HTREEITEM TVI_FIRST = &g_firstMark;
const HTREEITEM TVI_LAST = &g_lastMark;

int CImageList::Add(const QImage& image) {
    m_images.push_back(image);
    return static_cast<int>(m_images.size()) - 1;
}

const QImage* CImageList::GetImage(int index) const {
    if (index < 0 || index >= GetImageCount()) {
        return nullptr;
    }
    // Points into m_images, so do not keep it across an Add.
    return &m_images[static_cast<size_t>(index)];
}

CTreeCtrl::CTreeCtrl() : m_root(std::make_unique<TreeItemNode>()) {
    // The root stays expanded, as Expand refuses it for not being a live item. IsShown relies on
    // that when it climbs to the top.
    m_root->state = TVIS_EXPANDED;
}

CTreeCtrl::~CTreeCtrl() {
    // Comes before the window goes, as deleting the selected item notifies the parent. It also
    // takes the items out of the shared live set.
    DeleteAllItems();
    DestroyWindow();
}

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (GetSafeHwnd() != 0) {
        return FALSE;
    }
    QWidget* w = new QWidget();
    w->setMouseTracking(true);
    w->setFocusPolicy(Qt::StrongFocus);
    if (!AttachNewWidget(w, parent, id, style | WS_CHILD, rect)) {
        return FALSE;
    }
    // Qt deletes the bar together with its parent w. Scrolling by the user arrives through
    // valueChanged; UpdateScroll blocks that signal when it sets the bar itself.
    m_pScroll = new QScrollBar(Qt::Vertical, w);
    m_pScroll->hide();
    QObject::connect(m_pScroll, &QScrollBar::valueChanged, [this](int v) {
        m_nTopIndex = v;
        Invalidate(FALSE);
    });
    PreSubclassWindow();
    UpdateScroll();
    return TRUE;
}

bool CTreeCtrl::IsItem(HTREEITEM item) const {
    // Compares addresses and follows nothing, so a dead handle can be tested. The set spans all
    // trees: callers must pass handles of this one.
    return item != nullptr && LiveItems().count(item) != 0;
}

HTREEITEM CTreeCtrl::InsertItem(const char* textAnsi, int image, int selectedImage,
                                HTREEITEM parent, HTREEITEM after) {
    TreeItemNode* p = (parent == TVI_ROOT || parent == nullptr) ? m_root.get() : parent;
    if (p != m_root.get() && !IsItem(p)) {
        return nullptr;
    }
    auto node = std::make_unique<TreeItemNode>();
    node->text = textAnsi != nullptr ? textAnsi : "";
    node->image = image;
    node->selectedImage = selectedImage;
    node->parent = p;
    // Taken before the node is moved into the list; only the owning pointer moves, so the address
    // holds.
    HTREEITEM h = node.get();
    auto& list = p->children;
    // The end is the default. It also serves an after that is not a child of this parent, so such
    // an insert still succeeds.
    auto pos = list.end();
    if (after == TVI_FIRST) {
        pos = list.begin();
    } else if (after != TVI_LAST && after != nullptr) {
        auto it = std::find_if(list.begin(), list.end(),
                               [after](const auto& n) { return n.get() == after; });
        if (it != list.end()) {
            pos = it + 1;
        }
    }
    list.insert(pos, std::move(node));
    LiveItems().insert(h);
    // A new item is closed and childless and so adds exactly one row. Under a closed parent it
    // adds none, and the cached rows stay good.
    if (IsShown(h)) {
        ++m_nVisibleCount;
        m_bRowsDirty = true;
    }
    UpdateScroll();
    Invalidate(FALSE);
    return h;
}

HTREEITEM CTreeCtrl::InsertItem(const char* textAnsi, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(textAnsi, 0, 0, parent, after);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    if (item == TVI_ROOT) {
        return DeleteAllItems();
    }
    if (!IsItem(item)) {
        return FALSE;
    }
    bool selectionGone = false;
    // Drops each pointer kept to the item or anything below it, before the memory goes. A new
    // member that holds an item has to be cleared here too.
    std::function<void(TreeItemNode*)> forget = [&](TreeItemNode* n) {
        LiveItems().erase(n);
        if (n == m_pSelected) {
            m_pSelected = nullptr;
            selectionGone = true;
        }
        if (n == m_pDragCandidate) {
            m_pDragCandidate = nullptr;
        }
        for (auto& c : n->children) {
            forget(c.get());
        }
    };
    if (IsShown(item)) {
        // Must run while the subtree is still whole. An open item with two children, one of them
        // open with three closed ones, takes away 1 + 5 = 6 rows.
        m_nVisibleCount -= 1 + OpenDescendants(item);
        m_bRowsDirty = true;
    }
    forget(item);
    auto& list = item->parent->children;
    // Frees the item and everything below it; item must not be followed from here on.
    list.erase(std::find_if(list.begin(), list.end(),
                            [item](const auto& n) { return n.get() == item; }));
    UpdateScroll();
    Invalidate(FALSE);
    // Sent once, after the tree is consistent again. No other item is selected in place of the
    // lost one.
    if (selectionGone) {
        Notify(TVN_SELCHANGED);
    }
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    // Taken from the back, so that the remaining top-level items need not shift at each step.
    while (!m_root->children.empty()) {
        DeleteItem(m_root->children.back().get());
    }
    m_nTopIndex = 0;
    m_nVisibleCount = 0;
    m_bRowsDirty = true;
    return TRUE;
}

UINT CTreeCtrl::GetCount() const {
    UINT n = 0;
    // Counts hidden items as well, and walks the whole tree at each call; m_nVisibleCount is the
    // cheap number for open rows.
    std::function<void(const TreeItemNode*)> count = [&](const TreeItemNode* p) {
        for (const auto& c : p->children) {
            ++n;
            count(c.get());
        }
    };
    count(m_root.get());
    return n;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    // These codes do not look at item, so they are answered before it is checked.
    switch (code) {
    case TVGN_ROOT:
        return m_root->children.empty() ? nullptr : m_root->children.front().get();
    case TVGN_CARET:
        return m_pSelected;
    case TVGN_FIRSTVISIBLE: {
        const std::vector<HTREEITEM>& v = VisibleItems();
        return m_nTopIndex < static_cast<int>(v.size()) ? v[static_cast<size_t>(m_nTopIndex)]
                                                         : nullptr;
    }
    default:
        break;
    }
    // TVI_ROOT is not a live item and would be refused by the check below.
    if (item == TVI_ROOT && code == TVGN_CHILD) {
        return GetRootItem();
    }
    if (!IsItem(item)) {
        return nullptr;
    }
    switch (code) {
    case TVGN_CHILD:
        return item->children.empty() ? nullptr : item->children.front().get();
    case TVGN_PARENT:
        // Top-level items report no parent, which keeps the hidden root from leaking out as a
        // handle.
        return item->parent == m_root.get() ? nullptr : item->parent;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        auto& list = item->parent->children;
        auto it = std::find_if(list.begin(), list.end(),
                               [item](const auto& n) { return n.get() == item; });
        if (code == TVGN_NEXT) {
            return (it + 1) == list.end() ? nullptr : (it + 1)->get();
        }
        return it == list.begin() ? nullptr : (it - 1)->get();
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        const std::vector<HTREEITEM>& v = VisibleItems();
        const int index = VisibleIndex(item);
        // The item lies in a closed branch and has no row, hence no neighbours.
        if (index < 0) {
            return nullptr;
        }
        const int next = code == TVGN_NEXTVISIBLE ? index + 1 : index - 1;
        return next < 0 || next >= static_cast<int>(v.size()) ? nullptr
                                                               : v[static_cast<size_t>(next)];
    }
    default:
        return nullptr;
    }
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    return IsItem(item) && !item->children.empty();
}

// The rows are walked again only after the tree's shape changed, so that painting, hit tests
// and key moves cost a look-up each instead of a walk of the whole tree.
const std::vector<HTREEITEM>& CTreeCtrl::VisibleItems() const {
    if (!m_bRowsDirty) {
        return m_rows;
    }
    // A parent comes before its children: an open A holding B and C, followed by D, gives rows 0
    // to 3 in that order. The next rebuild overwrites the list, so callers must not hold the
    // reference while they change the tree.
    m_rows.clear();
    m_rowIndex.clear();
    std::function<void(const TreeItemNode*)> walk = [&](const TreeItemNode* p) {
        for (const auto& c : p->children) {
            m_rowIndex.emplace(c.get(), static_cast<int>(m_rows.size()));
            m_rows.push_back(c.get());
            if ((c->state & TVIS_EXPANDED) != 0) {
                walk(c.get());
            }
        }
    };
    walk(m_root.get());
    m_bRowsDirty = false;
    return m_rows;
}

int CTreeCtrl::VisibleIndex(HTREEITEM item) const {
    // Called for its effect: it brings m_rowIndex up to date before the look-up.
    VisibleItems();
    auto it = m_rowIndex.find(item);
    return it == m_rowIndex.end() ? -1 : it->second;
}

bool CTreeCtrl::IsShown(const TreeItemNode* item) const {
    // Only the parents count; whether the item itself is open does not matter.
    for (const TreeItemNode* p = item->parent; p != nullptr; p = p->parent) {
        if ((p->state & TVIS_EXPANDED) == 0) {
            return false;
        }
    }
    return true;
}

int CTreeCtrl::OpenDescendants(const TreeItemNode* item) const {
    // A closed item hides all it holds, including branches that are open inside it, so the count
    // stops here.
    if ((item->state & TVIS_EXPANDED) == 0) {
        return 0;
    }
    int n = 0;
    for (const auto& c : item->children) {
        n += 1 + OpenDescendants(c.get());
    }
    return n;
}

void CTreeCtrl::SetExpandedState(TreeItemNode* item, bool expanded) {
    const bool was = (item->state & TVIS_EXPANDED) != 0;
    if (was == expanded) {
        return;
    }
    const bool shown = IsShown(item);
    // OpenDescendants gives 0 for a closed item, so rows are subtracted before the flag is cleared
    // and added after it is set. With ten rows, closing an item with three closed children leaves
    // seven. If the item is not shown itself, the count does not change.
    if (shown && was) {
        m_nVisibleCount -= OpenDescendants(item);
    }
    item->state = expanded ? (item->state | TVIS_EXPANDED) : (item->state & ~TVIS_EXPANDED);
    if (shown && expanded) {
        m_nVisibleCount += OpenDescendants(item);
    }
    m_bRowsDirty = true;
}

int CTreeCtrl::Depth(HTREEITEM item) const {
    int d = 0;
    for (const TreeItemNode* p = item->parent; p != nullptr && p != m_root.get(); p = p->parent) {
        ++d;
    }
    return d;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    if (item != nullptr && !IsItem(item)) {
        return FALSE;
    }
    // Choosing the same item again sends no notification and does not scroll.
    if (item == m_pSelected) {
        return TRUE;
    }
    if (m_pSelected != nullptr) {
        // The selection is held twice, in m_pSelected and in the state bit that OnPaint reads;
        // change both together.
        m_pSelected->state &= ~TVIS_SELECTED;
    }
    m_pSelected = item;
    if (item != nullptr) {
        item->state |= TVIS_SELECTED;
        EnsureVisible(item);
    }
    Invalidate(FALSE);
    Notify(TVN_SELCHANGED);
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    if (!IsItem(item)) {
        return FALSE;
    }
    bool expanded = (item->state & TVIS_EXPANDED) != 0;
    if (code == TVE_EXPAND) {
        expanded = true;
    } else if (code == TVE_COLLAPSE) {
        expanded = false;
    } else if (code == TVE_TOGGLE) {
        expanded = !expanded;
    } else {
        return FALSE;
    }
    // An item without children takes the flag as well, so children added later show at once.
    // Closing a branch leaves a selection inside it as it is.
    SetExpandedState(item, expanded);
    UpdateScroll();
    Invalidate(FALSE);
    return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
    return IsItem(item) ? (item->state & mask) : 0;
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
    return IsItem(item) ? item->text : std::string();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char* textAnsi) {
    if (!IsItem(item)) {
        return FALSE;
    }
    item->text = textAnsi != nullptr ? textAnsi : "";
    Invalidate(FALSE);
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const { return IsItem(item) ? item->data : 0; }

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    if (!IsItem(item)) {
        return FALSE;
    }
    item->data = data;
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    if (!IsItem(item)) {
        return FALSE;
    }
    image = item->image;
    selectedImage = item->selectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    if (!IsItem(item)) {
        return FALSE;
    }
    item->image = image;
    item->selectedImage = selectedImage;
    Invalidate(FALSE);
    return TRUE;
}

int CTreeCtrl::TextWidth(const std::string& textAnsi) const {
    QWidget* w = GetWidget();
    QFont font = GetFont() != nullptr ? GetFont()->GetQFont() : (w ? w->font() : QFont());
    return QFontMetrics(font).horizontalAdvance(AnsiToQString(textAnsi));
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const {
    if (!IsItem(item) || rect == nullptr) {
        return FALSE;
    }
    int index = VisibleIndex(item);
    // Fails for an item in a closed branch, but not for one scrolled out of view: row 3 with top
    // row 5 and height 20 gets a top of -40.
    if (index < 0) {
        return FALSE;
    }
    int top = (index - m_nTopIndex) * m_nItemHeight;
    if (textOnly) {
        // Each level shifts the text by one indent: at depth 2, with an indent of 16 and a text
        // offset of 20, it starts at 52. The 4 added to the width leaves room for the 2 pixels
        // OnPaint insets.
        int left = Depth(item) * m_nIndent + m_nTextLeft;
        *rect = RECT{left, top, left + TextWidth(item->text) + 4, top + m_nItemHeight};
    } else {
        *rect = RECT{0, top, RowsWidth(), top + m_nItemHeight};
    }
    return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(POINT point, UINT* flags) const {
    UINT f = TVHT_NOWHERE;
    HTREEITEM hit = nullptr;
    // The test for a negative y is needed because -5 / 20 is 0, which would make a point above the
    // control hit the top row. RowsWidth leaves out the scroll bar's strip.
    if (point.y >= 0 && m_nItemHeight > 0 && point.x >= 0 && point.x < RowsWidth()) {
        int index = m_nTopIndex + point.y / m_nItemHeight;
        const std::vector<HTREEITEM>& v = VisibleItems();
        if (index < static_cast<int>(v.size())) {
            hit = v[static_cast<size_t>(index)];
            RECT text;
            GetItemRect(hit, &text, TRUE);
            // The zones run leftwards from the text. With height 20, text offset 40 and a
            // top-level item, the label starts at 40, the icon zone is 20 to 39 and the button
            // zone 0 to 19. Without children the button zone counts as indent.
            int indentLeft = text.left - m_nTextLeft;
            if (point.x >= text.left && point.x < text.right) {
                f = TVHT_ONITEMLABEL;
            } else if (point.x >= text.right) {
                f = TVHT_ONITEMRIGHT;
            } else if (point.x >= text.left - m_nItemHeight) {
                f = TVHT_ONITEMICON;
            } else if (point.x >= indentLeft && !hit->children.empty()) {
                f = TVHT_ONITEMBUTTON;
            } else {
                f = TVHT_ONITEMINDENT;
            }
        }
    }
    if (flags != nullptr) {
        *flags = f;
    }
    return hit;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
    if (!IsItem(item)) {
        return FALSE;
    }
    std::vector<TreeItemNode*> parents;
    for (TreeItemNode* p = item->parent; p != nullptr && p != m_root.get(); p = p->parent) {
        parents.push_back(p);
    }
    // From the top down, so that each parent's rows are counted once it is shown.
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
        SetExpandedState(*it, true);
    }
    // With every parent open the item has a row, so the index cannot be -1.
    int index = VisibleIndex(item);
    RECT rc;
    GetClientRect(&rc);
    // Whole rows only, and at least one. With five rows and top row 3, going to row 12 makes the
    // top 8, the smallest scroll that shows it.
    int rows = m_nItemHeight > 0 ? std::max(1, (rc.bottom - rc.top) / m_nItemHeight) : 1;
    if (index < m_nTopIndex) {
        m_nTopIndex = index;
    } else if (index >= m_nTopIndex + rows) {
        m_nTopIndex = index - rows + 1;
    }
    UpdateScroll();
    Invalidate(FALSE);
    return TRUE;
}

int CTreeCtrl::SetItemHeight(int height) {
    int old = m_nItemHeight;
    if (height > 0) {
        m_nItemHeight = height;
        UpdateScroll();
        Invalidate(FALSE);
    }
    return old;
}

COLORREF CTreeCtrl::SetBkColor(COLORREF color) {
    COLORREF old = m_bkColor;
    m_bkColor = color;
    Invalidate(FALSE);
    return old;
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int type) {
    if (type != TVSIL_NORMAL) {
        return nullptr;
    }
    CImageList* old = m_pImageList;
    // Stores the pointer and hands back the former one; neither list is deleted here.
    m_pImageList = list;
    Invalidate(FALSE);
    return old;
}

CImageList* CTreeCtrl::GetImageList(int type) const {
    return type == TVSIL_NORMAL ? m_pImageList : nullptr;
}

bool CTreeCtrl::HasFocus() const {
    QWidget* w = GetWidget();
    return w != nullptr && w->hasFocus();
}

// Does not repaint; the next paint and hit test use the new offset.
void CTreeCtrl::SetTextLeft(int left) { m_nTextLeft = left; }

int CTreeCtrl::RowsWidth() const {
    RECT rc;
    GetClientRect(&rc);
    int w = rc.right - rc.left;
    if (m_pScroll != nullptr && m_pScroll->isVisible()) {
        w -= kScrollWidth;
    }
    return w;
}

void CTreeCtrl::UpdateScroll() {
    if (m_pScroll == nullptr || GetSafeHwnd() == 0) {
        return;
    }
    RECT rc;
    GetClientRect(&rc);
    int rows = m_nItemHeight > 0 ? (rc.bottom - rc.top) / m_nItemHeight : 0;
    int total = m_nVisibleCount;
    // The last top row still fills the view: 30 rows with room for 10 give 20, and 5 rows give 0.
    int maxTop = std::max(0, total - std::max(rows, 1));
    // Callers may leave m_nTopIndex out of range, as the mouse wheel does, and count on this
    // clamp.
    m_nTopIndex = std::clamp(m_nTopIndex, 0, maxTop);
    bool need = total > rows;
    // A fill calls this once per item: the bar is touched only when something changed.
    const int key[5] = {maxTop, rows, m_nTopIndex, rc.right - rc.left, rc.bottom - rc.top};
    if (std::equal(key, key + 5, m_scrollKey) && need == m_pScroll->isVisible()) {
        return;
    }
    std::copy(key, key + 5, m_scrollKey);
    // Setting the range or value would otherwise fire valueChanged, whose handler writes
    // m_nTopIndex and repaints.
    m_pScroll->blockSignals(true);
    m_pScroll->setRange(0, maxTop);
    m_pScroll->setPageStep(std::max(rows, 1));
    m_pScroll->setValue(m_nTopIndex);
    m_pScroll->blockSignals(false);
    m_pScroll->setGeometry(rc.right - kScrollWidth, 0, kScrollWidth, rc.bottom - rc.top);
    m_pScroll->setVisible(need);
}

void CTreeCtrl::Notify(UINT code) {
    if (CWnd* parent = GetParent()) {
        // Posted, so the parent reacts only after the current change to the tree is finished. The
        // message carries the control's id, the code and the window handle but no item, so the
        // parent has to ask the tree for it.
        parent->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(GetDlgCtrlID()), code),
                            static_cast<LPARAM>(GetSafeHwnd()));
    }
}

// Nothing to erase, because OnPaint fills the whole client area.
BOOL CTreeCtrl::OnEraseBkgnd(CDC* /*pDC*/) { return TRUE; }

void CTreeCtrl::OnPaint() {
    CPaintDC dc(this);
    RECT rc;
    GetClientRect(&rc);
    dc.FillSolidRect(rc, m_bkColor);
    dc.SetBkMode(TRANSPARENT);
    // Starts at the top row and stops at the first one below the client area, so the cost depends
    // on the height of the view and not on the size of the tree.
    for (HTREEITEM item = GetFirstVisibleItem(); item != nullptr; item = GetNextVisibleItem(item)) {
        RECT text;
        if (!GetItemRect(item, &text, TRUE)) {
            continue;
        }
        if (text.top >= rc.bottom) {
            break;
        }
        bool selected = (item->state & TVIS_SELECTED) != 0;
        if (selected) {
            // COLORREF keeps red in the low byte: this is red 0, green 0x78, blue 0xD7.
            dc.FillSolidRect(text, 0xD77800);
        }
        dc.SetTextColor(selected ? 0xFFFFFF : 0);
        RECT r = text;
        r.left += 2;
        dc.DrawText(item->text.c_str(), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
}

void CTreeCtrl::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    UpdateScroll();
}

void CTreeCtrl::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    UINT where = 0;
    HTREEITEM hit = HitTest(point, &where);
    m_pDragCandidate = nullptr;
    if (hit == nullptr) {
        return;
    }
    // The button only opens or closes; it neither selects nor prepares a drag. A press anywhere
    // else on the row does both.
    if (where == TVHT_ONITEMBUTTON) {
        Expand(hit, TVE_TOGGLE);
        return;
    }
    SelectItem(hit);
    m_pDragCandidate = hit;
    m_ptPress = point;
    (void)flags;
}

void CTreeCtrl::OnLButtonUp(UINT /*flags*/, CPoint /*point*/) { m_pDragCandidate = nullptr; }

void CTreeCtrl::OnLButtonDblClk(UINT /*flags*/, CPoint point) {
    UINT where = 0;
    HTREEITEM hit = HitTest(point, &where);
    if (hit != nullptr && (where & TVHT_ONITEM) != 0) {
        // The notification below goes out for items without children too, where the toggle changes
        // no rows.
        Expand(hit, TVE_TOGGLE);
        Notify(TVN_ITEMDBLCLICK);
    }
}

void CTreeCtrl::OnMouseMove(UINT flags, CPoint point) {
    // The drag starts once the mouse is more than 4 pixels away on either axis: pressed at x 100,
    // 104 is still a click and 105 a drag.
    if (m_pDragCandidate != nullptr && (flags & MK_LBUTTON) != 0 &&
        (std::abs(point.x - m_ptPress.x) > kDragDistance ||
         std::abs(point.y - m_ptPress.y) > kDragDistance)) {
        HTREEITEM item = m_pDragCandidate;
        // Cleared before the call, so one press starts at most one drag.
        m_pDragCandidate = nullptr;
        OnBeginDrag(item);
    }
}

BOOL CTreeCtrl::OnMouseWheel(UINT /*flags*/, short delta, CPoint /*point*/) {
    // One notch is 120 and moves three rows: a delta of -240 raises the top row by 6.
    m_nTopIndex -= (delta / 120) * 3;
    UpdateScroll();
    Invalidate(FALSE);
    return TRUE;
}

void CTreeCtrl::OnKeyDown(UINT vk, UINT /*repeat*/, UINT /*flags*/) {
    HTREEITEM sel = m_pSelected;
    switch (vk) {
    case VK_UP:
        if (sel == nullptr) {
            // In an empty tree this passes null, which SelectItem accepts without a change.
            SelectItem(GetFirstVisibleItem());
        } else if (HTREEITEM prev = GetPrevVisibleItem(sel)) {
            SelectItem(prev);
        }
        break;
    case VK_DOWN:
        if (sel == nullptr) {
            SelectItem(GetFirstVisibleItem());
        } else if (HTREEITEM next = GetNextVisibleItem(sel)) {
            SelectItem(next);
        }
        break;
    case VK_LEFT:
        if (sel != nullptr) {
            // The first press closes an open branch, the next one goes to its parent. A closed or
            // childless item goes to its parent at once, and a top-level one stays selected.
            if ((sel->state & TVIS_EXPANDED) != 0 && !sel->children.empty()) {
                Expand(sel, TVE_COLLAPSE);
            } else if (HTREEITEM parent = GetParentItem(sel)) {
                SelectItem(parent);
            }
        }
        break;
    case VK_RIGHT:
        if (sel != nullptr && !sel->children.empty()) {
            Expand(sel, TVE_EXPAND);
        }
        break;
    default:
        break;
    }
}

void CTreeCtrl::OnBeginDrag(HTREEITEM /*item*/) {}
