/*
 * Paints a tree control by hand and feeds mouse, size and key events back into that painting.
 * OnPaint goes through PaintPass, which clears the client area, stores the box and icon sizes for
 * the current item height, moves the text column and lets DrawItems walk the visible rows. The box
 * and icon methods read those stored sizes, so PaintPass has to run before them. Mouse moves
 * record the hot item that the next paint colours, and a drag lasts from OnBeginDrag to the next
 * release of the left button.
 */
#include "framework/window/CZRTreeCtrl.h"

#include <QWidget>

#include "libs/uxora/UxoraDraw.h"
#include "platform/window/CDC.h"
#include "platform/window/QtConvert.h"

CZRTreeCtrl::CZRTreeCtrl() = default;

void CZRTreeCtrl::PreSubclassWindow() {
    CTreeCtrl::PreSubclassWindow();
    // The growth is relative to the height at the time of the call: 16 becomes 21, and a second
    // call would add another 5.
    SetItemHeight(GetItemHeight() + 5);
}

void CZRTreeCtrl::Redraw() {
    if (GetSafeHwnd() == 0) {
        return;
    }
    // FALSE skips the background erase, since PaintPass fills the whole client area itself;
    // UpdateWindow then makes the paint happen before this returns.
    Invalidate(FALSE);
    UpdateWindow();
}

void CZRTreeCtrl::HandleKey(UINT key) {
    SetFocus();
    if (key == VK_RETURN) {
        OnItemActivate(GetSelectedItem());
    }
}

bool CZRTreeCtrl::IsSelectionFirstVisible() const {
    HTREEITEM sel = GetSelectedItem();
    return sel != nullptr && sel == GetFirstVisibleItem();
}

bool CZRTreeCtrl::IsSelectionLastVisible() const {
    HTREEITEM sel = GetSelectedItem();
    // True when no row follows in the GetNextVisibleItem walk; the height of the client area plays
    // no part in this test.
    return sel != nullptr && GetNextVisibleItem(sel) == nullptr;
}

void CZRTreeCtrl::PaintPass(CDC* pDC) {
    RECT rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(rc, GetBkColor());
    // The sizes are worked out again on every paint, so a value put into these members from
    // outside lasts only until the next one. With a gap of 4, an icon 16 wide and a box 8 wide,
    // the text starts at 2 * 4 + 16 + 8 + 2 = 34.
    tag_TREE_PAINT_METRICS m = TreePaintMetrics(GetItemHeight());
    m_nBoxWidth = m.boxWidth;
    m_nBoxHeight = m.boxHeight;
    m_nIconWidth = m.iconWidth;
    m_nIconHeight = m.iconHeight;
    // Room left of the text for the expand box, the icon and their gaps.
    SetTextLeft(2 * m_nGap + m_nIconWidth + m_nBoxWidth + 2);
    DrawItems(pDC);
}

void CZRTreeCtrl::OnPaint() {
    CPaintDC dc(this);
    RECT rc;
    GetClientRect(&rc);
    // mem is declared after dc and so is destroyed before it, while the paint DC it was built on
    // still exists.
    CMemDC2 mem(&dc, rc);
    PaintPass(&mem);
}

