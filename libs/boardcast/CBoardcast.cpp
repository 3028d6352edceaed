/*
 * Builds the board's widget tree and connects its two ends: strip buttons act directly on the
 * canvas, and what the canvas reports travels through its sinks and Report to the program's
 * IBoardcastEvent. Attach has to succeed before there is a canvas; until then the picture calls
 * return false and ApplyData does nothing. The board deletes itself in Release, at once or, when a
 * sink call is still on the stack, from the event loop.
 */
#include "libs/boardcast/CBoardcast.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>

#include "libs/boardcast/CBoardCanvas.h"
#include "platform/window/QtConvert.h"

// The index of a colour or width is also the number in its button's object name. The colours carry
// no alpha; SetPen makes them opaque.
const unsigned CBoardcast::kPenColours[4] = {0x000000, 0xE02020, 0x2050E0, 0x20A040};
const int CBoardcast::kPenWidths[3] = {2, 5, 10};

namespace {

QIcon ColourIcon(QRgb colour) {
    QPixmap pm(14, 14);
    pm.fill(QColor::fromRgb(colour));
    return QIcon(pm);
}

// The line has the pen's real width, so 10 fills rows 2 to 12 of the 14, and the pixmap's sides
// cut off its round ends.
QIcon WidthIcon(int width) {
    QPixmap pm(18, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(3, 7, 15, 7);
    return QIcon(pm);
}

// The button is created without a parent; adding it to the layout gives it to the strip's widget,
// which then owns it. It refuses focus so that a click on the strip leaves the keyboard where it
// was.
QToolButton* AddButton(QHBoxLayout* strip, const char* name, const QString& tip) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    strip->addWidget(button);
    return button;
}

// The widget of the board's window: the strip over the canvas.
QWidget* BuildBoardWidget() {
    auto* root = new QWidget;
    root->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* stripWidget = new QWidget;
    stripWidget->setFixedHeight(CBoardcast::kStripHeight);
    auto* strip = new QHBoxLayout(stripWidget);
    strip->setContentsMargins(2, 0, 2, 0);
    strip->setSpacing(1);
    auto* canvas = new CBoardCanvas;
    canvas->setObjectName("board_canvas");
    column->addWidget(stripWidget);
    // The stretch of 1 gives the canvas all the height that the fixed strip leaves.
    column->addWidget(canvas, 1);

    QToolButton* pointer = AddButton(strip, "board_pointer", QStringLiteral("↖"));
    pointer->setText(QStringLiteral("↖"));
    pointer->setCheckable(true);
    pointer->setChecked(true);
    std::vector<QToolButton*> tools{pointer};
    for (int i = 0; i < 4; ++i) {
        const std::string name = "board_pen_" + std::to_string(i);
        QToolButton* pen = AddButton(strip, name.c_str(), QString());
        pen->setIcon(ColourIcon(CBoardcast::kPenColours[i]));
        pen->setCheckable(true);
        tools.push_back(pen);
        // The canvas is the connection's context object, so the connection ends with it and the
        // captured pointer is not used afterwards.
        QObject::connect(pen, &QToolButton::clicked, canvas, [canvas, i] {
            // The current width is passed back in, so colour and width are chosen independently of
            // each other.
            canvas->SetPen(CBoardcast::kPenColours[i], canvas->GetPenWidth());
            canvas->SetTool(CBoardCanvas::kPen);
        });
    }
    QObject::connect(pointer, &QToolButton::clicked, canvas, [canvas] { canvas->SetTool(CBoardCanvas::kPointer); });
    // One of pointer and the four pens is checked at a time.
    for (QToolButton* t : tools) {
        // Clicking a button that is already checked would uncheck it; this handler runs after the
        // toggle and checks it again. setChecked does not emit clicked, so the handlers do not set
        // each other off. Each one holds its own copy of the list.
        QObject::connect(t, &QToolButton::clicked, t, [t, tools] {
            for (QToolButton* other : tools) other->setChecked(other == t);
        });
    }
    strip->addSpacing(6);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "board_width_" + std::to_string(i);
        QToolButton* width = AddButton(strip, name.c_str(), QString());
        width->setIcon(WidthIcon(CBoardcast::kPenWidths[i]));
        // Changes the width only and leaves the tool alone, so with the pointer selected it takes
        // effect once a pen is picked.
        QObject::connect(width, &QToolButton::clicked, canvas,
                         [canvas, i] { canvas->SetPen(canvas->GetPenColour(), CBoardcast::kPenWidths[i]); });
    }
    strip->addSpacing(6);
    QToolButton* clear = AddButton(strip, "board_clear", QStringLiteral("✕"));
    clear->setText(QStringLiteral("✕"));
    QObject::connect(clear, &QToolButton::clicked, canvas, [canvas] { canvas->ClearBoard(); });
    strip->addStretch(1);
    // Matches the first colour and width of the strip; the tool stays the pointer, as the checked
    // button shows.
    canvas->SetPen(CBoardcast::kPenColours[0], CBoardcast::kPenWidths[0]);
    return root;
}

}  // namespace

