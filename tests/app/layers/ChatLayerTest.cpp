// The chat layer against the fake management server: chat records from peers open one window
// per user and land in its history, what the window sends reaches the server as CMS_MSG_CHAT
// to that user, and a closed window's object goes so that the next message opens a new one.

#include "app/layers/MainWindowFixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "libs/parlix/CChatWindow.h"

using namespace mainwindowtest;

namespace {

// The same terminal id the base fixture's login reply gives to "op". The server announces this
// user and kPeer after login but never kOffline, which is what makes that one offline.
constexpr uint32_t kOwn = 7001;
constexpr uint32_t kPeer = 7002;
constexpr uint32_t kOffline = 7003;

// The test window's recorder of chat data is bypassed: the layer's own handling runs.
class ChatDlg : public TestMainDlg {
public:
    bool failLibrary = false;
    // Counts the requests passed on to the real creation. Those refused through failLibrary are
    // not included, so the value shows whether a chat was reused or made anew.
    int created = 0;

    void OnChatMessage(DWORD peer, const BYTE* d, int32_t n) override {
        CNUVRODlg::OnChatMessage(peer, d, n);
    }

protected:
    bool CreateChatObject(IUserChat** chat) override {
        if (failLibrary) {
            *chat = nullptr;
            return false;
        }
        ++created;
        return CNUVRODlg::CreateChatObject(chat);
    }
};

// A chat record written byte by byte: version 1, kind 1, seconds, n, text.
std::vector<uint8_t> Record(const std::string& text) {
    std::vector<uint8_t> r(8 + text.size());
    r[0] = 1;
    r[1] = 1;
    r[2] = 0x10;
    // The length is 16 bits, low byte first: a text of 300 bytes gives 0x2C, 0x01. A text over
    // 65535 bytes would not fit the field.
    r[6] = static_cast<uint8_t>(text.size() & 0xFF);
    r[7] = static_cast<uint8_t>(text.size() >> 8);
    std::copy(text.begin(), text.end(), r.begin() + 8);
    return r;
}

// The user id is kept apart from the terminal id (7002 becomes 107002), so code that confuses the
// two finds no match.
cmswire::User Online(uint32_t terminalId, const std::string& name) {
    cmswire::User u;
    u.terminalId = terminalId;
    u.userId = terminalId + 100000;
    u.account = name;
    u.name = name;
    return u;
}

// Only visible windows count, since a closed one can remain a top-level widget until its deferred
// deletion runs.
std::vector<CChatWindow*> ChatWindows() {
    std::vector<CChatWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* chat = qobject_cast<CChatWindow*>(w); chat && chat->isVisible()) {
            out.push_back(chat);
        }
    }
    return out;
}

// Plain text holds no markup, so tags appear here only if the window inserted them as literal
// characters.
QString History(CChatWindow* w) { return w->findChild<QPlainTextEdit*>("chatHistory")->toPlainText(); }

class ChatLayer : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Both user records are queued before the window exists, so the server has them ready when
        // the login succeeds.
        m_server.AddFrameAfterLogin("op", 80001, 0, cmswire::UserFull(Online(kOwn, "op")));
        m_server.AddFrameAfterLogin("op", 80001, 0, cmswire::UserFull(Online(kPeer, "peer")));
        WriteForm(true);
        // The window is built here rather than through Open(), which would create a TestMainDlg
        // that only records chat data.
        m_dlg = std::make_unique<ChatDlg>();
        m_dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
        ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
        ASSERT_TRUE(WaitLoggedIn());
        // Being logged in does not mean the user records have arrived. The tests depend on both
        // users being known, so this waits for them too.
        ASSERT_TRUE(PumpUntil([this] { return m_dlg->FindUser(kPeer) && m_dlg->FindUser(kOwn); }, kWaitMs));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        // Runs the deletions still queued, so no chat window of this test turns up among the
        // top-level widgets of the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The cast holds because SetUp stores nothing but a ChatDlg in m_dlg.
    ChatDlg& Dlg() { return static_cast<ChatDlg&>(*m_dlg); }
    bool Open(uint32_t peer) { return Dlg().OpenUserChat(peer); }
    // In this direction the frame's peer field names the sender; in a frame from the window it
    // names the addressee.
    void Chat(uint32_t from, const std::string& text) {
        ASSERT_TRUE(m_server.SendFrame(0, 80071, from, Record(text)));
    }
};

TEST_F(ChatLayer, MessagesFromOneUserShareOneWindowAndShowAsTyped) {
    Chat(kPeer, "first");
    Chat(kPeer, "<b>second</b> <a href=\"x\">y</a>");
    // Waiting for the second message is enough: both come over one connection in order, so the
    // first has been handled by then.
    ASSERT_TRUE(PumpUntil(
        [] { return ChatWindows().size() == 1 && History(ChatWindows()[0]).contains("<b>second</b>"); },
        kWaitMs));
    EXPECT_EQ(Dlg().created, 1);
    EXPECT_NE(Dlg().FindUserChat(kPeer), nullptr);
    CChatWindow* w = ChatWindows()[0];
    EXPECT_EQ(w->windowTitle(), "peer");
    EXPECT_TRUE(History(w).contains("first"));
    EXPECT_TRUE(History(w).contains("<b>second</b> <a href=\"x\">y</a>"));
}

