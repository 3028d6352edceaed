// The main window as the keyboard manager's shortcut sink: shortcut keys through
// CHotkeyManager::OnHotKey reach the main window's operations while logged in, and only then.

#include "app/layers/MainWindowFixture.h"

#include "ui/navigation/CDialogMainTree.h"

using namespace mainwindowtest;

namespace {

class MainWindowHotkeys : public MainWindowTest {
protected:
    // Hands the key straight to the manager, so the tests depend neither on keyboard focus nor on
    // system key events.
    void Key(UINT key) { m_dlg->GetHotkeyManager().OnHotKey(key, 0); }
    // A pane that does not exist counts as hidden.
    bool PaneShown() {
        CDialogMainTree* pane = m_dlg->GetMainTreeDialog();
        return pane != nullptr && pane->IsWindowVisible();
    }
};

// Each key pressed twice: the state it toggles after the first and after the second press.
struct ToggleCase {
    const char* what;
    UINT key;
    // A plain function pointer, so the lambdas in the table cannot capture. They get the fixture
    // and the window as arguments instead.
    bool (*state)(MainWindowHotkeys&, TestMainDlg&);
    bool initial;
};

class MainWindowHotkeyToggle : public MainWindowHotkeys,
                               public ::testing::WithParamInterface<ToggleCase> {
public:
    // PaneShown is protected and the table's lambdas stand outside the class, so they reach it
    // through this public method.
    bool Pane() { return PaneShown(); }
};

TEST_P(MainWindowHotkeyToggle, KeyTogglesAndTogglesBack) {
    const ToggleCase& c = GetParam();
    OpenLoggedIn();
    PumpFor(50);
    // Checked before the first press, because a wrong starting state would make both later results
    // meaningless.
    ASSERT_EQ(c.state(*this, *m_dlg), c.initial);
    Key(c.key);
    PumpFor(50);
    EXPECT_EQ(c.state(*this, *m_dlg), !c.initial) << "first press";
    Key(c.key);
    PumpFor(50);
    EXPECT_EQ(c.state(*this, *m_dlg), c.initial) << "second press";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MainWindowHotkeyToggle,
    ::testing::Values(
        ToggleCase{"F2_setting", HK_F2, [](MainWindowHotkeys&, TestMainDlg& d) { return d.GetHotkeySink().ReadShowMainTree(); }, true},
        ToggleCase{"F2_pane", HK_F2,
                   [](MainWindowHotkeys& t, TestMainDlg&) {
                       // The cast holds because these cases are instantiated for this fixture
                       // alone.
                       return static_cast<MainWindowHotkeyToggle&>(t).Pane();
                   },
                   true},
        ToggleCase{"F4", HK_F4, [](MainWindowHotkeys&, TestMainDlg& d) { return d.IsMainWindowVisible(); }, true},
        ToggleCase{"F5", HK_F5, [](MainWindowHotkeys&, TestMainDlg& d) { return d.IsFullScreen(); }, false},
        ToggleCase{"I", 'I', [](MainWindowHotkeys&, TestMainDlg& d) { return d.GetHotkeySink().ReadShowVideoTitle(); }, true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(MainWindowHotkeys, QAsksTheExitQuestion) {
    OpenLoggedIn();
    bool asked = false;
    // Armed before the key press, which stays inside the box's loop until the box is answered. If
    // no box opens, asked remains false and the test fails.
    WhenBoxOpens([&asked](CDialogMessage* box) {
        asked = true;
        box->OnCancel();
    });
    Key('Q');
    EXPECT_TRUE(asked);
    EXPECT_EQ(m_dlg->GetState(), CMS_STATE_LOGGED_IN);
}

TEST_F(MainWindowHotkeys, ShortcutsDoNothingBeforeLogin) {
    // Without automatic login the login dialog stays open, which the next check confirms before
    // any key is sent.
    Open(false);
    ASSERT_NE(m_dlg->GetLoginDialog(), nullptr);
    for (UINT key : {static_cast<UINT>(HK_F2), static_cast<UINT>(HK_F5), static_cast<UINT>('I')}) {
        Key(key);
    }
    PumpFor(50);
    // These are the starting values from the toggle table. Each key is pressed just once, so a
    // shortcut that took effect would leave its state flipped.
    EXPECT_TRUE(m_dlg->GetHotkeySink().ReadShowMainTree());
    EXPECT_TRUE(m_dlg->GetHotkeySink().ReadShowVideoTitle());
    EXPECT_FALSE(m_dlg->IsFullScreen());
}

}  // namespace
