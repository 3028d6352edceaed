/*
 * Wraps Qt widgets as static, button, edit and progress controls. Each Create configures a
 * parentless widget, clears m_bSelfPaint because the widget paints itself, and hands it to
 * AttachNewWidget, which takes ownership and gives it a handle. Clicks and text changes travel
 * back as a synchronous WM_COMMAND to the parent, so its handler runs before the Qt signal or
 * event call returns. The other methods fetch the widget again through GetWidget and cast it, so
 * on a control without a window they show nothing and getters return a fallback.
 */
#include "platform/window/Controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTextCursor>

#include "platform/window/ControlNotify.h"
#include "platform/window/QtConvert.h"

// ---- CStatic ---------------------------------------------------------------------------

namespace {

// A static that reports clicks when it has SS_NOTIFY.
class StaticLabel : public QLabel {
public:
    using QLabel::QLabel;
    HWND owner = 0;
    bool notify = false;

protected:
    // QLabel handles the release first; the control is then looked up by handle, so a window that
    // is already gone sends nothing.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        if (notify) {
            if (CWnd* c = CWnd::FromHandle(owner)) {
                NotifyParentCommand(c, BN_CLICKED);
            }
        }
    }
};

}  // namespace

BOOL CStatic::Create(const char* textAnsi, DWORD style, const RECT& rect, CWnd* parent,
                     UINT id) {
    auto* label = new StaticLabel(AnsiToQString(textAnsi));
    // The low two bits choose the horizontal alignment: SS_CENTER centres, SS_RIGHT aligns right,
    // and the remaining values fall to the left.
    DWORD align = style & 0x3;
    label->setAlignment((align == SS_CENTER  ? Qt::AlignHCenter
                         : align == SS_RIGHT ? Qt::AlignRight
                                             : Qt::AlignLeft) |
                        Qt::AlignVCenter);
    label->setWordWrap(true);
    label->notify = (style & SS_NOTIFY) != 0;
    m_bSelfPaint = false;
    if (!AttachNewWidget(label, parent, id, style | WS_CHILD, rect)) {
        return FALSE;
    }
    // The handle exists only once the attach has succeeded, so the label cannot be told its owner
    // any earlier.
    label->owner = m_hWnd;
    return TRUE;
}

void CStatic::SetTextColor(COLORREF c) {
    if (QWidget* w = GetWidget()) {
        // Works on a copy of the palette, so the other colour roles keep their values.
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, ColorRefToQColor(c));
        w->setPalette(p);
    }
}

// The text goes to the base as well as to the label, as GetTextImpl falls back on the base when
// there is no label.
void CStatic::SetTextImpl(const QString& text) {
    if (auto* l = qobject_cast<QLabel*>(GetWidget())) {
        l->setText(text);
    }
    CWnd::SetTextImpl(text);
}

QString CStatic::GetTextImpl() const {
    auto* l = qobject_cast<QLabel*>(GetWidget());
    return l ? l->text() : CWnd::GetTextImpl();
}

// ---- CButton ---------------------------------------------------------------------------

BOOL CButton::Create(const char* textAnsi, DWORD style, const RECT& rect, CWnd* parent,
                     UINT id) {
    QString text = AnsiToQString(textAnsi);
    DWORD type = style & BS_TYPEMASK;
    // w is the widget to attach; b is set only for real buttons. A group box is no
    // QAbstractButton, so it leaves b null and gets no click connection.
    QWidget* w = nullptr;
    QAbstractButton* b = nullptr;
    m_bSelfPaint = false;
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        if (style & BS_PUSHLIKE) {
            auto* pb = new QPushButton(text);
            pb->setCheckable(true);
            pb->setAutoDefault(false);
            b = pb;
        } else {
            b = new QCheckBox(text);
        }
        break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: b = new QRadioButton(text); break;
    case BS_GROUPBOX: w = new QGroupBox(text); break;
    default: {
        auto* pb = new QPushButton(text);
        pb->setDefault(type == BS_DEFPUSHBUTTON);
        // Inside a QDialog, Qt would otherwise let a focused button take over the Enter key from
        // the default one.
        pb->setAutoDefault(false);
        b = pb;
        // A flag that was already set before Create survives, whatever the style says.
        m_bOwnerDraw = m_bOwnerDraw || type == BS_OWNERDRAW;
        break;
    }
    }
    if (b) {
        w = b;
        // A plain check box or radio button only reports; its owner sets the state.
        if (type == BS_CHECKBOX || type == BS_RADIOBUTTON) {
            // Qt unchecks sibling radio buttons of the same parent by default; the automatic type
            // keeps that, this one must not.
            b->setAutoExclusive(false);
        }
    }
    if (!AttachNewWidget(w, parent, id, style | WS_CHILD, rect)) {
        return FALSE;
    }
    if (b) {
        // The lambda keeps the handle, not this: TakeOverWindow can move the widget and its handle
        // to another object, and the lookup then finds that one. Qt emits clicked after a
        // checkable button has changed state, so the parent's handler reads the new GetCheck.
        // SetCheck does not emit it and so sends no BN_CLICKED.
        HWND h = m_hWnd;
        QObject::connect(b, &QAbstractButton::clicked, b, [h]() {
            if (CWnd* c = CWnd::FromHandle(h)) {
                NotifyParentCommand(c, BN_CLICKED);
            }
        });
    }
    return TRUE;
}

