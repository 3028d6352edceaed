/*
 * Shows one line of text as a scrolling banner. ShowMessage creates the window, sizes it, renders
 * the text once into an image and derives a window mask from its pixels; after that each timer
 * tick runs Step, which only moves that image and mask. Painting comes in through OnEraseBkgnd and
 * draws from m_nDrawX, so Step must set the position before it repaints.
 */
#include "ui/dialogs/CDialogBroadcastMessage.h"

#include <QBitmap>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <cstring>

#include "libs/mevik/render/MevikDisplay.h"
#include "libs/uxora/UxoraDraw.h"
#include "platform/CodePage.h"
#include "platform/window/CDC.h"
#include "platform/window/DialogTemplate.h"

namespace {

// A frameless top-level window; ShowMessage sizes it to its display.
void BroadcastMessageTemplate(DialogTemplate& t) {
    t.width = 400;
    t.height = BROADCAST_MESSAGE_HEIGHT;
    t.style = WS_POPUP;
}
const DialogTemplateRegistrar kBroadcastMessageTemplate(IDD_BROADCAST_MESSAGE, BroadcastMessageTemplate);

constexpr COLORREF kTextColour = 255;  // red

}  // namespace

CDialogBroadcastMessage::CDialogBroadcastMessage() : CDialog(IDD_BROADCAST_MESSAGE, nullptr) {
    // The size is in tenths of a point, so 300 is 30 pt.
    m_font.CreatePointFont(300, AnsiLiteral("宋体"));
}

BOOL CDialogBroadcastMessage::OnInitDialog() {
    CDialog::OnInitDialog();
    ZR_TransparentWindow(this, BROADCAST_MESSAGE_KEY, 70);
    return TRUE;
}

bool CDialogBroadcastMessage::ShowMessage(const char* text, CWnd* parent) {
    if (!Create(IDD_BROADCAST_MESSAGE, parent)) {
        return false;
    }
    if (GetDDrawCount() == 0) {
        InitMyDDraw();
    }
    RECT display{0, 0, 0, 0};
    const int displays = GetDDrawCount();
    // With two or four displays the second is tried first; if it has no rectangle, the first one
    // is used.
    if (!GetDDrawRect((displays == 2 || displays == 4) ? 1 : 0, &display)) {
        GetDDrawRect(0, &display);
    }
    // Stays at least 1 when no display rectangle was found and right is still 0.
    const int width = display.right > 0 ? display.right : 1;
    SetWindowPos(HWND_TOPMOST, 0, 0, width, BROADCAST_MESSAGE_HEIGHT, SWP_SHOWWINDOW);

    snprintf(m_szText, sizeof(m_szText), "%s", text != nullptr ? text : "");
    CSize size;
    {
        // A memory DC is enough for measuring, with the same font the rendering below uses, so the
        // image is exactly as wide as the text.
        CDC measure;
        measure.CreateCompatibleDC(nullptr);
        measure.SelectObject(&m_font);
        size = measure.GetTextExtent(m_szText);
    }
    m_nTextWidth = m_szText[0] != 0 ? size.cx : 0;
    m_nTextHeight = size.cy;
    if (m_szText[0] != 0 && m_nTextWidth > 0) {
        // The glyphs, drawn once in the key's absence: what stays of the window's shape.
        QImage glyphs(m_nTextWidth, BROADCAST_MESSAGE_HEIGHT, QImage::Format_ARGB32_Premultiplied);
        glyphs.fill(Qt::transparent);
        {
            QPainter p(&glyphs);
            CDC dc;
            dc.AttachPainter(&p);
            dc.SelectObject(&m_font);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(kTextColour);
            dc.TextOut(0, (BROADCAST_MESSAGE_HEIGHT - m_nTextHeight) / 2, m_szText);
        }
        m_textShape = QRegion(QBitmap::fromImage(glyphs.createAlphaMask()));
        m_textImage = glyphs;
    }
    // The first step places the text and its mask at once instead of waiting for the first tick.
    Step();
    SetTimer(BROADCAST_MESSAGE_TIMER, BROADCAST_MESSAGE_TICK_MS);
    return true;
}

void CDialogBroadcastMessage::OnTimer(UINT_PTR id) {
    CDialog::OnTimer(id);
    Step();
}

void CDialogBroadcastMessage::Step() {
    if (GetSafeHwnd() == 0 || m_szText[0] == 0) {
        return;
    }
    RECT rc;
    GetClientRect(&rc);
    // Wraps once the text is wholly outside. With a 300 px text in a 1920 px window it is drawn
    // from 1920 down to -300; the next value, -301, starts again at 1920. The initial -9999 takes
    // the same branch, so the first drawing is at the right edge.
    if (m_nX < -m_nTextWidth) {
        m_nX = rc.right - rc.left;
    }
    const int oldX = m_nDrawX;
    m_nDrawX = m_nX;
    m_nX -= 1;
    ApplyTextMask();
    // Only where the text was and is now changes.
    if (QWidget* w = GetWidget()) {
        const int h = rc.bottom - rc.top;
        // Both the old and the new place are repainted, otherwise the column the text has just
        // left would keep its pixels.
        w->repaint(QRegion(oldX, 0, m_nTextWidth + 1, h) | QRegion(m_nDrawX, 0, m_nTextWidth + 1, h));
    }
}

void CDialogBroadcastMessage::ApplyTextMask() {
    QWidget* w = GetWidget();
    if (w == nullptr || m_textShape.isEmpty()) {
        return;
    }
    // The text's own pixels (the server clips what lies outside the window).
    w->setMask(m_textShape.translated(m_nDrawX, 0));
}

BOOL CDialogBroadcastMessage::OnEraseBkgnd(CDC* pDC) {
    Paint(pDC);
    // FALSE although the background has been drawn: Paint has already filled the area and placed
    // the text.
    return FALSE;
}

void CDialogBroadcastMessage::Paint(CDC* pDC) {
    RECT rc;
    GetClientRect(&rc);
    // The memory DC covers what this paint updates (the whole window when that is unknown).
    RECT area = rc;
    QPainter* painter = pDC != nullptr ? pDC->GetPainter() : nullptr;
    if (painter != nullptr && painter->paintEngine() != nullptr) {
        const QRect clip = painter->paintEngine()->systemClip().boundingRect();
        if (!clip.isEmpty()) {
            // QRect's right and bottom are inclusive while a RECT's are not, hence the + 1: x 10
            // with width 5 has right() 14 and needs 15.
            area = RECT{clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1};
        }
    }
    CMemDC2 mem(pDC, area);
    mem.FillSolidRect(rc, BROADCAST_MESSAGE_KEY);
    if (m_szText[0] == 0) {
        return;
    }
    // The text as rendered once in ShowMessage, placed at its drawing position.
    const int top = (rc.bottom - rc.top - BROADCAST_MESSAGE_HEIGHT) / 2;
    if (QPainter* p = mem.GetPainter(); p != nullptr && !m_textImage.isNull()) {
        p->drawImage(m_nDrawX, top, m_textImage);
    }
}
