// Keys, sizes, regions, menus and the application object of the window layer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "platform/window/CDialog.h"
#include "platform/window/CMenu.h"
#include "platform/window/CWinApp.h"
#include "platform/window/CWnd.h"
#include "platform/window/DialogTemplate.h"
#include "support/QtTestEnvironment.h"

namespace {

// Feeds the window layer synthetic Qt events, direct calls and short timers, then checks what
// reaches the overridden handlers. InputWnd logs keys and sizes in order of arrival, so its
// vectors are cleared before the step being measured. Menu and dialog templates are registered by
// namespace-scope objects, which tie an id to a builder function before the tests load that id.
// The application and dialog tests run a blocking loop on the test thread, so whatever ends it
// must be arranged beforehand or come from a handler inside it.
class InputWnd : public CWnd {
public:
    struct Key {
        UINT msg;
        UINT code;
    };
    std::vector<Key> keys;
    std::vector<SIZE> sizes;
    void OnKeyDown(UINT vk, UINT, UINT) override { keys.push_back({WM_KEYDOWN, vk}); }
    void OnKeyUp(UINT vk, UINT, UINT) override { keys.push_back({WM_KEYUP, vk}); }
    void OnChar(UINT ch, UINT, UINT) override { keys.push_back({WM_CHAR, ch}); }
    void OnSize(UINT, int cx, int cy) override { sizes.push_back(SIZE{cx, cy}); }
};

TEST(WindowInput, QtKeysArriveAsVirtualKeysAndCharacters) {
    InputWnd w;
    ASSERT_TRUE(w.Create("k", WS_POPUP, RECT{0, 0, 50, 50}, nullptr));
    struct Case {
        int qtKey;
        const char* text;
        UINT vk;
        UINT ch;  // 0: no WM_CHAR
    };
    // Return and Enter carry the text "\r" but still expect no WM_CHAR. Letters arrive as the
    // upper-case virtual key with the typed character apart: 'A' and 'a'. VK_F1 + 4 is F5, as the
    // function key codes are consecutive.
    const Case cases[] = {
        {Qt::Key_Left, "", VK_LEFT, 0},       {Qt::Key_Down, "", VK_DOWN, 0},
        {Qt::Key_Return, "\r", VK_RETURN, 0}, {Qt::Key_Enter, "\r", VK_RETURN, 0},
        {Qt::Key_Escape, "", VK_ESCAPE, 0},   {Qt::Key_A, "a", 'A', 'a'},
        {Qt::Key_7, "7", '7', '7'},           {Qt::Key_F5, "", VK_F1 + 4, 0},
        {Qt::Key_Space, " ", VK_SPACE, ' '},  {Qt::Key_PageDown, "", VK_NEXT, 0},
    };
    for (const Case& c : cases) {
        w.keys.clear();
        QKeyEvent press(QEvent::KeyPress, c.qtKey, Qt::NoModifier, QString::fromLatin1(c.text));
        QKeyEvent release(QEvent::KeyRelease, c.qtKey, Qt::NoModifier, QString::fromLatin1(c.text));
        // sendEvent delivers before it returns, so the log is complete without pumping the event
        // loop.
        QApplication::sendEvent(w.GetWidget(), &press);
        QApplication::sendEvent(w.GetWidget(), &release);
        // Stops the test here, since front() and back() below must not be called on an empty
        // vector.
        ASSERT_GE(w.keys.size(), 2u) << c.qtKey;
        EXPECT_EQ(w.keys.front().msg, WM_KEYDOWN);
        EXPECT_EQ(w.keys.front().code, c.vk) << c.qtKey;
        EXPECT_EQ(w.keys.back().msg, WM_KEYUP);
        // A printable key gives exactly three entries, with WM_CHAR between down and up. A fourth
        // entry would make this false and fail the cases that expect a character.
        bool hasChar = w.keys.size() == 3 && w.keys[1].msg == WM_CHAR;
        EXPECT_EQ(hasChar, c.ch != 0) << c.qtKey;
        if (hasChar) {
            EXPECT_EQ(w.keys[1].code, c.ch);
        }
    }
}

TEST(WindowInput, SizeHandlerSeesNewClientSize) {
    InputWnd parent;
    ASSERT_TRUE(parent.Create("p", WS_POPUP, RECT{0, 0, 300, 200}, nullptr));
    InputWnd child;
    // The child starts at 20 by 20 (25 - 5), so the later move to 120 by 80 is a real change of
    // size.
    ASSERT_TRUE(child.Create("c", WS_CHILD | WS_VISIBLE, RECT{5, 5, 25, 25}, &parent, 9));
    // Qt holds back resize events of hidden widgets, so the windows are shown before the move is
    // measured.
    parent.ShowWindow(SW_SHOW);
    child.sizes.clear();
    child.MoveWindow(10, 20, 120, 80);
    ASSERT_FALSE(child.sizes.empty());
    // Only the last reported size is judged; intermediate ones may come before it.
    EXPECT_EQ(child.sizes.back().cx, 120);
    EXPECT_EQ(child.sizes.back().cy, 80);
    RECT r;
    child.GetClientRect(&r);
    EXPECT_EQ(r.right, 120);
    EXPECT_EQ(r.bottom, 80);
    POINT p{0, 0};
    child.ClientToScreen(&p);
    POINT q{0, 0};
    parent.ClientToScreen(&q);
    // Subtracting the two client origins gives the child's place in its parent, wherever the
    // parent sits on the screen.
    EXPECT_EQ(p.x - q.x, 10);
    EXPECT_EQ(p.y - q.y, 20);
}

TEST(WindowInput, WindowRegionBecomesTheWidgetMask) {
    CWnd w;
    ASSERT_TRUE(w.Create("r", WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
    CRgn rgn;
    rgn.CreateEllipticRgn(0, 0, 100, 100);
    w.SetWindowRgn(&rgn);
    // The ellipse has its centre at (50, 50) and a radius of 50. The point (1, 1) lies about 69
    // from the centre, so it is cut off although it is inside the window's rectangle.
    EXPECT_FALSE(w.GetWidget()->mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(w.GetWidget()->mask().contains(QPoint(50, 50)));
    w.SetWindowRgn(nullptr);
    // An empty mask means an unshaped widget in Qt, not an invisible one.
    EXPECT_TRUE(w.GetWidget()->mask().isEmpty());
}

void TrayMenu(CMenu& bar) {
    auto sub = std::make_unique<CMenu>();
    sub->CreatePopupMenu();
    sub->AppendMenu(MF_STRING, 32771, "show");
    sub->AppendMenu(MF_SEPARATOR);
    sub->AppendMenu(MF_STRING, 32772, "exit");
    // The popup's ownership moves into the bar, so sub must not be used after this call.
    bar.AppendPopup("tray", std::move(sub));
}
MenuTemplateRegistrar g_menu(63145, TrayMenu);

class CommandWnd : public CWnd {
public:
    std::vector<UINT> commands;
    BOOL OnCommand(WPARAM w, LPARAM) override {
        // Only the low word of wParam, the command id, is kept.
        commands.push_back(LOWORD(static_cast<DWORD>(w)));
        return TRUE;
    }
};

TEST(Menus, RegistryMenusChooseAndReportCommands) {
    CMenu menu;
    EXPECT_FALSE(menu.LoadMenu(1));
    ASSERT_TRUE(menu.LoadMenu(63145));
    CMenu* sub = menu.GetSubMenu(0);
    ASSERT_NE(sub, nullptr);
    // The separator counts as an item and holds position 1, where its id reads as -1.
    EXPECT_EQ(sub->GetMenuItemCount(), 3);
    EXPECT_EQ(sub->GetMenuItemID(0), 32771);
    EXPECT_EQ(sub->GetMenuItemID(1), -1);
    EXPECT_EQ(sub->GetMenuString(32772, MF_BYCOMMAND), "exit");
    CommandWnd owner;
    ASSERT_TRUE(owner.Create("o", WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
    // Set before each TrackPopupMenu call, since no user is there to pick an entry.
    CMenu::SetTestChoice(32772);
    EXPECT_TRUE(sub->TrackPopupMenu(TPM_LEFTALIGN, 0, 0, &owner));
    EXPECT_EQ(owner.commands, std::vector<UINT>{32772});
    // A disabled entry cannot be chosen; TPM_RETURNCMD returns instead of sending.
    sub->EnableMenuItem(32772, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_EQ(sub->GetMenuState(32772, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    CMenu::SetTestChoice(32772);
    // 0 stands for no choice, so a grayed entry reads like a dismissed menu.
    EXPECT_EQ(sub->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), 0u);
    CMenu::SetTestChoice(32771);
    EXPECT_EQ(sub->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), 32771u);
    // Still the one command from the first call: neither TPM_RETURNCMD call sent anything to the
    // owner.
    EXPECT_EQ(owner.commands.size(), 1u);
    sub->CheckMenuItem(32771, MF_BYCOMMAND | MF_CHECKED);
    EXPECT_EQ(sub->GetMenuState(32771, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
}

// An application whose main window closes itself from a timer.
class TimedApp : public CWinApp {
public:
    class Main : public CWnd {
    public:
        void OnTimer(UINT_PTR) override {
            // The timer stops first so that it cannot post a second close. Posting lets this
            // handler return before the window is closed.
            KillTimer(1);
            PostMessage(WM_CLOSE);
        }
    };
    BOOL InitInstance() override {
        initialised = true;
        if (!m_main.Create("main", WS_POPUP, RECT{0, 0, 100, 100}, nullptr)) {
            return FALSE;
        }
        m_pMainWnd = &m_main;
        m_main.SetTimer(1, 20);
        return TRUE;
    }
    int ExitInstance() override {
        exited = true;
        // Run passes this value back to its caller as the exit code.
        return 7;
    }
    Main m_main;
    bool initialised = false;
    bool exited = false;
};

TEST(Application, LoopEndsWithTheMainWindow) {
    TimedApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(app.Run(0, nullptr), 7);
    EXPECT_TRUE(app.initialised);
    EXPECT_TRUE(app.exited);
    // The zero handle shows that the close destroyed the window while its CWnd object lives on in
    // app.
    EXPECT_EQ(app.m_main.GetSafeHwnd(), 0u);
}

TEST(Application, FailedInitialisationSkipsTheLoop) {
    // InitInstance is not overridden, so the base result counts as the failure. Run must still
    // call ExitInstance, whose 3 it returns.
    class NoInit : public CWinApp {
    public:
        int ExitInstance() override { return 3; }
    } app;
    EXPECT_EQ(app.Run(0, nullptr), 3);
}

void SmallTemplate(DialogTemplate& t) {
    t.width = 100;
    t.height = 60;
}
DialogTemplateRegistrar g_small(63001, SmallTemplate);

TEST(ModalEdges, EndInInitDestroyDuringRunAndClose) {
    struct EndsInInit : CDialog {
        EndsInInit() : CDialog(63001, nullptr) {}
        BOOL OnInitDialog() override {
            // The result is set before the modal loop has begun, and DoModal must still return it.
            EndDialog(42);
            return TRUE;
        }
    } a;
    EXPECT_EQ(a.DoModal(), 42);

    struct DestroysItself : CDialog {
        DestroysItself() : CDialog(63001, nullptr) {}
        BOOL OnInitDialog() override {
            SetTimer(1, 10);
            return TRUE;
        }
        void OnTimer(UINT_PTR) override { DestroyWindow(); }
    } b;
    EXPECT_EQ(b.DoModal(), IDCANCEL);  // ended without a result

    CDialog c(63001, nullptr);
    // Armed before DoModal, which blocks; the shot fires inside its loop.
    QTimer::singleShot(10, [&] { c.PostMessage(WM_CLOSE); });
    EXPECT_EQ(c.DoModal(), IDCANCEL);
    // The same object runs again.
    QTimer::singleShot(10, [&] { c.EndDialog(IDOK); });
    // IDOK shows that the IDCANCEL of the previous run was not carried over.
    EXPECT_EQ(c.DoModal(), IDOK);
}

}  // namespace
