#pragma once
// Drawing helpers of the UI library and its memory DC. UI thread only.

#include "platform/window/CDC.h"
#include "platform/window/CWnd.h"

// An off-screen DC over `rect` of `target`: painting goes into a bitmap of the rectangle's
// size (in the target's coordinates), which is copied onto `target` when this is destroyed.
class CMemDC2 : public CDC {
public:
    CMemDC2(CDC* target, const RECT& rect);
    ~CMemDC2() override;

private:
    CDC* m_target;
    RECT m_rect;
    CBitmap m_bitmap;
};

// Copies w x h pixels of `bmp` from (sx, sy) to (x, y).
void DrawBitmapToDC(CDC* dc, const CBitmap* bmp, int x, int y, int w, int h, int sx, int sy);
// Stretches sw x sh pixels of `bmp` from (sx, sy) onto w x h at (x, y); pixels of colour
// `key` are not drawn.
void DrawTransBitmapToDC(CDC* dc, const CBitmap* bmp, int x, int y, int w, int h, int sx,
                         int sy, int sw, int sh, COLORREF key);
// An outline `width` pixels wide inside `rect`.
void DrawRect(CDC* dc, const RECT& rect, COLORREF color, int width);
void DrawLine(CDC* dc, POINT from, POINT to, COLORREF color, int width);
// A filled ellipse inside `rect`; `border` is its outline colour.
void DrawEllipse(CDC* dc, COLORREF fill, COLORREF border, const RECT& rect);

// Makes the window show only what is not the key colour: the window's current rendering is
// scanned and pixels of colour `key` are cut out of its shape; `alpha` (0..255) sets the
// opacity of what remains when a compositor runs (ignored otherwise, and 0 means only the
// cut). Returns the region that was applied (client coordinates).
QRegion ZR_TransparentWindow(CWnd* wnd, COLORREF key, BYTE alpha);
