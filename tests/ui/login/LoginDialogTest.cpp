// The login form against the fake management server: the password as it travels in the
// login packet, the server text, what the settings file keeps, the running form's controls
// and the exit.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/runtime/MD5.h"
#include "peers/CmsWire.h"
#include "platform/IniFile.h"
#include "ui/login/LoginDialogFixture.h"

namespace {

// The password field takes bytes 32 to 47 of the login packet, so a packet must hold at least 48
// bytes before the field may be read.
constexpr size_t kPasswordAt = 32;
constexpr size_t kPasswordSize = 16;

// Reads the file past the ini reader and the protected store, so a search in the result sees what
// is really on disk. A file that cannot be opened gives an empty string.
std::string RawFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LoginDialogTest : public LoginDialogFixture {
protected:
    std::string LoginFile() const { return m_dir.File("data/login.ini"); }
    // The password field of the login packet that session `n` sent.
    std::string SentPassword(size_t n = 0) {
        // EXPECT and not ASSERT, since ASSERT can only leave a function that returns void. After a
        // wait in vain the size check below still keeps the read inside the packet.
        EXPECT_TRUE(m_server->WaitForLoginPacket(n, 5000));
        const std::vector<uint8_t> packet = m_server->GetLoginPacket(n);
        if (packet.size() < kPasswordAt + kPasswordSize) {
            ADD_FAILURE() << "login packet of " << packet.size() << " bytes";
            return "";
        }
        const char* field = reinterpret_cast<const char*>(packet.data() + kPasswordAt);
        // A password of 16 characters, as every short hash is, fills the field and leaves no
        // terminating zero, so the length is capped at the field's size. A shorter one ends at its
        // first zero.
        return std::string(field, strnlen(field, kPasswordSize));
    }
    // The counterpart of RawFile: the password as the program's own reader gives it back, with the
    // protection undone.
    std::string StoredPassword() {
        // Zeroed first, so that a read that writes nothing gives an empty string.
        char buf[256] = {};
        ReadLoginPassword(buf, sizeof(buf));
        return buf;
    }
};

enum PasswordAction { kUntouched, kRetype, kTurnHashingOn };

struct PasswordCase {
    const char* what;
    std::string stored;
    // The switch as saved before the form loads, not as it stands at login: the kTurnHashingOn row
    // starts with false and still sends a hash.
    bool hashing;
    PasswordAction action;
    std::string typed;  // for kRetype
    // Expected in three places: the packet, the login handed to the session, and the stored
    // password after the login.
    std::string sent;
};

// With hashing on, only an untouched stored value of 16 characters passes as a ready hash. The
// same 16 characters retyped are hashed again, and "short", with 5, is hashed even untouched.
// "plainpassword123" also has 16 characters, so its last row shows that length alone does not
// decide: loaded with hashing off, it counts as plain text.
TEST_F(LoginDialogTest, PasswordTravelsInTheFormTheHashingSwitchAsks) {
    const std::string hash = "0123456789abcdef";
    const PasswordCase cases[] = {
        {"stored hash untouched", hash, true, kUntouched, "", hash},
        {"the same hash retyped", hash, true, kRetype, hash, MD5ShortHex(hash.c_str())},
        {"stored value shorter than 16", "short", true, kUntouched, "", MD5ShortHex("short")},
        {"hashing off", "old", false, kRetype, "typed-pw", "typed-pw"},
        {"hashing off, untouched", "plainpassword123", false, kUntouched, "", "plainpassword123"},
        {"hashing turned on for a password loaded with it off", "plainpassword123", false,
         kTurnHashingOn, "", MD5ShortHex("plainpassword123")},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.what);
        SaveForm(ServerText(), "op", c.stored, c.hashing);
        ASSERT_NE(Open(), nullptr);
        // A password loaded with hashing off counts as edited from the start. That is what gets it
        // hashed when the switch is turned on later without any typing.
        EXPECT_EQ(Form().IsPasswordEdited(), !c.hashing) << "loading the form is no edit";
        if (c.action == kRetype) {
            Retype(IDC_LOGIN_PASSWORD, c.typed);
            EXPECT_TRUE(Form().IsPasswordEdited());
        } else if (c.action == kTurnHashingOn) {
            Click(IDC_LOGIN_MD5);
            // Proves that the click landed on the box; otherwise the row would fail later with a
            // misleading password mismatch.
            ASSERT_EQ(Form().IsDlgButtonChecked(IDC_LOGIN_MD5), BST_CHECKED);
        }
        Click(IDC_LOGIN_BUTTON);
        EXPECT_EQ(SentPassword(), c.sent);
        ASSERT_FALSE(m_host->loginInfos.empty());
        EXPECT_EQ(m_host->loginInfos.back().password, c.sent);
        // Saved in the form it was sent in, and protected.
        EXPECT_EQ(StoredPassword(), c.sent);
        EXPECT_EQ(RawFile(LoginFile()).find(c.sent), std::string::npos);
        // Each row needs a new server, because SentPassword reads session 0 and an old server
        // would still hold the previous row's packet. The data folder stays the same; SaveForm
        // overwrites its values. The framework's own TearDown ends the last SetUp.
        TearDown();
        SetUp();
    }
}

