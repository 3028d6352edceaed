#pragma once
// A tree control of our own on a plain widget: items with text, two image indices, a data
// word and expand/select state; a first visible row that scrolls; row geometry, hit tests
// and item heights; a normal image list; selection and double-click notifications to the
// parent (WM_COMMAND with TVN_SELCHANGED / TVN_ITEMDBLCLICK and the control's handle) and a
// drag start once the mouse moves a few pixels with the button held on an item. Painting is
// left to derived classes (the base paints plain rows). UI thread only.

#include <QImage>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/window/core/TreeGeometry.h"
#include "platform/window/CWnd.h"

class QScrollBar;

struct TreeItemNode;
typedef TreeItemNode* HTREEITEM;

// Insertion places and parents.
extern const HTREEITEM TVI_ROOT;
extern const HTREEITEM TVI_FIRST;
extern const HTREEITEM TVI_LAST;

constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;

constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr UINT TVGN_CARET = 0x0009;

constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;

constexpr int TVSIL_NORMAL = 0;

// Notification codes in HIWORD(wParam) of WM_COMMAND to the parent.
constexpr UINT TVN_SELCHANGED = 0x7101;
constexpr UINT TVN_ITEMDBLCLICK = 0x7102;

// Images by index, all drawn at their own size.
class CImageList {
public:
    int Add(const QImage& image);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // Null for an index out of range.
    const QImage* GetImage(int index) const;

private:
    std::vector<QImage> m_images;
};

class CTreeCtrl : public CWnd {
public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    // TVS_HASBUTTONS, TVS_HASLINES, TVS_LINESATROOT and the window styles.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Called once the control exists, before it is shown.
    virtual void PreSubclassWindow() {}

    HTREEITEM InsertItem(const char* textAnsi, int image, int selectedImage,
                         HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const char* textAnsi, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    UINT GetCount() const;

    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const {
        return GetNextItem(item, TVGN_PREVIOUS);
    }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const {
        return GetNextItem(item, TVGN_NEXTVISIBLE);
    }
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const {
        return GetNextItem(item, TVGN_PREVIOUSVISIBLE);
    }
    HTREEITEM GetSelectedItem() const { return m_pSelected; }
    BOOL ItemHasChildren(HTREEITEM item) const;

    // Null clears the selection. Notifies the parent when the selection changes.
    BOOL SelectItem(HTREEITEM item);
    BOOL Expand(HTREEITEM item, UINT code);
    // TVIS_SELECTED, TVIS_EXPANDED.
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    std::string GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const char* textAnsi);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);

    // The row (textOnly false) or the text's rectangle; FALSE when the item is not shown
    // (under a collapsed parent).
    BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
    HTREEITEM HitTest(POINT point, UINT* flags = nullptr) const;
    // Scrolls so that the item's row is in view, expanding its parents.
    BOOL EnsureVisible(HTREEITEM item);

    int GetItemHeight() const { return m_nItemHeight; }
    int SetItemHeight(int height);
    int GetIndent() const { return m_nIndent; }
    COLORREF GetBkColor() const { return m_bkColor; }
    COLORREF SetBkColor(COLORREF color);
    // Borrowed; must outlive the control or be replaced first. Returns the previous one.
    CImageList* SetImageList(CImageList* list, int type);
    CImageList* GetImageList(int type) const;
    // Whether the control has the keyboard focus.
    bool HasFocus() const;

    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

protected:
    // The mouse moved with the button held from a press on `item`; base nothing.
    virtual void OnBeginDrag(HTREEITEM item);
    // Where text starts in a row at depth 0 (room for box and icon); derived trees set it.
    void SetTextLeft(int left);
    // The client width left for rows (without the scroll bar).
    int RowsWidth() const;
    // The text's extent in the control's font.
    int TextWidth(const std::string& textAnsi) const;

    int m_nItemHeight = 15;
    int m_nIndent = 19;
    int m_nTextLeft = 22;
    COLORREF m_bkColor = 0xFFFFFF;

private:
    const std::vector<HTREEITEM>& VisibleItems() const;
    int VisibleIndex(HTREEITEM item) const;
    // Whether every parent up to the root is expanded.
    bool IsShown(const TreeItemNode* item) const;
    // Rows below an expanded item (0 for a collapsed one).
    int OpenDescendants(const TreeItemNode* item) const;
    // Expands or collapses one item, keeping the row count.
    void SetExpandedState(TreeItemNode* item, bool expanded);
    int Depth(HTREEITEM item) const;
    bool IsItem(HTREEITEM item) const;
    void UpdateScroll();
    void Notify(UINT code);

    std::unique_ptr<TreeItemNode> m_root;
    HTREEITEM m_pSelected = nullptr;
    CImageList* m_pImageList = nullptr;
    int m_nTopIndex = 0;
    QScrollBar* m_pScroll = nullptr;  // child of the widget
    HTREEITEM m_pDragCandidate = nullptr;
    POINT m_ptPress{0, 0};
    // Rows shown under expanded parents, kept on every insert, delete and expand.
    int m_nVisibleCount = 0;
    // The rows in order and each row's index; walked again when m_bRowsDirty.
    mutable std::vector<HTREEITEM> m_rows;
    mutable std::unordered_map<const TreeItemNode*, int> m_rowIndex;
    mutable bool m_bRowsDirty = true;
    // What the scroll bar was last set to (range, rows, top, width, height).
    int m_scrollKey[5] = {-1, -1, -1, -1, -1};
};
