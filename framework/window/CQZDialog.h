#pragma once
// The skinned dialog with dialog-drawn tabs or buttons (clickable rectangles); a press
// anywhere else on the face moves the window, as a caption would.

#include "framework/window/CZRSkinDialog.h"

class CQZDialog : public CZRSkinDialog {
public:
    CQZDialog(UINT templateId, CWnd* parent);

    // Everything below: UI thread only.

    // Drawn after the skin; base nothing.
    virtual void DrawContent(CDC* pDC);
    // A tab was pressed and released (wherever the button went up); base nothing.
    virtual void OnTabClick(int index);
    // The first tab rectangle holding the point, or -1.
    virtual int TabFromPoint(int x, int y);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL DestroyWindow() override;
    void OnDraw(CDC* pDC) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    int GetPressedTab() const { return m_nPressedTab; }

    // Borrowed; null unless the deriving dialog sets it.
    CWnd* m_pMainWnd = nullptr;
    static constexpr int kMaxTabs = 10;
    RECT m_rcTabs[kMaxTabs] = {};
    int m_nTabCount = 0;

protected:
    int m_nPressedTab = -1;

private:
    // Moving the window with the mouse where the window system cannot move it: the press
    // point and the window's place in screen coordinates.
    bool m_bFaceDrag = false;
    POINT m_ptDragStart{0, 0};
    RECT m_rcDragStart{0, 0, 0, 0};
};
