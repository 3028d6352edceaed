// The main window on two displays (the offscreen platform with a screen configuration),
// screen 1 on a display of its own: the hide and show paths take that screen with them.

#include "app/layers/MainWindowFixture.h"

#include "libs/uxora/CSystemTray.h"
#include "libs/mevik/render/MevikDisplay.h"
#include "libs/uxora/ini/UxoraIni.h"

using namespace mainwindowtest;

namespace {

class MainWindowDisplays : public MainWindowTest {
protected:
    void TearDown() override {
        MainWindowTest::TearDown();
        CSystemTray::SetTrayAvailableForTest(-1);
    }
};

TEST_F(MainWindowDisplays, HideAndShowTakeTheScreenOnItsOwnDisplayAlong) {
    // The application object reads the displays at its start.
    ASSERT_TRUE(InitMyDDraw());
    ASSERT_EQ(GetDDrawCount(), 2);
    CSystemTray::SetTrayAvailableForTest(1);
    WriteIniInt2("ScreenManager", "ScreenIsChild_1", 0, "data\\nuvro.ini");
    OpenLoggedIn();
    PumpFor(50);
    VideoLayoutManager* own = m_dlg->GetScreen(1);
    ASSERT_NE(own, nullptr);
    ASSERT_FALSE(own->IsChild());
    ASSERT_TRUE(own->IsWindowVisible());
    ASSERT_TRUE(m_dlg->IsMainWindowVisible());

    // The first hide is held past a tick of the main window's 1-s timers: nothing of theirs
    // brings the screen back.
    struct Toggle {
        const char* what;
        std::function<void()> run;
        int hiddenMs;
    };
    const Toggle toggles[] = {
        {"tray icon", [this] { m_dlg->SendMessage(WM_TRAY_NOTIFY, 0, 3); }, 1500},
        {"tray menu entry", [this] { m_dlg->SendMessage(WM_TRAY_NOTIFY, ID_TRAY_SHOW, 2); }, 30},
        {"F4", [this] { m_dlg->GetHotkeyManager().OnHotKey(HK_F4, 0); }, 30},
    };
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.what);
        t.run();
        PumpFor(t.hiddenMs);
        EXPECT_FALSE(m_dlg->IsWindowVisible());
        EXPECT_FALSE(own->IsWindowVisible()) << "the screen on its own display stays";
        t.run();
        PumpFor(30);
        EXPECT_TRUE(m_dlg->IsMainWindowVisible());
        EXPECT_TRUE(own->IsWindowVisible()) << "the screen on its own display stays hidden";
    }
}

}  // namespace