// Every state but BST_CHECKED clears the mark; buttons that are not checkable ignore the call.
void CButton::SetCheck(int state) {
    if (auto* b = qobject_cast<QAbstractButton*>(GetWidget())) {
        if (b->isCheckable()) {
            b->setChecked(state == BST_CHECKED);
        }
    }
}

int CButton::GetCheck() const {
    auto* b = qobject_cast<QAbstractButton*>(GetWidget());
    return b && b->isCheckable() && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

bool CButton::IsPressed() const {
    auto* b = qobject_cast<QAbstractButton*>(GetWidget());
    return b && b->isDown();
}

void CButton::SetTextImpl(const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(GetWidget())) {
        b->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(GetWidget())) {
        g->setTitle(text);
    }
    CWnd::SetTextImpl(text);
}

QString CButton::GetTextImpl() const {
    if (auto* b = qobject_cast<QAbstractButton*>(GetWidget())) {
        return b->text();
    }
    if (auto* g = qobject_cast<QGroupBox*>(GetWidget())) {
        return g->title();
    }
    return CWnd::GetTextImpl();
}

// ---- CEdit -----------------------------------------------------------------------------

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    QWidget* w;
    m_bSelfPaint = false;
    if (style & ES_MULTILINE) {
        auto* te = new QPlainTextEdit;
        te->setReadOnly((style & ES_READONLY) != 0);
        w = te;
    } else {
        auto* le = new QLineEdit;
        le->setReadOnly((style & ES_READONLY) != 0);
        if (style & ES_PASSWORD) {
            le->setEchoMode(QLineEdit::Password);
        }
        if (style & ES_NUMBER) {
            // The pattern filters what the user types: "12" and an empty field pass, "12a" does
            // not. The line edit is the validator's parent and deletes it.
            le->setValidator(
                new QRegularExpressionValidator(QRegularExpression("[0-9]*"), le));
        }
        w = le;
    }
    if (!AttachNewWidget(w, parent, id, style | WS_CHILD, rect)) {
        return FALSE;
    }
    HWND h = m_hWnd;
    // Runs for typed and programmatic changes alike, so setting the text from code also reaches
    // the parent. The limit is applied first, so a parent that reads the text on EN_CHANGE gets
    // the shortened one.
    auto changed = [h]() {
        if (CWnd* c = CWnd::FromHandle(h)) {
            auto* e = static_cast<CEdit*>(c);
            e->EnforceLimit();
            NotifyParentCommand(c, EN_CHANGE);
        }
    };
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        QObject::connect(le, &QLineEdit::textChanged, le, changed);
    } else if (auto* te = qobject_cast<QPlainTextEdit*>(w)) {
        QObject::connect(te, &QPlainTextEdit::textChanged, te, changed);
    }
    return TRUE;
}

// Cuts multi-line text only, since a line edit has its own maximum length; a limit of 0 means
// none. With a limit of 5, "abcdefg" becomes "abcde".
void CEdit::EnforceLimit() {
    auto* te = qobject_cast<QPlainTextEdit*>(GetWidget());
    if (!te || m_nLimit == 0) {
        return;
    }
    QString t = te->toPlainText();
    if (static_cast<UINT>(t.size()) > m_nLimit) {
        // Without the blocker, setPlainText would emit textChanged again, re-enter this method and
        // send a second EN_CHANGE.
        QSignalBlocker block(te);
        te->setPlainText(t.left(static_cast<int>(m_nLimit)));
        // setPlainText puts the cursor at the start; moving it lets typing go on at the end.
        te->moveCursor(QTextCursor::End);
    }
}