void CZRTreeCtrl::DrawItems(CDC* pDC) {
    RECT client;
    GetClientRect(&client);
    const int right = RowsWidth();
    const DWORD style = GetStyle();
    const bool focused = HasFocus();
    for (HTREEITEM item = GetFirstVisibleItem(); item != nullptr; item = GetNextVisibleItem(item)) {
        RECT text;
        if (!GetItemRect(item, &text, TRUE)) {
            continue;
        }
        // Rows come from top to bottom, so the first one that starts at or below the client bottom
        // ends the walk.
        if (text.top >= client.bottom) {
            break;
        }
        UINT state = GetItemState(item, TVIS_SELECTED | TVIS_EXPANDED);
        bool selected = (state & TVIS_SELECTED) != 0;
        bool children = ItemHasChildren(item) != 0;

        DrawGridLine(0, text.bottom - 1, right, text.bottom - 1, pDC);
        // The fill ends just above the grid line: with text.bottom at 20 the line is at y 19 and
        // the fill, whose bottom is exclusive, covers rows up to 18.
        RECT row{0, text.top, right, text.bottom - 1};
        switch (TreeRowFill(selected, focused, item == m_hHotItem)) {
        case TRF_GRADIENT:
            DrawGradient(pDC, row, TREE_SELECT_FROM, TREE_SELECT_TO, false);
            break;
        case TRF_GREY:
            pDC->FillSolidRect(row, TREE_SELECT_UNFOCUSED);
            break;
        case TRF_HOT:
            pDC->FillSolidRect(row, TREE_HOT_COLOR);
            break;
        // The background that PaintPass filled stays visible.
        case TRF_NONE:
            break;
        }
        if (TreeItemWantsBox(children, style, GetParentItem(item) != nullptr)) {
            DrawExpandButton(text.left, text.top, text.right, text.bottom, style, state, selected,
                             pDC);
        }
        DrawItemText(text.left, text.top, text.right, text.bottom, item, pDC, selected);
        DrawItemIcon(text, item, pDC, selected);
    }
}

void CZRTreeCtrl::DrawGridLine(int x1, int y1, int x2, int y2, CDC* pDC) {
    if (m_bGridLines == 0) {
        return;
    }
    CPen pen(PS_SOLID, 1, TREE_GRID_COLOR);
    CPen* old = pDC->SelectObject(&pen);
    pDC->MoveTo(x1, y1);
    pDC->LineTo(x2, y2);
    // The old pen goes back before the local one is destroyed, so the DC is not left with a pen
    // that is gone.
    pDC->SelectObject(old);
}