// ---- the window ------------------------------------------------------------------------

CBoardWnd::CBoardWnd() { m_bSelfPaint = false; }

CBoardWnd::~CBoardWnd() { DestroyWindow(); }

BOOL CBoardWnd::CreateBoard(CWnd* parent) {
    if (GetSafeHwnd() || !parent || !parent->GetSafeHwnd()) return FALSE;
    RECT client;
    parent->GetClientRect(&client);
    // The board covers the parent's client area as it is now. WS_VISIBLE is left out, so it stays
    // hidden until the host shows it.
    return AttachNewWidget(BuildBoardWidget(), parent, 0, WS_CHILD, client);
}

CBoardCanvas* CBoardWnd::GetCanvas() const {
    QWidget* w = GetWidget();
    // Looked up by the name that BuildBoardWidget sets, on every call, so no pointer is kept that
    // could outlive the widget.
    return w ? w->findChild<CBoardCanvas*>("board_canvas") : nullptr;
}

QWidget* CBoardWnd::GetToolButton(const char* name) const {
    QWidget* w = GetWidget();
    return w && name ? w->findChild<QToolButton*>(name) : nullptr;
}

// ---- the board -------------------------------------------------------------------------

CBoardcast::CBoardcast(IBoardcastEvent* sink) : m_pSink(sink) {}

CBoardcast::~CBoardcast() = default;

// A count and not a flag, because calls can nest: a sink handling a press may clear the canvas,
// which reports a block, taking the count to 2 and back to 1. Release defers the deletion while it
// is above 0, so the decrement after the call still has an object to work on.
template <typename Call>
void CBoardcast::Report(Call call) {
    if (!m_pSink) return;
    ++m_nReporting;
    call(m_pSink);
    --m_nReporting;
}

bool CBoardcast::Attach(CWnd* parent) {
    if (m_pWnd || m_bReleased) return false;
    auto wnd = std::make_unique<CBoardWnd>();
    if (!wnd->CreateBoard(parent)) return false;
    // Stored only once the window exists, so a failed Attach leaves the board unattached and can
    // be tried again.
    m_pWnd = std::move(wnd);
    CBoardCanvas::Sinks sinks;
    sinks.data = [this](const std::vector<uint8_t>& block) {
        Report([&](IBoardcastEvent* s) { s->OnLocalData(block.data(), static_cast<int>(block.size())); });
    };
    sinks.press = [this] { Report([](IBoardcastEvent* s) { s->OnLButtonDown(); }); };
    sinks.doubleClick = [this] { Report([](IBoardcastEvent* s) { s->OnLButtonDblClk(); }); };
    m_pWnd->GetCanvas()->SetSinks(std::move(sinks));
    return true;
}

void CBoardcast::Release() {
    if (m_bReleased) return;
    // Set first, so that a second Release while the deletion is pending returns early and does not
    // delete the board twice; Attach refuses from here on as well.
    m_bReleased = true;
    m_pSink = nullptr;
    if (CBoardCanvas* canvas = GetCanvas()) canvas->SetSinks({});
    // Hidden right away, since the window itself may live on until the event loop runs.
    if (m_pWnd) m_pWnd->ShowWindow(SW_HIDE);
    if (m_nReporting == 0) {
        delete this;
        return;
    }
    // Called from inside the sink: the canvas's handler that called it is still running, so
    // the window and the board go once the event loop is back.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { delete this; }, Qt::QueuedConnection);
}

// The board keeps ownership; the pointer is good until the board is deleted.
CWnd* CBoardcast::GetWindow() { return m_pWnd.get(); }

CBoardCanvas* CBoardcast::GetCanvas() const { return m_pWnd ? m_pWnd->GetCanvas() : nullptr; }

bool CBoardcast::LoadPicture(const char* pathAnsi) {
    CBoardCanvas* canvas = GetCanvas();
    return canvas && pathAnsi && canvas->LoadPicture(AnsiToQString(pathAnsi));
}

bool CBoardcast::SavePicture(const char* pathAnsi) {
    CBoardCanvas* canvas = GetCanvas();
    return canvas && pathAnsi && canvas->SavePicture(AnsiToQString(pathAnsi));
}

void CBoardcast::ApplyData(const void* data, int length) {
    CBoardCanvas* canvas = GetCanvas();
    // The sign is checked before the cast, as a negative length would turn into a huge size_t.
    if (!canvas || !data || length <= 0) return;
    canvas->Apply(static_cast<const uint8_t*>(data), static_cast<size_t>(length));
}

// The caller gets a board that it ends through Release and not with delete, as the destructors are
// not public.
bool CreateBoardcast(IBoardcast** board, IBoardcastEvent* sink) {
    if (!board) return false;
    *board = nullptr;
    if (!sink) return false;
    *board = new CBoardcast(sink);
    return true;
}
