// The chat object behind CreateParlix: one peer, one window.

#include <QGuiApplication>
#include <QScreen>
#include <ctime>
#include <memory>
#include <string>

#include "libs/parlix/CChatWindow.h"
#include "libs/parlix/ChatRecord.h"
#include "libs/parlix/IUserChat.h"
#include "platform/window/CWnd.h"
#include "platform/window/QtConvert.h"

namespace {

// Lives on the heap from CreateParlix to Release. Until Initialize has made the window, showing
// it, delivering to it and setting its title do nothing.
class CUserChat final : public IUserChat {
public:
    bool Initialize(CWnd* mainWnd, DWORD peer, DWORD peerWord, IUserChatEvent* sink) override {
        // An existing window marks the object as initialized, so a second call changes nothing.
        if (m_pWindow || sink == nullptr || peer == 0) return false;
        m_dwPeer = peer;
        m_dwPeerWord = peerWord;
        m_pSink = sink;
        // Both callbacks hold a plain pointer to this object; Release cuts them with Detach.
        m_pWindow.reset(new CChatWindow([this](const std::string& text) { Send(text); },
                                        [this] { m_pSink->OnChatWindowClosed(m_dwPeer); }));
        Place(mainWnd);
        return true;
    }

    void Release() override {
        if (m_pWindow) {
            // Detach comes first because the window outlives this object until the event loop runs
            // the deferred delete, and its callbacks would then reach freed memory.
            m_pWindow->Detach();
            m_pWindow->hide();
            // The release may come while Qt is still inside an event of the window.
            m_pWindow.release()->deleteLater();
        }
        delete this;
    }

    void SetOption03(int) override {}
    void SetOption04(int) override {}
    void SetOwnName(const char* nameAnsi) override { m_OwnName = AnsiToQString(nameAnsi); }
    void SetPeerName(const char* nameAnsi) override {
        // The name is kept only as the window title, so it has to be set after Initialize.
        if (m_pWindow) m_pWindow->setWindowTitle(AnsiToQString(nameAnsi));
    }
    void SetOwnAccount(const char* accountAnsi) override { m_OwnAccount = accountAnsi; }

    void DeliverMessage(const char* senderAnsi, int, const BYTE* data, DWORD length) override {
        if (!m_pWindow) return;
        const auto message = DecodeChatRecord(data, length);
        if (!message) return;
        // The time shown is the one the sender wrote into the record, not the time of arrival.
        m_pWindow->AppendMessage(AnsiToQString(senderAnsi), message->utcSeconds,
                                 QString::fromUtf8(message->textUtf8));
    }

    void ShowChatWindow(int show) override {
        if (!m_pWindow) return;
        if (show == 0) {
            m_pWindow->hide();
            return;
        }
        // AfterDelivery may have left this attribute on, which would keep show() from activating
        // the window.
        m_pWindow->setAttribute(Qt::WA_ShowWithoutActivating, false);
        m_pWindow->show();
        m_pWindow->raise();
        m_pWindow->activateWindow();
    }

    void AfterDelivery() override {
        if (!m_pWindow) return;
        // The attribute matters only to show(); a window already visible is just raised, and the
        // focus stays where it is.
        if (!m_pWindow->isVisible()) {
            m_pWindow->setAttribute(Qt::WA_ShowWithoutActivating, true);
            m_pWindow->show();
        }
        m_pWindow->raise();
    }

private:
    // Private, so that Release is the one way to end the object.
    ~CUserChat() = default;

    void Send(const std::string& textUtf8) {
        // The new record is decoded again so that the history shows exactly what the peer
        // receives. Of 5000 ASCII characters, 4000 are kept, in a record of 4008 bytes. Decoding
        // cannot fail here, since the encoder fills in the version, kind and length that the
        // decoder checks.
        const auto record = EncodeChatRecord(textUtf8, static_cast<uint32_t>(std::time(nullptr)));
        const auto sent = DecodeChatRecord(record.data(), record.size());
        m_pWindow->AppendMessage(m_OwnName.isEmpty() ? QString::fromStdString(m_OwnAccount)
                                                     : m_OwnName,
                                 sent->utcSeconds, QString::fromUtf8(sent->textUtf8));
        m_pSink->OnSendChatMessage(m_dwPeer, record.data(), static_cast<DWORD>(record.size()));
    }

    // Centred over the main window, or on the primary screen without one.
    void Place(CWnd* mainWnd) {
        QRect area;
        if (mainWnd && mainWnd->GetWidget())
            area = mainWnd->GetWidget()->window()->geometry();
        else if (QGuiApplication::primaryScreen())
            area = QGuiApplication::primaryScreen()->availableGeometry();
        // With a main window at (100, 100) of 1000 x 800, the centre is (599, 499); the chat
        // window's own centre is (209, 179) at 420 x 360, so it moves to (390, 320). Without a
        // valid area it is not moved.
        if (area.isValid()) m_pWindow->move(area.center() - m_pWindow->rect().center());
    }

    DWORD m_dwPeer = 0;
    // Word 25 of the peer's user record; the window has no use for it.
    DWORD m_dwPeerWord = 0;
    // Not owned; it has to stay alive until Release.
    IUserChatEvent* m_pSink = nullptr;
    QString m_OwnName;
    std::string m_OwnAccount;
    std::unique_ptr<CChatWindow> m_pWindow;
};

}  // namespace

bool CreateParlix(IUserChat** chat) {
    if (chat == nullptr) return false;
    *chat = new (std::nothrow) CUserChat;
    // The nothrow new gives null instead of an exception when memory is short.
    return *chat != nullptr;
}