TEST_F(LoginDialogTest, ServerTextGivesHostAndPortAndIsSavedWhole) {
    struct Case {
        std::string text;
        const char* host;
        WORD port;
    };
    // A text without a port gets 9901. The first two rows check only the login handed to the
    // session and the saved text, so nothing has to listen on their ports.
    const Case cases[] = {
        {"127.0.0.1:7000", "127.0.0.1", 7000},
        {"127.0.0.1", "127.0.0.1", 9901},
        {ServerText(), "127.0.0.1", m_server->GetPort()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The saved server is empty, so the text found in the file after the click can only come
        // from the typing.
        SaveForm("", "op", "pw", false);
        ASSERT_NE(Open(), nullptr);
        Retype(IDC_LOGIN_SERVER, c.text);
        Click(IDC_LOGIN_BUTTON);
        // Each Open makes a new host, so the list starts empty in every round and one click must
        // add exactly one entry.
        ASSERT_EQ(m_host->loginInfos.size(), 1u);
        const LoginInfoCall& info = m_host->loginInfos[0];
        EXPECT_EQ(info.clientType, 9);
        EXPECT_EQ(info.host, c.host);
        EXPECT_EQ(info.port, c.port);
        EXPECT_EQ(info.account, "op");
        EXPECT_EQ(info.param1, 0);
        EXPECT_EQ(info.param2, 0);
        EXPECT_EQ(IniReadString(LoginFile(), "network", "ServerIPAddress", ""), c.text);
        if (c.port == m_server->GetPort()) {
            // The server's own address and port: the login reaches it. Waited for while the
            // host, whose link sends it, is still there.
            EXPECT_TRUE(m_server->WaitForLoginPacket(0, 5000));
        }
        // Only the host is renewed here, not the server: the last row took the server's port
        // before the loop, and a server made by SetUp could listen on another one.
        m_host.reset();
    }
}

TEST_F(LoginDialogTest, SavedFormHoldsNeitherPasswordNorHashReadable) {
    SaveForm(ServerText(), "op", "", true);
    ASSERT_NE(Open(), nullptr);
    Retype(IDC_LOGIN_PASSWORD, "my-secret");
    Click(IDC_LOGIN_BUTTON);
    const std::string hash = MD5ShortHex("my-secret");
    EXPECT_EQ(SentPassword(), hash);
    const std::string raw = RawFile(LoginFile());
    EXPECT_EQ(raw.find("my-secret"), std::string::npos) << raw;
    EXPECT_EQ(raw.find(hash), std::string::npos) << raw;
    // Shows that a password was stored at all; without this, the two searches above would also
    // pass on a file that lacks it.
    EXPECT_TRUE(IsProtected(IniReadString(LoginFile(), "network", "LoginPassword", "")));
    EXPECT_EQ(IniReadString(LoginFile(), "network", "LoginAccount", ""), "op");
    // The default -1 tells a missing key from a stored 0. This switch lives in section "connect",
    // the other values in "network".
    EXPECT_EQ(IniReadInt(LoginFile(), "connect", "IsMD5Password", -1), 1);
    EXPECT_EQ(IniReadInt(LoginFile(), "network", "AutoLoginServer", -1), 0);
    // Nor does the status strip show it.
    EXPECT_EQ(Form().GetStatusText().find("my-secret"), std::string::npos);
}

TEST_F(LoginDialogTest, ReadableLegacyPasswordLogsInAndIsThenProtected) {
    SaveForm(ServerText(), "op", "", false);
    // Written straight to the file, since WriteLoginPassword would protect it, and after SaveForm,
    // which writes the same key.
    ASSERT_TRUE(IniWriteString(LoginFile(), "network", "LoginPassword", "legacy-pw"));
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Form().GetDlgItemText(IDC_LOGIN_PASSWORD), "legacy-pw");
    Click(IDC_LOGIN_BUTTON);
    EXPECT_EQ(SentPassword(), "legacy-pw");
    EXPECT_EQ(RawFile(LoginFile()).find("legacy-pw"), std::string::npos);
    EXPECT_EQ(StoredPassword(), "legacy-pw");
}

