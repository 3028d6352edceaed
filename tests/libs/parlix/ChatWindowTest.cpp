/*
 * Drives a chat object through its interface and its window with real key events, then checks what
 * reaches the event sink and the history pane. The fixture creates the object for peer 42, finds
 * its window by the title and the two text panes by object name. Typed text leaves through the
 * sink as a record, and delivered records come in through DeliverMessage. Window deletion is
 * deferred by Qt, so the tests flush those events by hand after Release.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "libs/parlix/CChatWindow.h"
#include "libs/parlix/IUserChat.h"
#include "support/QtTestEnvironment.h"

namespace {

struct Sent {
    DWORD peer;
    std::vector<uint8_t> data;
};

class RecordingSink : public IUserChatEvent {
public:
    void OnSendChatMessage(DWORD peer, const BYTE* data, DWORD length) override {
        // The bytes are copied during the call, so the checks do not depend on how long the
        // sender's buffer lives.
        sent.push_back({peer, std::vector<uint8_t>(data, data + length)});
    }
    void OnChatWindowClosed(DWORD peer) override { closed.push_back(peer); }
    std::vector<Sent> sent;
    std::vector<DWORD> closed;
};

// Builds a valid record with time zero. Just the low length byte is written, so the text must stay
// under 256 bytes.
std::vector<uint8_t> Record(const std::string& text) {
    std::vector<uint8_t> r(8 + text.size());
    r[0] = 1;
    r[1] = 1;
    r[6] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), r.begin() + 8);
    return r;
}

// Returns null when no such window exists, which the closing test uses to show that the window is
// really gone.
CChatWindow* WindowWithTitle(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* chat = qobject_cast<CChatWindow*>(w); chat && chat->windowTitle() == title)
            return chat;
    return nullptr;
}

class ChatWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateParlix(&m_pChat));
        ASSERT_TRUE(m_pChat->Initialize(nullptr, 42, 0, &m_Sink));
        m_pChat->SetOwnAccount("me");
        m_pChat->SetOwnName("Me");
        m_pChat->SetPeerName("Peer42");
        m_pChat->SetOption04(1);
        m_pChat->SetOption03(1);
        // The lookup goes by title, so it has to come after SetPeerName.
        m_pWindow = WindowWithTitle("Peer42");
        ASSERT_NE(m_pWindow, nullptr);
        m_pInput = m_pWindow->findChild<QPlainTextEdit*>("chatInput");
        m_pHistory = m_pWindow->findChild<QPlainTextEdit*>("chatHistory");
        ASSERT_NE(m_pInput, nullptr);
        ASSERT_NE(m_pHistory, nullptr);
    }
    void TearDown() override {
        // A test that releases the object itself sets the pointer to null, so it is not released
        // twice.
        if (m_pChat) m_pChat->Release();
        // No event loop runs here, so deferred deletions wait until they are sent explicitly. A
        // window left over could be found by the next test, which looks for the same title.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    RecordingSink m_Sink;
    IUserChat* m_pChat = nullptr;
    CChatWindow* m_pWindow = nullptr;
    QPlainTextEdit* m_pInput = nullptr;
    QPlainTextEdit* m_pHistory = nullptr;
};

TEST_F(ChatWindowTest, EnterSendsOneRecordAndShiftEnterStartsANewLine) {
    m_pChat->ShowChatWindow(1);
    QTest::keyClicks(m_pInput, "one");
    QTest::keyClick(m_pInput, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(m_pInput, "two");
    EXPECT_TRUE(m_Sink.sent.empty());
    QTest::keyClick(m_pInput, Qt::Key_Return);
    ASSERT_EQ(m_Sink.sent.size(), 1u);
    EXPECT_EQ(m_Sink.sent[0].peer, 42u);
    const auto& d = m_Sink.sent[0].data;
    // Eight header bytes and the seven of "one\ntwo"; the line break from Shift+Enter counts as
    // one byte.
    ASSERT_EQ(d.size(), 8u + 7u);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 1);
    EXPECT_EQ(d[6], 7);
    EXPECT_EQ(d[7], 0);
    EXPECT_EQ(std::string(d.begin() + 8, d.end()), "one\ntwo");
    EXPECT_TRUE(m_pInput->toPlainText().isEmpty());
    EXPECT_TRUE(m_pHistory->toPlainText().contains("Me"));
    EXPECT_TRUE(m_pHistory->toPlainText().contains("one\ntwo"));
}

TEST_F(ChatWindowTest, BlankInputSendsNothing) {
    QTest::keyClick(m_pInput, Qt::Key_Return);
    QTest::keyClicks(m_pInput, "   ");
    // Return was tried on empty input above; the button now tries three spaces, so both ways of
    // sending are covered.
    m_pWindow->findChild<QPushButton*>("chatSend")->click();
    EXPECT_TRUE(m_Sink.sent.empty());
}

TEST_F(ChatWindowTest, DeliveredTextShowsAsTypedAndBadRecordsAreDropped) {
    // Had the history read this as HTML, toPlainText would give back the words without their tags.
    // Finding the tags shows that the text went in literally.
    const auto markup = Record("<a href=\"x\">link</a> <b>bold</b>");
    m_pChat->DeliverMessage("Peer42", 0, markup.data(), static_cast<DWORD>(markup.size()));
    m_pChat->AfterDelivery();
    EXPECT_TRUE(m_pWindow->isVisible());
    EXPECT_TRUE(m_pHistory->toPlainText().contains("<a href=\"x\">link</a> <b>bold</b>"));
    EXPECT_TRUE(m_pHistory->toPlainText().contains("Peer42"));

    // Each of the three bad deliveries breaks a different rule: a kind other than 1, a length of 3
    // with two bytes present, and no data at all. The history must not change by a single
    // character.
    const QString before = m_pHistory->toPlainText();
    auto wrongKind = Record("x");
    wrongKind[1] = 2;
    auto cut = Record("abc");
    cut.pop_back();
    m_pChat->DeliverMessage("Peer42", 0, wrongKind.data(), static_cast<DWORD>(wrongKind.size()));
    m_pChat->DeliverMessage("Peer42", 0, cut.data(), static_cast<DWORD>(cut.size()));
    m_pChat->DeliverMessage("Peer42", 0, nullptr, 0);
    EXPECT_EQ(m_pHistory->toPlainText(), before);
}

TEST_F(ChatWindowTest, ClosingTheWindowTellsTheSinkOnceAndReleaseTellsNothing) {
    m_pChat->ShowChatWindow(1);
    m_pWindow->close();
    EXPECT_EQ(m_Sink.closed, std::vector<DWORD>{42});
    // The user's close has been reported by now. Release takes the window down as well, and that
    // must not add a second report.
    m_pChat->Release();
    m_pChat = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_Sink.closed.size(), 1u);
    EXPECT_EQ(WindowWithTitle("Peer42"), nullptr);
}

TEST(ChatObject, InitialiseRefusesWhatItCannotServe) {
    RecordingSink sink;
    struct Row {
        const char* name;
        DWORD peer;
        IUserChatEvent* sink;
        bool ok;
    };
    const Row rows[] = {{"no sink", 5, nullptr, false}, {"no peer", 0, &sink, false},
                        {"peer and sink", 5, &sink, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IUserChat* chat = nullptr;
        ASSERT_TRUE(CreateParlix(&chat));
        EXPECT_EQ(chat->Initialize(nullptr, row.peer, 0, row.sink), row.ok);
        if (row.ok) {
            // An object that is already initialised refuses a second call, even with the same good
            // values.
            EXPECT_FALSE(chat->Initialize(nullptr, row.peer, 0, row.sink));
        }
        // Release is also how an object whose Initialize failed is given back.
        chat->Release();
    }
    EXPECT_FALSE(CreateParlix(nullptr));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