void CZRTreeCtrl::DrawGradient(CDC* pDC, const RECT& rect, COLORREF from, COLORREF to,
                               bool vertical) {
    // TRIVERTEX colour channels have 16 bits, so each 8-bit channel moves to the high byte: 0xC8
    // becomes 0xC800.
    TRIVERTEX v[2] = {
        {rect.left, rect.top, static_cast<COLOR16>(GetRValue(from) << 8),
         static_cast<COLOR16>(GetGValue(from) << 8), static_cast<COLOR16>(GetBValue(from) << 8), 0},
        {rect.right, rect.bottom, static_cast<COLOR16>(GetRValue(to) << 8),
         static_cast<COLOR16>(GetGValue(to) << 8), static_cast<COLOR16>(GetBValue(to) << 8), 0},
    };
    // The two numbers are indexes into v: the upper left and the lower right corner.
    GRADIENT_RECT g{0, 1};
    pDC->GradientFill(v, 2, &g, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

void CZRTreeCtrl::DrawExpandButton(int left, int top, int right, int bottom, DWORD style,
                                   UINT state, bool selected, CDC* pDC) {
    if ((style & TVS_HASBUTTONS) == 0) {
        return;
    }
    tag_TREE_PAINT_METRICS m{m_nBoxWidth, m_nBoxHeight, m_nIconWidth, m_nIconHeight};
    RECT box = TreeBoxRect(RECT{left, top, right, bottom}, m_nGap, m);
    // The byte order of a COLORREF does not matter for these colours, as each is a grey with three
    // equal bytes.
    CBrush frame(selected ? 0xC8C8C8 : 0x919191);
    pDC->FrameRect(box, &frame);
    CPen pen(PS_SOLID, 1, selected ? 0xFAFAFA : 0x323232);
    CPen* old = pDC->SelectObject(&pen);
    int midY = (box.top + box.bottom) / 2;
    int midX = (box.left + box.right) / 2;
    pDC->MoveTo(box.left + 2, midY);
    pDC->LineTo(box.right - 1, midY);
    // The horizontal stroke alone is the minus of an expanded item; a collapsed one gets this
    // vertical stroke too and shows a plus. A box from top 10 to bottom 18 is stroked from 12 to
    // 17.
    if ((state & TVIS_EXPANDED) == 0) {
        pDC->MoveTo(midX, box.top + 2);
        pDC->LineTo(midX, box.bottom - 1);
    }
    pDC->SelectObject(old);
}

void CZRTreeCtrl::DrawItemIcon(const RECT& rect, HTREEITEM item, CDC* pDC, bool selected) {
    tag_TREE_PAINT_METRICS m{m_nBoxWidth, m_nBoxHeight, m_nIconWidth, m_nIconHeight};
    RECT icon = TreeIconRect(rect, m_nGap, m);
    int image = 0, selectedImage = 0;
    GetItemImage(item, image, selectedImage);
    if (CImageList* list = GetImageList(TVSIL_NORMAL)) {
        if (const QImage* img = list->GetImage(selected ? selectedImage : image)) {
            if (QPainter* p = pDC->GetPainter()) {
                p->drawImage(RectToQRect(icon), *img);
            }
        }
    }
    // Runs even when no image was drawn, and last, so that whatever an override paints lies over
    // the icon.
    DrawItemState(icon, item, pDC, selected);
}

void CZRTreeCtrl::DrawItemText(int left, int top, int right, int bottom, HTREEITEM item,
                               CDC* pDC, bool selected) {
    CFont font;
    QFont base;
    if (!m_strFontName.empty()) {
        font.CreateFont(0, FW_NORMAL, false, false, m_strFontName.c_str());
        base = font.GetQFont();
    } else if (GetFont() != nullptr) {
        base = GetFont()->GetQFont();
    } else if (QWidget* w = GetWidget()) {
        base = w->font();
    }
    // The weight is set after the font is chosen and replaces the weight that font came with.
    base.setWeight((selected || IsItemBold(item)) ? QFont::Bold : QFont::Normal);
    font.m_font = base;
    // The font was filled by assigning m_font, which in the fallback cases bypasses CreateFont, so
    // the flag is set by hand.
    font.m_bCreated = true;
    CFont* old = pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(selected ? m_clrSelectedText : m_clrNormalText);
    // The hook comes after the default colour, so a colour set by an override wins.
    SetItemTextColor(item, pDC, selected);
    RECT r{left, top, right, bottom};
    pDC->DrawText(GetItemText(item).c_str(), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    pDC->SelectObject(old);
}

bool CZRTreeCtrl::IsItemBold(HTREEITEM /*item*/) { return false; }
void CZRTreeCtrl::DrawItemState(const RECT&, HTREEITEM, CDC*, bool) {}
void CZRTreeCtrl::SetItemTextColor(HTREEITEM, CDC*, bool) {}
// With this default OnBeginDrag does nothing; a derived tree has to return true for a drag to
// start.
bool CZRTreeCtrl::CanDragItem(HTREEITEM /*item*/) { return false; }
void CZRTreeCtrl::OnEndDrag() {}
void CZRTreeCtrl::OnItemActivate(HTREEITEM /*item*/) {}

void CZRTreeCtrl::OnSize(UINT type, int cx, int cy) {
    CTreeCtrl::OnSize(type, cx, cy);
    Redraw();
}

void CZRTreeCtrl::OnMouseMove(UINT flags, CPoint point) {
    // Off the rows a null result leaves no row hot, because DrawItems compares it with non-null
    // items only.
    m_hHotItem = HitTest(point);
    CTreeCtrl::OnMouseMove(flags, point);
    Redraw();
}

void CZRTreeCtrl::OnLButtonDown(UINT flags, CPoint point) {
    CTreeCtrl::OnLButtonDown(flags, point);
    m_hPressedItem = HitTest(point);
}

void CZRTreeCtrl::OnLButtonUp(UINT flags, CPoint point) {
    CTreeCtrl::OnLButtonUp(flags, point);
    // Pressed item, drag flag and capture are all cleared before OnEndDrag, so an override can no
    // longer read the pressed item there.
    m_hPressedItem = nullptr;
    if (m_bDragging) {
        m_bDragging = false;
        ReleaseCapture();
        OnEndDrag();
    }
}

void CZRTreeCtrl::OnBeginDrag(HTREEITEM item) {
    if (CanDragItem(item)) {
        m_bDragging = true;
        // The capture brings the button release here even when the pointer has left the control;
        // without it the drag could stay on.
        SetCapture();
    }
}
