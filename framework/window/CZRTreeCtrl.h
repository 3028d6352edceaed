#pragma once
// The owner-drawn tree from which the user, device, meeting and group trees derive: it
// paints every visible row itself (grid line, selection gradient, hover colour, expand box,
// icon, text) and offers drawing hooks that the trees override for their status overlays,
// bold items and text colours. UI thread only.

#include <string>

#include "framework/window/CTreeCtrl.h"

class CDC;

class CZRTreeCtrl : public CTreeCtrl {
public:
    CZRTreeCtrl();

    // Paints the whole control now.
    void Redraw();
    // Gives the tree the focus; Enter activates the selected item (null when none).
    void HandleKey(UINT key);
    bool IsSelectionFirstVisible() const;
    bool IsSelectionLastVisible() const;

    // Hooks, in the order the paint pass uses them.
    virtual void DrawItems(CDC* pDC);
    virtual void DrawGridLine(int x1, int y1, int x2, int y2, CDC* pDC);
    virtual void DrawGradient(CDC* pDC, const RECT& rect, COLORREF from, COLORREF to,
                              bool vertical);
    virtual void DrawExpandButton(int left, int top, int right, int bottom, DWORD style,
                                  UINT state, bool selected, CDC* pDC);
    virtual void DrawItemIcon(const RECT& rect, HTREEITEM item, CDC* pDC, bool selected);
    virtual void DrawItemText(int left, int top, int right, int bottom, HTREEITEM item, CDC* pDC,
                              bool selected);
    virtual bool IsItemBold(HTREEITEM item);
    virtual void DrawItemState(const RECT& rect, HTREEITEM item, CDC* pDC, bool selected);
    virtual void SetItemTextColor(HTREEITEM item, CDC* pDC, bool selected);
    virtual bool CanDragItem(HTREEITEM item);
    virtual void OnEndDrag();
    virtual void OnItemActivate(HTREEITEM item);

    // The item height grows by 5 when the control is made.
    void PreSubclassWindow() override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

    HTREEITEM GetHotItem() const { return m_hHotItem; }
    HTREEITEM GetPressedItem() const { return m_hPressedItem; }
    bool IsDragging() const { return m_bDragging; }

    std::string m_strFontName;  // ANSI face; empty: the control's font
    BYTE m_bGridLines = 1;
    int m_nGap = 4;
    int m_nBoxHeight = 8;
    int m_nBoxWidth = 8;
    int m_nIconWidth = 16;
    int m_nIconHeight = 16;
    COLORREF m_clrSelectedText = 0xFFFFFF;
    COLORREF m_clrNormalText = 0;

protected:
    void OnBeginDrag(HTREEITEM item) override;
    // The paint pass: background, sizes for the item height, DrawItems.
    void PaintPass(CDC* pDC);

    HTREEITEM m_hHotItem = nullptr;
    HTREEITEM m_hPressedItem = nullptr;
    bool m_bDragging = false;
};