TEST_F(LoginDialogTest, UndecryptablePasswordGivesAnEmptyEdit) {
    SaveForm(ServerText(), "op", "", false);
    // A readable password in the program settings, which an empty value would fall back to. The
    // empty edit at the end shows that a stored value that cannot be decrypted does not fall back.
    ASSERT_TRUE(IniWriteString(m_dir.File("data/nuvro.ini"), "network", "LoginPassword", "other"));
    // The password is protected with a key from another folder, then the test's own key folder is
    // set again, so the form meets a value that its key cannot open.
    SetProtectedStoreKeyDir(m_dir.File("another-user"));
    ASSERT_TRUE(WriteLoginPassword("secret"));
    SetProtectedStoreKeyDir(m_dir.File("config"));
    const std::string stored = IniReadString(LoginFile(), "network", "LoginPassword", "");
    ASSERT_TRUE(IsProtected(stored));
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Form().GetDlgItemText(IDC_LOGIN_PASSWORD), "");
}

// No SaveForm here: the login file lacks the server and the password and holds an empty account,
// so both a missing and an empty value are seen to fall back.
TEST_F(LoginDialogTest, EmptyValuesComeFromTheProgramSettings) {
    const std::string nuvro = m_dir.File("data/nuvro.ini");
    ASSERT_TRUE(IniWriteString(nuvro, "network", "ServerIPAddress", "10.1.2.3:9000"));
    ASSERT_TRUE(IniWriteString(nuvro, "network", "LoginAccount", "admin"));
    ASSERT_TRUE(IniWriteString(nuvro, "network", "LoginPassword", "nuvro-pw"));
    ASSERT_TRUE(IniWriteString(LoginFile(), "network", "LoginAccount", ""));
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Form().GetDlgItemText(IDC_LOGIN_SERVER), "10.1.2.3:9000");
    EXPECT_EQ(Form().GetDlgItemText(IDC_LOGIN_ACCOUNT), "admin");
    EXPECT_EQ(Form().GetDlgItemText(IDC_LOGIN_PASSWORD), "nuvro-pw");
}

TEST_F(LoginDialogTest, LoginButtonWhileRunningClosesTheLinkAndIdlesAtOnce) {
    // No script for the account: the server stays silent after the login packet.
    SaveForm(ServerText(), "nobody", "pw", false);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(ButtonText(), LangText("login_window_message_1"));
    EXPECT_TRUE(EditsEnabled());
    Click(IDC_LOGIN_BUTTON);
    ASSERT_TRUE(m_server->WaitForLoginPacket(0, 5000));
    EXPECT_EQ(ButtonText(), LangText("message_window_cancel"));
    EXPECT_FALSE(EditsEnabled());
    // The same button cancels while an attempt runs.
    Click(IDC_LOGIN_BUTTON);
    EXPECT_EQ(Form().GetForm().state, LOGIN_FORM_IDLE);
    EXPECT_TRUE(EditsEnabled());
    EXPECT_EQ(ButtonText(), LangText("login_window_message_1"));
    EXPECT_EQ(Form().GetStatusText(), "");
    EXPECT_EQ(m_host->stops, 1);
    EXPECT_TRUE(m_server->WaitForClosed(0, 5000));
    // 16 ticks cover the 10 of the time-out and the 6 of the wait. At 40 ms each they also last
    // 640 ms, over three times the session's own retry delay of 200 ms, so neither the form nor
    // the session may start again.
    EXPECT_EQ(TicksUntilRestart(16), 0);
}

TEST_F(LoginDialogTest, SilentServerTimesOutThenTheFormTriesAgain) {
    SaveForm(ServerText(), "nobody", "pw", false);
    // A session retry of 60 s keeps the session from reconnecting by itself, so the second
    // connection must be the form's.
    ASSERT_NE(Open(60000), nullptr);
    Click(IDC_LOGIN_BUTTON);
    ASSERT_TRUE(m_server->WaitForLoginPacket(0, 5000));
    // The text shows 10 before the first tick and 1 before the tenth; the tenth tick switches to
    // the wait, which starts at 6.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Form().GetStatusText(), LangWithSeconds("login_status_loging", 10 - i));
        Tick();
    }
    EXPECT_EQ(Form().GetStatusText(), LangWithSeconds("login_status_waiting", 6));
    EXPECT_EQ(Form().GetForm().state, LOGIN_FORM_RUNNING);
    EXPECT_FALSE(EditsEnabled());
    // The time-out does not end the attempt.
    EXPECT_EQ(m_host->stops, 0);
    EXPECT_EQ(m_server->GetSessionCount(), 1u);
    EXPECT_EQ(TicksUntilRestart(6), 6);
    // StartSession ends the old link first and opens a new one with the same login.
    EXPECT_TRUE(m_server->WaitForClosed(0, 5000));
    EXPECT_TRUE(m_server->WaitForLoginPacket(1, 5000));
    EXPECT_EQ(m_server->GetLoginPacket(1), m_server->GetLoginPacket(0));
    EXPECT_EQ(m_host->loginInfos.size(), 1u);
    EXPECT_EQ(Form().GetStatusText(), LangWithSeconds("login_status_loging", 10));
}

