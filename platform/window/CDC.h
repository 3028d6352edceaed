#pragma once
// A device context on QPainter. A CDC either borrows a painter (CPaintDC inside a paint
// handler, a Qt paint event of a control) or paints into a bitmap of its own (memory DC,
// CreateCompatibleDC + SelectObject(CBitmap*)). Coordinates are device pixels with the
// origin at the top-left; COLORREF is 0x00BBGGRR. UI thread only.

#include <QPainter>
#include <memory>
#include <string>

#include "platform/window/GdiObjects.h"

class CWnd;

constexpr DWORD SRCCOPY = 0x00CC0020;

// GradientFill records.
typedef uint16_t COLOR16;
struct TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};
struct GRADIENT_RECT {
    DWORD UpperLeft;
    DWORD LowerRight;
};
constexpr DWORD GRADIENT_FILL_RECT_H = 0;
constexpr DWORD GRADIENT_FILL_RECT_V = 1;

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Borrows a painter that stays active while this CDC is used.
    void AttachPainter(QPainter* painter);
    // A memory DC: paints into the bitmap selected with SelectObject(CBitmap*). `like` may
    // be null.
    BOOL CreateCompatibleDC(CDC* like);
    void DeleteDC();
    bool IsValid() const { return m_painter != nullptr; }
    QPainter* GetPainter() const { return m_painter; }

    // Selection returns what was selected before (null for the stock object); the object
    // must outlive its selection.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    // Memory DC only: further painting goes into `bitmap`.
    CBitmap* SelectObject(CBitmap* bitmap);
    CBitmap* GetSelectedBitmap() const { return m_pBitmap; }

    COLORREF SetTextColor(COLORREF c);
    COLORREF SetBkColor(COLORREF c);
    int SetBkMode(int mode);
    COLORREF GetTextColor() const { return m_textColor; }

    void FillSolidRect(const RECT& r, COLORREF c);
    void FillSolidRect(int x, int y, int w, int h, COLORREF c);
    void FillRect(const RECT& r, const CBrush* brush);
    // One-pixel outline in the brush colour.
    void FrameRect(const RECT& r, const CBrush* brush);
    // Outline with the selected pen, filled with the selected brush (if any).
    void Rectangle(int l, int t, int r, int b);
    void Ellipse(int l, int t, int r, int b);
    void RoundRect(int l, int t, int r, int b, int w, int h);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void SetPixel(int x, int y, COLORREF c);
    COLORREF GetPixel(int x, int y) const;

    // Texts are ANSI. DrawText returns the height of the text; with DT_CALCRECT it only
    // measures and widens/heightens `r`.
    int DrawText(const char* text, RECT* r, UINT flags);
    int DrawText(const std::string& text, RECT* r, UINT flags) {
        return DrawText(text.c_str(), r, flags);
    }
    BOOL TextOut(int x, int y, const char* text);
    CSize GetTextExtent(const char* text) const;

    // Copies from another DC's selected bitmap (a memory DC) or, for a painter-backed DC,
    // from the device it paints. Only SRCCOPY is supported.
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop = SRCCOPY);
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                    DWORD rop = SRCCOPY);
    // Like StretchBlt, but source pixels of colour `key` leave the destination untouched.
    BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                        COLORREF key);
    // Bitmap forms used by the drawing helpers.
    void DrawBitmap(int x, int y, int w, int h, const CBitmap& bmp, int sx, int sy, int sw,
                    int sh);
    void DrawTransBitmap(int x, int y, int w, int h, const CBitmap& bmp, int sx, int sy,
                         int sw, int sh, COLORREF key);
    // Rectangle gradients between pairs of vertices, as the Win32 call takes them.
    BOOL GradientFill(const TRIVERTEX* vertices, UINT nVertices, const GRADIENT_RECT* rects,
                      UINT nRects, DWORD mode);

    // Clip to a region in device coordinates (null: no clip).
    void SelectClipRgn(const CRgn* rgn);

protected:
    void ApplyPen();
    void ApplyBrush();
    QImage SourceImage(CDC* src, int sx, int sy, int sw, int sh) const;

    QPainter* m_painter = nullptr;
    std::unique_ptr<QPainter> m_ownPainter;
    CBitmap* m_pBitmap = nullptr;
    CPen* m_pPen = nullptr;
    CBrush* m_pBrush = nullptr;
    CFont* m_pFont = nullptr;
    COLORREF m_textColor = 0;
    COLORREF m_bkColor = 0xFFFFFF;
    int m_bkMode = OPAQUE;
    QPoint m_pos;
};

// The DC of a window's paint handler: valid only inside CWnd::OnPaint (and OnEraseBkgnd),
// where the window layer has a painter open on the widget.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
};

// A DC for painting a window outside its paint handler. Qt paints only inside paint
// events, so it paints into an off-screen image of the client size that is shown at the
// next repaint, which it schedules when destroyed.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

private:
    HWND m_hWnd = 0;
    CBitmap m_surface;
};
