#pragma once
// The UI library's own controls: CXPButton (a flat rounded push button painted by us),
// CLabel (a static text with its own colours and font) and CMacSliderCtrl (a volume slider
// that also shows a level meter behind its groove). UI thread only.

#include <string>

#include "platform/window/Controls.h"
#include "platform/window/ListControls.h"

class CXPButton : public CButton {
public:
    // Owner-drawn also when it takes over a template button (SubclassDlgItem).
    CXPButton() { m_bOwnerDraw = true; }
    // Creates an owner-drawn push button (BS_OWNERDRAW is added).
    BOOL Create(const char* textAnsi, DWORD style, const RECT& rect, CWnd* parent,
                UINT id) override;
    void DrawItem(DRAWITEMSTRUCT* dis) override;
    void SetFaceColor(COLORREF c) { m_face = c; Invalidate(); }

private:
    COLORREF m_face = RGB(236, 236, 236);
};

class CLabel : public CStatic {
public:
    CLabel& SetText(const char* textAnsi);
    CLabel& SetTextColor(COLORREF c);
    CLabel& SetBkColor(COLORREF c);
    CLabel& SetFontBold(BOOL bold);
    // Points.
    CLabel& SetFontSize(int points);
    CLabel& SetFontName(const char* faceAnsi);
    COLORREF GetTextColor() const { return m_text; }

private:
    void ApplyFont();
    static int PointsToPixelsLabel(int points) { return (points * 96 + 36) / 72; }
    COLORREF m_text = 0;
    bool m_bBold = false;
    int m_nPoints = 9;
    std::string m_face = "宋体";  // UTF-8
    CFont m_font;
};

// Range 1..100 by default, position 50. The parent receives WM_HSCROLL as for CSliderCtrl,
// with the slider id set by SetSliderID as the control id.
class CMacSliderCtrl : public CSliderCtrl {
public:
    CMacSliderCtrl();
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    void SetSliderID(UINT id);
    // Meter level from a 0..32768 audio meter (values outside are clamped), shown as 0..100.
    void SetVolumn(int level);
    int GetVolumn() const { return m_nVolume; }
    void SetColor(COLORREF c);
    void DrawItem(DRAWITEMSTRUCT* dis) override;

private:
    int m_nVolume = 0;
    COLORREF m_color = RGB(52, 52, 52);
};
