/*
 * Composes a skinned dialog face into one bitmap, then paints from that bitmap and adds the title,
 * close button and countdown on top. Initialisation and resizing both go through LayoutSkin, which
 * rebuilds the bitmap and window region before placing the button and repainting. The close button
 * is no child window: mouse messages are relayed to it ahead of dispatch, and its click comes back
 * as a message to WindowProc. A modal run also starts a timer whose ticks show the countdown and
 * finally cancel the dialog.
 */
#include "framework/window/CZRSkinDialog.h"

#include <cstdio>

#include "framework/window/core/HotkeyManager.h"
#include "framework/window/core/SkinGeometry.h"
#include "libs/uxora/UxoraDraw.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "platform/CodePage.h"
#include "platform/window/CDC.h"
#include "platform/window/QtConvert.h"

int g_nSkinStyle = 0;

CZRSkinDialog::CZRSkinDialog(UINT templateId, CWnd* parent) : CHotkeyDialog(templateId, parent) {
    char title[256] = {};
    ReadIniString2("system", "system_default_name", AnsiLiteral("XELT视频会议"), title,
                   sizeof(title), "data\\nuvro.ini");
    m_strTitle = title;
    m_btnClose.SetButtonBitmapFile1("skin\\kwo\\black\\close_title1.bmp");
    m_btnClose.SetButtonBitmapFile2("skin\\kwo\\black\\close_title2.bmp");
    m_btnClose.SetButtonBitmapFile3("skin\\kwo\\black\\close_title3.bmp");
    m_btnClose.SetButtonBitmapFile4("skin\\kwo\\black\\close_title1.bmp");
    m_btnClose.SetTransColor(SKIN_KEY_COLOR);
    m_btnClose.SetNotifyID(WM_SKIN_CLOSE_BUTTON);
}

CZRSkinDialog::~CZRSkinDialog() = default;

INT_PTR CZRSkinDialog::DoModal() {
    // Must be set before the base call, because OnInitDialog runs inside it and reads the flag to
    // decide whether to start the countdown timer.
    m_bModal = 1;
    return CHotkeyDialog::DoModal();
}

BOOL CZRSkinDialog::OnInitDialog() {
    CHotkeyDialog::OnInitDialog();
    // The button posts its clicks to its parent's handle, which exists only now.
    m_btnClose.SetButtonParent(this);
    m_bmpBackground.DeleteObject();
    m_brSkin.DeleteObject();
    BuildBackground();
    // The brush is created after the first build and also marks the skin as ready: OnSize does no
    // layout while it is null.
    m_brSkin.CreateSolidBrush(m_clrBackground);
    LayoutSkin();
    if (m_bModal != 0) {
        SetTimer(SKIN_COUNTDOWN_TIMER, m_timing.countdownTickMs);
    }
    return TRUE;
}

void CZRSkinDialog::BuildBackground() {
    CBitmap skin;
    // Loading comes before any change, so a missing skin file leaves the previous bitmap, region
    // and stored size in place.
    if (!skin.LoadFromAsset(m_strSkinFile.c_str())) {
        return;
    }
    RECT rc;
    GetClientRect(&rc);
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (W <= 0 || H <= 0) {
        return;
    }
    m_nClientWidth = W;
    m_nClientHeight = H;
    m_bmpBackground.DeleteObject();
    m_bmpBackground.CreateBitmap(W, H, m_clrBackground);

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&m_bmpBackground);
    tag_SKIN_METRICS m;
    m.topBand = m_nTopBand;
    m.bottomCorner = m_nBottomCorner;
    m.topRightWidth = m_nTopRightWidth;
    m.leftEdgeWidth = m_nLeftEdgeWidth;
    m.rightEdgeWidth = m_nRightEdgeWidth;
    for (const tag_SKIN_BLIT& b : SkinComposePlan(W, H, skin.Width(), skin.Height(), m)) {
        DrawBitmapToDC(&dc, &skin, b.dstX, b.dstY, b.width, b.height, b.srcX, b.srcY);
    }
    if (!m_strHeaderBitmap.empty()) {
        CBitmap header;
        if (header.LoadFromAsset(m_strHeaderBitmap.c_str())) {
            // Centred across the client width: with W = 400 and a header width of 100 it starts at
            // x = 150.
            DrawBitmapToDC(&dc, &header, (W - m_nHeaderWidth) / 2, m_nHeaderTop, m_nHeaderWidth,
                           m_nHeaderHeight, 0, 0);
        }
    }
    CBitmap logo;
    if (logo.LoadFromAsset("skin\\logo.bmp") && logo.Height() > 0) {
        int w = SkinLogoWidth(logo.Width(), logo.Height());
        // The whole logo is scaled to a height of 26, with white as the transparent colour.
        DrawTransBitmapToDC(&dc, &logo, 5, 4, w, 26, 0, 0, logo.Width(), logo.Height(), 0xFFFFFF);
        m_nTitleLeft = SkinTitleLeft(logo.Width(), logo.Height());
    }
    dc.DeleteDC();

    // The region: the client rectangle without the key pixels of the corner squares.
    const QImage& img = m_bmpBackground.GetImage();
    // Pixels are read from the finished bitmap, so this has to follow all the drawing above. They
    // are converted because QRgb and COLORREF order red and blue differently.
    std::vector<POINT> holes = SkinRegionHoles(W, H, [&img](int x, int y) {
        return QRgbToColorRef(img.pixel(x, y));
    });
    CRgn rgn;
    rgn.m_region = QRegion(0, 0, W, H);
    for (const POINT& p : holes) {
        *rgn.m_region -= QRegion(p.x, p.y, 1, 1);
    }
    SetWindowRgn(&rgn, TRUE);
}

