#pragma once
// The scrolling banner of a broadcast text message: a top-most strip, 80 px high, across the
// top of display 0 (display 1 when there are two or four), whose background is the colour
// key 0xFF00FF, so only the red text shows; the text runs right to left by 1 px per tick of
// timer 1 (every 10 ms) and starts again at the right edge once it has left the window.
// The main window frame creates it for the message that is due and destroys it when the
// message expires; it never closes by itself.
//
// UI thread only.

#include <QImage>
#include <QRegion>
#include <string>

#include "platform/window/CDialog.h"
#include "platform/window/GdiObjects.h"

constexpr UINT IDD_BROADCAST_MESSAGE = 17121;
// The scroll timer.
constexpr UINT_PTR BROADCAST_MESSAGE_TIMER = 1;
constexpr UINT BROADCAST_MESSAGE_TICK_MS = 10;
constexpr int BROADCAST_MESSAGE_HEIGHT = 80;
constexpr COLORREF BROADCAST_MESSAGE_KEY = 0xFF00FF;

class CDialogBroadcastMessage : public CDialog {
public:
    CDialogBroadcastMessage();

    // Creates the window with `parent`, places and shows it, takes the text (ANSI, at most
    // 511 bytes), paints once and starts the timer. False when the window cannot be made.
    bool ShowMessage(const char* text, CWnd* parent);

    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

    // One step of the scroll: wrap at the left, take the drawing position, move 1 px left,
    // repaint. The timer runs it; tests call it as an injected tick.
    void Step();
    // Where the text is drawn now (left edge, client coordinates).
    int GetDrawX() const { return m_nDrawX; }
    const char* GetText() const { return m_szText; }
    int GetTextWidth() const { return m_nTextWidth; }

private:
    void Paint(CDC* pDC);
    // Shows only the text's glyphs where no compositor honours the key colour.
    void ApplyTextMask();

    char m_szText[512] = {};
    // The position of the next drawing; -9999 before the first.
    int m_nX = -9999;
    int m_nDrawX = 0;
    int m_nTextWidth = 0;
    int m_nTextHeight = 0;
    CFont m_font;
    // The text rendered once at x 0 (red on transparent, vertically centred in 80 px), and
    // its glyphs as the window's shape.
    QImage m_textImage;
    QRegion m_textShape;
};
