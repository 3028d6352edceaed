#pragma once
// The window of one chat: a read-only history (sender, local time, text), an input and a
// send button. Enter sends, Shift+Enter starts a new line. Every text is shown as plain
// text: a peer's markup appears as typed. UI thread only.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;

class CChatWindow : public QWidget {
    Q_OBJECT
public:
    // `onSend` gets the typed text (UTF-8) when the user sends; `onClosed` runs when the user
    // closes the window.
    CChatWindow(std::function<void(const std::string&)> onSend, std::function<void()> onClosed);
    ~CChatWindow() override;

    void AppendMessage(const QString& sender, uint32_t utcSeconds, const QString& text);
    // The owner goes away: no callback runs any more.
    void Detach();

    // Sends what the input holds (nothing for an empty or blank input) and clears it.
    void SendInput();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* m_pHistory;
    QPlainTextEdit* m_pInput;
    QPushButton* m_pSend;
    std::function<void(const std::string&)> m_OnSend;
    std::function<void()> m_OnClosed;
};