TEST_F(ChatLayer, OnlyOnlineOthersGetAWindow) {
    struct Row {
        const char* what;
        uint32_t peer;
        bool opens;
    };
    // Our own user is in the online list too, so its refusal is a rule of its own and not a failed
    // lookup.
    const Row rows[] = {{"ourselves", kOwn, false}, {"offline user", kOffline, false},
                        {"online user", kPeer, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Open(r.peer), r.opens);
        EXPECT_EQ(Dlg().FindUserChat(r.peer) != nullptr, r.opens);
    }
    // A message from a user who is not online opens nothing.
    Chat(kOffline, "hello");
    // Sent after the offline user's message on the same connection. Once it shows, the earlier one
    // has been handled, so the missing window is a result and not a matter of timing.
    Chat(kPeer, "marker");
    ASSERT_TRUE(PumpUntil([] { return ChatWindows().size() == 1 && History(ChatWindows()[0]).contains("marker"); },
                          kWaitMs));
    EXPECT_EQ(Dlg().FindUserChat(kOffline), nullptr);
    // The one creation is the online row's. The marker reused that chat, and the refused users
    // never got as far as creating one.
    EXPECT_EQ(Dlg().created, 1);
}

TEST_F(ChatLayer, SentTextReachesTheServerAsOneRecordToThePeer) {
    ASSERT_TRUE(Open(kPeer));
    ASSERT_EQ(ChatWindows().size(), 1u);
    auto* input = ChatWindows()[0]->findChild<QPlainTextEdit*>("chatInput");
    // The record carries whole seconds, so the clock is read before and after sending and the
    // value must lie between the two.
    const uint32_t before = static_cast<uint32_t>(time(nullptr));
    QTest::keyClicks(input, "hi there");
    QTest::keyClick(input, Qt::Key_Return);
    PeerFrame f;
    ASSERT_TRUE(m_server.WaitForFrame(0, 80071, kWaitMs, &f));
    const uint32_t after = static_cast<uint32_t>(time(nullptr));
    EXPECT_EQ(f.peer, kPeer);
    // Eight header bytes plus the eight characters of "hi there".
    ASSERT_EQ(f.payload.size(), 8u + 8u);
    EXPECT_EQ(f.payload[0], 1);
    EXPECT_EQ(f.payload[1], 1);
    // The UTC seconds at offset 2 are the moment of sending.
    const uint32_t seconds = f.payload[2] | f.payload[3] << 8 | f.payload[4] << 16 | uint32_t(f.payload[5]) << 24;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(f.payload[6], 8);
    EXPECT_EQ(f.payload[7], 0);
    EXPECT_EQ(std::string(f.payload.begin() + 8, f.payload.end()), "hi there");
}

TEST_F(ChatLayer, AClosedWindowsObjectGoesAndTheNextMessageOpensAFreshOne) {
    Chat(kPeer, "one");
    ASSERT_TRUE(PumpUntil([] { return ChatWindows().size() == 1; }, kWaitMs));
    ChatWindows()[0]->close();
    // The chat object must be gone before the next message is sent, or that message could still
    // land in the old one.
    ASSERT_TRUE(PumpUntil([this] { return Dlg().FindUserChat(kPeer) == nullptr; }, kWaitMs));
    Chat(kPeer, "two");
    ASSERT_TRUE(PumpUntil([] { return ChatWindows().size() == 1 && History(ChatWindows()[0]).contains("two"); },
                          kWaitMs));
    EXPECT_FALSE(History(ChatWindows()[0]).contains("one"));
    EXPECT_EQ(Dlg().created, 2);
}

TEST_F(ChatLayer, AFailingLibraryDropsTheMessage) {
    // Set after the login, so only chat creation fails. The failure is tried both by an incoming
    // message and by opening a chat directly.
    Dlg().failLibrary = true;
    Chat(kPeer, "lost");
    EXPECT_FALSE(Open(kPeer));
    // Let the frame arrive and be handled.
    PumpFor(300);
    EXPECT_EQ(Dlg().FindUserChat(kPeer), nullptr);
    EXPECT_TRUE(ChatWindows().empty());
}

TEST_F(ChatLayer, LogoutReleasesEveryChat) {
    ASSERT_TRUE(Open(kPeer));
    Dlg().CloseAllChats();
    EXPECT_EQ(Dlg().FindUserChat(kPeer), nullptr);
    // The chat is forgotten at once, but its widget may still await deferred deletion. No event
    // loop has run since, so the deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ChatWindows().empty());
}

}  // namespace