void CZRSkinDialog::LayoutSkin() {
    BuildBackground();
    RECT rc;
    GetClientRect(&rc);
    // Measured from the right edge, so it is redone at each layout: a client width of 400 puts the
    // button at x = 356.
    m_btnClose.SetButtonDrawPoint(POINT{rc.right - 44, 2});
    Redraw();
}

void CZRSkinDialog::OnCloseButton() {}

void CZRSkinDialog::OnDraw(CDC* pDC) {
    RECT rc;
    GetClientRect(&rc);
    if (!m_bmpBackground.IsNull()) {
        DrawBitmapToDC(pDC, &m_bmpBackground, 0, 0, m_bmpBackground.Width(),
                       m_bmpBackground.Height(), 0, 0);
    }
    // This flag governs the close button as well as the title; PreTranslateMessage tests it too,
    // so a hidden button gets no mouse input.
    if (m_bShowTitle != 0) {
        if (!m_strTitle.empty()) {
            CFont font;
            font.CreatePointFont(120, AnsiLiteral("宋体"));
            CFont* old = pDC->SelectObject(&font);
            CHotkeyManager* manager = Manager();
            // The title turns red while this dialog is the hotkey manager's current window.
            bool current = manager != nullptr && manager->GetCurrentWindow() == this;
            pDC->SetTextColor(current ? RGB(255, 0, 0) : m_clrTitle);
            pDC->SetBkMode(TRANSPARENT);
            RECT title{m_nTitleLeft, 0, rc.right - 6, m_nTopBand};
            pDC->DrawText(m_strTitle.c_str(), &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            // The local font must leave the DC before it is destroyed at the end of this block.
            pDC->SelectObject(old);
        }
        m_btnClose.Draw(pDC);
    }
    if (m_nShownCountdown >= 0) {
        char text[16];
        snprintf(text, sizeof(text), "<%d>", m_nShownCountdown);
        CSize size = pDC->GetTextExtent(text);
        int y = rc.bottom - size.cy - 6;
        if (!m_bmpBackground.IsNull()) {
            // Source and destination offsets are equal, so the patch lines up with the skin around
            // it.
            DrawBitmapToDC(pDC, &m_bmpBackground, 6, y, size.cx * 2, size.cy, 6, y);
        }
        pDC->SetTextColor(m_clrCountdown);
        pDC->SetBkMode(TRANSPARENT);
        pDC->TextOut(6, y, text);
    }
    // The keyboard walk's focus frame, over the skin.
    CHotkeyDialog::OnDraw(pDC);
}

void CZRSkinDialog::DrawCountdown() {
    // Painting uses this copy, so a change to m_nCountdown shows only at the next call.
    m_nShownCountdown = m_nCountdown;
    Redraw();
}

void CZRSkinDialog::OnTimer(UINT_PTR id) {
    if (id != SKIN_COUNTDOWN_TIMER) {
        CHotkeyDialog::OnTimer(id);
        return;
    }
    // Drawn before the tick is evaluated, so the value shown is the one the tick starts from: 15
    // on the first tick by default.
    DrawCountdown();
    tag_SKIN_COUNTDOWN_TICK tick = SkinCountdownTick(m_nCountdown);
    if (tick.cancel) {
        KillTimer(SKIN_COUNTDOWN_TIMER);
        // Calls the base directly, so a derived class's OnCancel override does not run on a
        // timeout.
        CHotkeyDialog::OnCancel();
    }
}

void CZRSkinDialog::OnSize(UINT type, int cx, int cy) {
    CHotkeyDialog::OnSize(type, cx, cy);
    if (!m_brSkin.IsNull()) {
        LayoutSkin();
    }
}

void CZRSkinDialog::OnOK() { CHotkeyDialog::OnOK(); }

void CZRSkinDialog::OnCancel() { CHotkeyDialog::OnCancel(); }

BOOL CZRSkinDialog::DestroyWindow() {
    // The timer belongs to the window, so it is stopped while the handle still exists. Deleting
    // the brush below also stops OnSize from laying out again during teardown.
    KillTimer(SKIN_COUNTDOWN_TIMER);
    m_bmpBackground.DeleteObject();
    m_brSkin.DeleteObject();
    return CHotkeyDialog::DestroyWindow();
}

BOOL CZRSkinDialog::PreTranslateMessage(MSG* pMsg) {
    // Only messages for the dialog's own handle are relayed, since a child's mouse coordinates are
    // relative to that child. Relaying does not consume the message; the base still sees it.
    if (pMsg->hwnd == GetSafeHwnd() && m_bShowTitle != 0) {
        switch (pMsg->message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSELEAVE:
            m_btnClose.RelayEvent(pMsg->message, pMsg->wParam, pMsg->lParam);
            break;
        default:
            break;
        }
    }
    return CHotkeyDialog::PreTranslateMessage(pMsg);
}

LRESULT CZRSkinDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SKIN_CLOSE_BUTTON) {
        // The sender is checked by address, so another button using the same message does not
        // trigger the close handler; its message still ends here with 0.
        if (wParam == reinterpret_cast<WPARAM>(&m_btnClose) && lParam == 0) {
            OnCloseButton();
        }
        return 0;
    }
    return CHotkeyDialog::WindowProc(msg, wParam, lParam);
}