void CEdit::SetLimitText(UINT maxChars) {
    m_nLimit = maxChars;
    if (auto* le = qobject_cast<QLineEdit*>(GetWidget())) {
        // 32767 is the default maximum of a QLineEdit, so 0 restores it.
        le->setMaxLength(maxChars == 0 ? 32767 : static_cast<int>(maxChars));
    }
    EnforceLimit();
}

UINT CEdit::GetLimitText() const { return m_nLimit; }

void CEdit::SetReadOnly(BOOL readOnly) {
    if (auto* le = qobject_cast<QLineEdit*>(GetWidget())) {
        le->setReadOnly(readOnly != FALSE);
    } else if (auto* te = qobject_cast<QPlainTextEdit*>(GetWidget())) {
        te->setReadOnly(readOnly != FALSE);
    }
    // Keeps the style bits in step with the widget, so GetStyle reports the current mode.
    if (readOnly) {
        ModifyStyle(0, ES_READONLY);
    } else {
        ModifyStyle(ES_READONLY, 0);
    }
}

void CEdit::SetSel(int start, int end) {
    if (auto* le = qobject_cast<QLineEdit*>(GetWidget())) {
        if (start == 0 && end == -1) {
            le->selectAll();
        } else if (start == -1) {
            le->deselect();
        } else {
            // Qt wants a length, not an end: SetSel(2, 5) selects 3 characters from position 2.
            le->setSelection(start, end - start);
        }
    } else if (auto* te = qobject_cast<QPlainTextEdit*>(GetWidget())) {
        QTextCursor c = te->textCursor();
        if (start < 0 || end < 0) {
            // Moves without keeping the anchor, so nothing stays selected: SetSel(-1, -1) and then
            // ReplaceSel appends text.
            c.movePosition(QTextCursor::End);
        } else {
            c.setPosition(start);
            // The first call sets the anchor, the second moves only the cursor; the span between
            // them is the selection.
            c.setPosition(end, QTextCursor::KeepAnchor);
        }
        // textCursor returned a copy, so the widget changes only when it is set back.
        te->setTextCursor(c);
    }
}

void CEdit::ReplaceSel(const char* textAnsi) {
    QString t = AnsiToQString(textAnsi);
    if (auto* le = qobject_cast<QLineEdit*>(GetWidget())) {
        le->insert(t);
    } else if (auto* te = qobject_cast<QPlainTextEdit*>(GetWidget())) {
        // The cursor is a copy but edits the shared document, so it need not be set back. As with
        // insert above, selected text is replaced.
        te->textCursor().insertText(t);
    }
}

BOOL CEdit::IsPassword() const {
    auto* le = qobject_cast<QLineEdit*>(GetWidget());
    return le && le->echoMode() == QLineEdit::Password ? TRUE : FALSE;
}

// Unlike the static and the button, the widget is the only store: without a window the text is
// dropped and GetTextImpl returns an empty string.
void CEdit::SetTextImpl(const QString& text) {
    if (auto* le = qobject_cast<QLineEdit*>(GetWidget())) {
        le->setText(text);
    } else if (auto* te = qobject_cast<QPlainTextEdit*>(GetWidget())) {
        te->setPlainText(text);
    }
}

QString CEdit::GetTextImpl() const {
    if (auto* le = qobject_cast<QLineEdit*>(GetWidget())) {
        return le->text();
    }
    if (auto* te = qobject_cast<QPlainTextEdit*>(GetWidget())) {
        return te->toPlainText();
    }
    return QString();
}

// ---- CProgressCtrl ---------------------------------------------------------------------

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    auto* p = new QProgressBar;
    p->setRange(0, 100);
    p->setValue(0);
    p->setTextVisible(false);
    m_bSelfPaint = false;
    return AttachNewWidget(p, parent, id, style | WS_CHILD, rect);
}

void CProgressCtrl::SetRange(int lower, int upper) {
    if (auto* p = qobject_cast<QProgressBar*>(GetWidget())) {
        // Qt resets the bar when its value lies outside the new range, so set the range before the
        // position.
        p->setRange(lower, upper);
    }
}

// Returns the position before the call: with the bar at 30, SetPos(40) returns 30. Without a
// window it returns 0.
int CProgressCtrl::SetPos(int pos) {
    auto* p = qobject_cast<QProgressBar*>(GetWidget());
    if (!p) {
        return 0;
    }
    int old = p->value();
    p->setValue(pos);
    return old;
}

int CProgressCtrl::GetPos() const {
    auto* p = qobject_cast<QProgressBar*>(GetWidget());
    return p ? p->value() : 0;
}