TEST_F(LoginDialogTest, AutomaticLoginConnectsWithoutInput) {
    for (int autoLogin : {1, 0}) {
        SCOPED_TRACE(autoLogin);
        SaveForm(ServerText(), "nobody", "pw", false, autoLogin);
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(Form().IsDlgButtonChecked(IDC_LOGIN_AUTO), autoLogin ? BST_CHECKED : BST_UNCHECKED);
        Form().AutoLogin();
        EXPECT_EQ(m_host->starts, autoLogin);
        // Waits up to 5 s for a packet that must come, but only 300 ms for one that must not.
        EXPECT_EQ(m_server->WaitForLoginPacket(0, autoLogin ? 5000 : 300), autoLogin == 1);
        // A new server for the second row, as the first row's packet would still answer for
        // session 0.
        TearDown();
        SetUp();
    }
}

TEST_F(LoginDialogTest, ExitAsksFirstAndDoesNothingWhileTheSettingsAreOpen) {
    SaveForm(ServerText(), "op", "pw", false);
    ASSERT_NE(Open(), nullptr);
    // With the settings open, neither Esc nor the exit button may even ask.
    m_host->settingOpen = true;
    m_host->SendMessage(WM_HOTKEY, HK_ESCAPE);
    Click(IDCANCEL);
    EXPECT_TRUE(m_host->confirms.empty());
    m_host->settingOpen = false;
    m_host->confirmAnswer = false;
    Click(IDCANCEL);
    ASSERT_EQ(m_host->confirms.size(), 1u);
    EXPECT_EQ(m_host->confirms[0].title, LangText("main_bottom_btn_exit"));
    EXPECT_EQ(m_host->confirms[0].text, LangText("message_window_sure_operation"));
    EXPECT_EQ(m_host->confirms[0].seconds, 60);
    EXPECT_EQ(m_host->quits, 0);
    m_host->confirmAnswer = true;
    // Esc through the keyboard manager, as the keypad sends it.
    ASSERT_EQ(m_host->Manager().GetCurrentWindow(), &Form());
    m_host->SendMessage(WM_HOTKEY, HK_ESCAPE);
    EXPECT_EQ(m_host->confirms.size(), 2u);
    EXPECT_EQ(m_host->quits, 1);
    // The form itself stays.
    EXPECT_NE(Form().GetSafeHwnd(), 0u);
    EXPECT_TRUE(Form().IsWindowVisible());
}

TEST_F(LoginDialogTest, SkinCloseButtonIsTheExitAndTheControlsStandByTheLayoutRule) {
    SaveForm(ServerText(), "op", "pw", false);
    ASSERT_NE(Open(), nullptr);
    Form().OnCloseButton();
    EXPECT_EQ(m_host->confirms.size(), 1u);

    // The control's rectangle in the form's client coordinates, to be compared with the client
    // area.
    auto place = [this](UINT id) {
        RECT r;
        Form().GetDlgItem(id)->GetWindowRect(&r);
        Form().ScreenToClient(&r);
        return r;
    };
    RECT client;
    Form().GetClientRect(&client);
    const RECT login = place(IDC_LOGIN_BUTTON);
    // The edit height and button size are measured on the live controls, so the rule is checked
    // for whatever sizes they have.
    const int e = place(IDC_LOGIN_ACCOUNT).bottom - place(IDC_LOGIN_ACCOUNT).top;
    const int w = login.right - login.left, h = login.bottom - login.top;
    // Three buttons, each with a gap of 3, are centred and then shifted right by 103. With a
    // client width of 800 and w = 80: (800 - 249) / 2 = 275, so x = 378.
    const int x = (client.right - 3 * (w + 3)) / 2 + 103;
    // Three edit rows and the button row are centred together. With a client height of 600, e = 20
    // and h = 24: (600 - 96 - 24) / 2 = 240, so the edits start at 240, 272 and 304 and the
    // buttons at 336.
    const int y = (client.bottom - 3 * (e + 12) - h) / 2;
    const struct {
        UINT id;
        int left, top;
    } expected[] = {
        {IDC_LOGIN_SERVER, x, y},
        {IDC_LOGIN_ACCOUNT, x, y + (e + 12)},
        {IDC_LOGIN_PASSWORD, x, y + 2 * (e + 12)},
        {IDC_LOGIN_BUTTON, x, y + 3 * (e + 12)},
        {IDC_LOGIN_SETTINGS, x + (w + 3), y + 3 * (e + 12)},
        {IDCANCEL, x + 2 * (w + 3), y + 3 * (e + 12)},
    };
    for (const auto& c : expected) {
        const RECT r = place(c.id);
        EXPECT_EQ(r.left, c.left) << c.id;
        EXPECT_EQ(r.top, c.top) << c.id;
    }
    // Everything inside the face, above the status strip.
    const RECT strip = Form().GetStatusRect();
    EXPECT_LE(place(IDCANCEL).right, client.right);
    EXPECT_LE(place(IDC_LOGIN_AUTO).bottom, strip.top);
    // The labels need 80 pixels left of the edits.
    EXPECT_GE(place(IDC_LOGIN_SERVER).left - 80, 0);
    // Hidden, yet it keeps its place in the button row.
    EXPECT_FALSE(Form().GetDlgItem(IDC_LOGIN_SETTINGS)->IsWindowVisible());
}

