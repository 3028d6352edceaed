#pragma once
// The skinned dialog base: a background composed from a skin bitmap (corners and tiled
// edges) for the current client size, a window region cut along the skin's colour-key
// corner pixels, a title line with the product logo, a skinned close button, and for modal
// dialogs an automatic cancel after a countdown shown in the bottom-left corner.

#include <string>

#include "framework/window/CHotkeyDialog.h"
#include "libs/uxora/CMultiButtonBitmap.h"
#include "platform/window/GdiObjects.h"

// The close button's click, with the button in wParam and 0 in lParam.
constexpr UINT WM_SKIN_CLOSE_BUTTON = WM_USER + 1001;
// The modal countdown's timer.
constexpr UINT_PTR SKIN_COUNTDOWN_TIMER = 8024;

// The skin set in use; 0 is the black set, the only one.
extern int g_nSkinStyle;

// The dialog's time limits; tests pass shorter ones.
struct tag_SKIN_DIALOG_TIMING {
    UINT countdownTickMs = 1000;
};

class CZRSkinDialog : public CHotkeyDialog {
public:
    // The defaults below; the title from "data\nuvro.ini" [system] system_default_name.
    CZRSkinDialog(UINT templateId, CWnd* parent);
    ~CZRSkinDialog() override;

    // Everything below: UI thread only.

    // Draws "<n>" with the countdown value in the bottom-left corner.
    virtual void DrawCountdown();
    // Rebuilds the background, places the close button at (client width - 44, 2), repaints.
    virtual void LayoutSkin();
    // A click on the close button; base nothing.
    virtual void OnCloseButton();

    // Composes the background for the client size and cuts the window region; without the
    // skin file nothing changes.
    void BuildBackground();

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnDraw(CDC* pDC) override;

    // For tests and for callers that read them.
    const CBitmap& GetBackgroundBitmap() const { return m_bmpBackground; }
    bool IsModalSkin() const { return m_bModal != 0; }

    std::string m_strTitle;  // ANSI, at most 255 bytes
    BYTE m_bShowTitle = 1;
    std::string m_strSkinFile = "skin\\kwo\\black\\msgbox_bk.bmp";
    int m_nTopBand = 31;
    int m_nBottomCorner = 29;
    int m_nTopRightWidth = 50;
    int m_nLeftEdgeWidth = 2;
    int m_nRightEdgeWidth = 2;
    std::string m_strHeaderBitmap;
    int m_nHeaderWidth = 0;
    int m_nHeaderHeight = 0;
    int m_nHeaderTop = 0;
    COLORREF m_clrTitle = 0xFFFFFF;
    COLORREF m_clrBackground = 0xC8C8C8;
    COLORREF m_clrCountdown = 0xFFFFFF;
    int m_nTitleLeft = 4;
    CMultiButtonBitmap m_btnClose;
    int m_nCountdown = 15;
    tag_SKIN_DIALOG_TIMING m_timing;

protected:
    COLORREF FaceColor() const override { return m_clrBackground; }

    BYTE m_bModal = 0;
    CBitmap m_bmpBackground;
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;
    CBrush m_brSkin;
    // The countdown value last drawn, -1 before the first tick.
    int m_nShownCountdown = -1;
};
