/*
 * Builds the window of one chat and turns typing, clicks and closing into the two callbacks its
 * owner supplied. The send button and Enter, caught by an event filter on the input, both end in
 * SendInput, which hands the text on as UTF-8. Sent text is not added to the history here: the
 * owner does that through AppendMessage. The callbacks may point into the owner, so it calls
 * Detach before it goes.
 */
#include "libs/parlix/CChatWindow.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CChatWindow::CChatWindow(std::function<void(const std::string&)> onSend,
                         std::function<void()> onClosed)
    : QWidget(nullptr, Qt::Window),
      m_pHistory(new QPlainTextEdit(this)),
      m_pInput(new QPlainTextEdit(this)),
      m_pSend(new QPushButton(QString::fromUtf8("发送"), this)),
      m_OnSend(std::move(onSend)),
      m_OnClosed(std::move(onClosed)) {
    m_pHistory->setObjectName("chatHistory");
    m_pHistory->setReadOnly(true);
    // Tab skips the history, but a click still lets the user select and copy from it.
    m_pHistory->setFocusPolicy(Qt::ClickFocus);
    m_pInput->setObjectName("chatInput");
    m_pInput->setTabChangesFocus(true);
    m_pInput->setMaximumHeight(90);
    m_pInput->installEventFilter(this);
    m_pSend->setObjectName("chatSend");
    connect(m_pSend, &QPushButton::clicked, this, [this] { SendInput(); });

    auto* row = new QHBoxLayout;
    row->addWidget(m_pInput, 1);
    row->addWidget(m_pSend, 0, Qt::AlignBottom);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_pHistory, 1);
    column->addLayout(row);
    resize(420, 360);
}

CChatWindow::~CChatWindow() = default;

void CChatWindow::AppendMessage(const QString& sender, uint32_t utcSeconds, const QString& text) {
    const QString when =
        QDateTime::fromSecsSinceEpoch(utcSeconds).toLocalTime().toString("HH:mm:ss");
    m_pHistory->appendPlainText(sender + "  " + when);
    m_pHistory->appendPlainText(text);
}

void CChatWindow::Detach() {
    m_OnSend = nullptr;
    m_OnClosed = nullptr;
}

void CChatWindow::SendInput() {
    const QString text = m_pInput->toPlainText();
    // Trimming serves the test only: " hi " is sent with its blanks, while a lone line break stays
    // in the input unsent.
    if (text.trimmed().isEmpty()) return;
    m_pInput->clear();
    if (m_OnSend) m_OnSend(text.toUtf8().toStdString());
}

void CChatWindow::closeEvent(QCloseEvent* event) {
    // Accepting hides the window without deleting it, as WA_DeleteOnClose is not set, so it can be
    // shown again with its history.
    event->accept();
    if (m_OnClosed) m_OnClosed();
}

bool CChatWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pInput && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The edit's own Shift+Enter inserts a line separator, not a new line.
            if (key->modifiers() & Qt::ShiftModifier)
                m_pInput->insertPlainText("\n");
            else
                SendInput();
            // True keeps the key from the edit, which would otherwise add its own line break.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