// Records the caption presses that the face posts to itself.
class DragRecordingForm : public CDialogLoginServer {
public:
    using CDialogLoginServer::CDialogLoginServer;
    // Counts the press and still passes it on, so the form behaves as usual.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_NCLBUTTONDOWN && wParam == static_cast<WPARAM>(HTCAPTION)) {
            ++captionPresses;
        }
        return CDialogLoginServer::WindowProc(msg, wParam, lParam);
    }
    int captionPresses = 0;
};

TEST_F(LoginDialogTest, FaceDragsTheWindowButTheCloseButtonDoesNot) {
    SaveForm(ServerText(), "op", "pw", false);
    // Built by hand because Open makes the plain form, and the host must exist before the
    // recording form can take its pointer.
    m_host = std::make_unique<LoginTestHost>(LoginLinkTiming(200));
    // The cast holds only while OpenForm returns the very form it was handed.
    auto* form = static_cast<DragRecordingForm*>(
        m_host->OpenForm(InjectedTicks(), std::make_unique<DragRecordingForm>(m_host.get())));
    ASSERT_NE(form, nullptr);
    QWidget* face = form->GetWidget();
    QTest::mousePress(face, Qt::LeftButton, Qt::NoModifier, QPoint(60, 80));
    QTest::mouseRelease(face, Qt::LeftButton, Qt::NoModifier, QPoint(60, 80));
    // The caption press is posted, so it is counted only once the queue has run.
    PumpFor(20);
    EXPECT_EQ(form->captionPresses, 1);
    // The skin's close button: the exit, no drag.
    const RECT close = form->m_btnClose.GetRect();
    const QPoint onClose((close.left + close.right) / 2, (close.top + close.bottom) / 2);
    QTest::mouseMove(face, onClose);
    QTest::mousePress(face, Qt::LeftButton, Qt::NoModifier, onClose);
    QTest::mouseRelease(face, Qt::LeftButton, Qt::NoModifier, onClose);
    PumpFor(20);
    // Still the one press from the face: the button's click added none.
    EXPECT_EQ(form->captionPresses, 1);
    EXPECT_EQ(m_host->confirms.size(), 1u);
}

TEST_F(LoginDialogTest, DestroyedFormLeavesTheKeyboardSlotEmpty) {
    SaveForm(ServerText(), "op", "pw", false);
    ASSERT_NE(Open(), nullptr);
    // Compared before CloseForm, since Form() needs a living form.
    ASSERT_EQ(m_host->Manager().GetSlotWindow(HOTKEY_SLOT_LOGIN), &Form());
    EXPECT_EQ(m_host->Manager().GetCurrentSlot(), HOTKEY_SLOT_LOGIN);
    m_host->CloseForm();
    EXPECT_EQ(m_host->Manager().GetSlotWindow(HOTKEY_SLOT_LOGIN), nullptr);
    EXPECT_EQ(m_host->Manager().GetCurrentWindow(), nullptr);
    // A key now reaches no dead pane.
    m_host->SendMessage(WM_HOTKEY, HK_RETURN);
    // Enter can start an attempt on a living form, so no start means that the key went nowhere.
    EXPECT_EQ(m_host->starts, 0);
}

}  // namespace
