// The login form on a real X server (Xvfb): the keypad's walk through the form's items, and
// what the screen shows of it.

#include "ui/login/LoginDialogFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <set>

#include "framework/window/core/HotkeyWindow.h"

namespace {

// The pane after the form (the main window's command bar).
class NextPane : public CHotkeyWindow {
public:
    void OnActivate(int slot, UINT direction) override {
        CHotkeyWindow::OnActivate(slot, direction);
        ++activations;
    }
    int activations = 0;
};

class LoginDialogX11Test : public LoginDialogFixture {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") {
            GTEST_SKIP() << "needs the X server that scripts/test starts (xvfb-run)";
        }
        LoginDialogFixture::SetUp();
    }
    // A key from the keypad: WM_HOTKEY to the main window.
    void Key(UINT vk) {
        m_host->PostMessage(WM_HOTKEY, vk, 0);
        PumpFor(30);
    }
    int Item() { return Form().GetItemIndex(); }
};

TEST_F(LoginDialogX11Test, KeypadWalksTheItemsAndEnterOnLoginStartsAnAttempt) {
    SaveForm(ServerText(), "nobody", "pw", false);
    ASSERT_NE(Open(), nullptr);
    QWidget* w = Form().GetWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 5000));
    NextPane next;
    ASSERT_TRUE(m_host->Manager().RegisterWindow(HOTKEY_SLOT_COMMAND_BAR, &next));
    CHotkeyManager& keys = m_host->Manager();
    ASSERT_EQ(keys.GetCurrentWindow(), &Form());
    EXPECT_EQ(Item(), 3);  // the login button

    // On the buttons left and right walk; the hidden settings button is passed over.
    Key(HK_RIGHT);
    EXPECT_EQ(Item(), 5);
    Key(HK_LEFT);
    EXPECT_EQ(Item(), 3);
    // Up into the password edit: it takes the keyboard, and the edit keeps left and right.
    Key(HK_UP);
    EXPECT_EQ(Item(), 2);
    EXPECT_EQ(QApplication::focusWidget(), Form().GetDlgItem(IDC_LOGIN_PASSWORD)->GetWidget());
    EXPECT_TRUE(keys.IsTextInput());
    Key(HK_LEFT);
    Key(HK_RIGHT);
    EXPECT_EQ(Item(), 2);
    // The form's own rule, beneath the manager's text-input flag.
    keys.SetTextInput(false);
    Key(HK_LEFT);
    Key(HK_RIGHT);
    EXPECT_EQ(Item(), 2);
    Key(HK_UP);
    EXPECT_EQ(Item(), 1);
    keys.SetTextInput(false);
    Key(HK_DOWN);
    keys.SetTextInput(false);
    Key(HK_DOWN);
    EXPECT_EQ(Item(), 3);
    EXPECT_FALSE(keys.IsTextInput());
    // Down past the last item hands over to the next pane.
    Key(HK_DOWN);
    EXPECT_EQ(Item(), 5);
    EXPECT_EQ(next.activations, 0);
    Key(HK_DOWN);
    EXPECT_EQ(next.activations, 1);
    EXPECT_EQ(keys.GetCurrentWindow(), &next);

    keys.ActivateSlot(HOTKEY_SLOT_LOGIN, 0);
    Key(HK_LEFT);
    ASSERT_EQ(Item(), 3);
    EXPECT_EQ(m_host->starts, 0);
    Key(HK_RETURN);
    EXPECT_EQ(m_host->starts, 1);
    EXPECT_EQ(Form().GetForm().state, LOGIN_FORM_RUNNING);
    EXPECT_TRUE(m_server->WaitForLoginPacket(0, 5000));
    keys.UnregisterWindow(&next);
}

bool IsYellow(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 90; }
// Text drawn light on the dark face.
bool IsInk(QRgb p) { return qGray(p) > 150; }

int Count(const QImage& img, const QRect& r, bool (*pred)(QRgb)) {
    int n = 0;
    const QRect in = r.intersected(img.rect());
    for (int y = in.top(); y <= in.bottom(); ++y) {
        for (int x = in.left(); x <= in.right(); ++x) {
            n += pred(img.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

TEST_F(LoginDialogX11Test, ScreenShowsYellowStatusLabelsBeforeTheEditsAndChineseGlyphs) {
    ASSERT_TRUE(SetLanguage(0));
    SaveForm(ServerText(), "nobody", "pw", false);
    ASSERT_NE(Open(), nullptr);
    QWidget* w = Form().GetWidget();
    // Away from the screen's centre, where the other window tests put their dialogs, and on
    // top.
    RECT r;
    Form().GetWindowRect(&r);
    Form().MoveWindow(1340, 700, r.right - r.left, r.bottom - r.top);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    w->raise();
    w->activateWindow();
    Click(IDC_LOGIN_BUTTON);
    ASSERT_TRUE(m_server->WaitForLoginPacket(0, 5000));
    PumpFor(300);

    // What the X server shows, not what the widget would render.
    const QRect g(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QImage shot = w->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
    ASSERT_EQ(shot.size(), w->size());
    const char* tmp = std::getenv("NUVRO_TEST_TMP");
    const QString out = QString::fromLocal8Bit(tmp ? tmp : "/tmp") + "/login_form.png";
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out, "PNG")) << qPrintable(out);
    std::printf("screenshot: %s\n", qPrintable(out));

    // The status text, yellow, in the strip and nowhere above it.
    const QRect strip = ToQRect(Form().GetStatusRect());
    EXPECT_GT(Count(shot, strip, IsYellow), 30);
    EXPECT_EQ(Count(shot, QRect(0, 32, shot.width(), strip.top() - 32), IsYellow), 0);
    EXPECT_FALSE(Form().GetStatusText().empty());

    // Each label in the 80 pixels left of its edit, and no ink right under the label row.
    std::set<QByteArray> firstGlyphs;
    for (UINT id : {IDC_LOGIN_SERVER, IDC_LOGIN_ACCOUNT, IDC_LOGIN_PASSWORD}) {
        RECT r;
        Form().GetDlgItem(id)->GetWindowRect(&r);
        Form().ScreenToClient(&r);
        const QRect label(r.left - 80, r.top, 76, r.bottom - r.top);
        EXPECT_GT(Count(shot, label, IsInk), 25) << id;
        // The first character cell: three different characters, not one empty box thrice.
        const QImage cell = shot.copy(QRect(r.left - 80, r.top + 3, 16, 16));
        firstGlyphs.insert(QByteArray(reinterpret_cast<const char*>(cell.constBits()),
                                      cell.sizeInBytes()));
    }
    EXPECT_EQ(firstGlyphs.size(), 3u);
    // The check boxes' Chinese captions are drawn on the face too.
    for (UINT id : {IDC_LOGIN_AUTO, IDC_LOGIN_MD5}) {
        RECT r;
        Form().GetDlgItem(id)->GetWindowRect(&r);
        Form().ScreenToClient(&r);
        EXPECT_GT(Count(shot, QRect(r.left + 20, r.top, r.right - r.left - 20, r.bottom - r.top),
                        IsInk),
                  15)
            << id;
    }
}

}  // namespace
