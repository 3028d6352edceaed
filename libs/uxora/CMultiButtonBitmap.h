#pragma once
// Skinned bitmap buttons drawn by their parent window.
//
// CMultiButtonBitmap is a row of one or more buttons cut from four state bitmaps (normal,
// hover, pressed, disabled); every state bitmap holds all buttons side by side, each as
// wide as its entry in the width list (one button spans the whole bitmap by default). It
// is not a window: the parent places it (SetButtonDrawPoint), paints it (Draw with the
// parent's DC) and feeds it its mouse messages (RelayEvent). A click (press and release
// over the same button) posts the notify message to the parent with this object in wParam
// and the button index in lParam.
//
// CZRButtonBitmap7 is one icon button over two background bitmaps (normal / hover and
// pressed), filled with a background colour first; a click posts the notify message with
// this object in wParam and 1 in lParam.
//
// Bitmap names are the program's relative names ("skin\kwo\black\close_title1.bmp"),
// resolved through the path resolver; a name that does not load leaves that state empty
// (nothing is drawn for it). UI thread only.

#include <vector>

#include "platform/window/CWnd.h"

class CMultiButtonBitmap {
public:
    CMultiButtonBitmap();
    virtual ~CMultiButtonBitmap();

    BOOL SetButtonBitmapFile1(const char* name);  // normal
    BOOL SetButtonBitmapFile2(const char* name);  // mouse over
    BOOL SetButtonBitmapFile3(const char* name);  // pressed
    BOOL SetButtonBitmapFile4(const char* name);  // disabled
    void SetTransColor(COLORREF key) { m_transColor = key; }
    void SetButtonParent(CWnd* parent);
    void SetNotifyID(UINT msg) { m_nNotifyId = msg; }
    void SetButtonDrawPoint(POINT p);
    // Button count and widths in pixels (the sum is the row's width).
    void SetButtonCount(int count);
    void SetButtonWidth(int index, int width);
    void SetButtonWidths(const int* widths, int count);
    int GetButtonCount() const { return static_cast<int>(m_widths.size()); }
    void EnableButton(int index, BOOL enable);

    // The whole row in the parent's client coordinates.
    RECT GetRect() const;
    RECT GetButtonRect(int index) const;
    // The button under a parent-client point, or -1.
    int PtInRect(POINT p) const;
    // Parent's WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSELEAVE (lParam: point).
    // TRUE when the message concerned a button (the parent may then skip its own handling).
    BOOL RelayEvent(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void Draw(CDC* pDC);

    int GetHoverIndex() const { return m_nHover; }
    int GetPressedIndex() const { return m_nPressed; }

protected:
    int ButtonLeft(int index) const;
    int RowHeight() const;
    void InvalidateParent();
    BOOL LoadState(int state, const char* name);

    CBitmap m_states[4];
    COLORREF m_transColor = SKIN_COLOR_KEY;
    HWND m_hParent = 0;
    UINT m_nNotifyId = 0;
    POINT m_drawPoint{0, 0};
    std::vector<int> m_widths;
    std::vector<bool> m_disabled;
    int m_nHover = -1;
    int m_nPressed = -1;
};

class CZRButtonBitmap7 {
public:
    CZRButtonBitmap7();
    virtual ~CZRButtonBitmap7();

    BOOL SetButtonBitmapFile(const char* name);   // the icon
    BOOL SetBackBitmapFile1(const char* name);    // background, normal
    BOOL SetBackBitmapFile2(const char* name);    // background, hover and pressed
    void SetTransColor(COLORREF key) { m_transColor = key; }
    // Fill under the backgrounds.
    void SetColor(COLORREF c) { m_color = c; }
    void SetButtonParent(CWnd* parent);
    void SetNotifyID(UINT msg) { m_nNotifyId = msg; }
    void SetButtonDrawPoint(POINT p);
    RECT GetRect() const;
    // 0 when the point is on the button, else -1.
    int PtInRect(POINT p) const;
    BOOL RelayEvent(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void Draw(CDC* pDC);
    bool IsHover() const { return m_bHover; }
    bool IsPressed() const { return m_bPressed; }

protected:
    SIZE ButtonSize() const;
    void InvalidateParent();

    CBitmap m_icon;
    CBitmap m_back1;
    CBitmap m_back2;
    COLORREF m_transColor = SKIN_COLOR_KEY;
    COLORREF m_color = 0x383838;
    HWND m_hParent = 0;
    UINT m_nNotifyId = 0;
    POINT m_drawPoint{0, 0};
    bool m_bHover = false;
    bool m_bPressed = false;
};
