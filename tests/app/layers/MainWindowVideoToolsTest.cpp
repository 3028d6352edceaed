// The video manager in the main window against the fake management server: F9 and the bar's
// command open one panel with the granted camera count, F9 again and its Esc close it, the
// keyboard goes back to the command bar, a room keeps it shut, a logout and the teardown with
// it open destroy it; the event report's close code and the server's event types with no
// report open change nothing.
#include "app/layers/MainWindowFixture.h"
#include "app/NuvroMessages.h"
#include "ui/dialogs/CDialogSendChannelEvent.h"
#include "ui/dialogs/CDialogVideoManager.h"

namespace {

using mainwindowtest::MainWindowTest;

class MainWindowVideoTools : public MainWindowTest {
protected:
    CDialogVideoManager* Panel() { return m_dlg->GetVideoManagerDialog(); }
    int Focus() { return m_dlg->GetHotkeyManager().GetCurrentSlot(); }
    void Key(UINT key) {
        m_dlg->GetHotkeyManager().OnHotKey(key, 0);
        PumpFor(20);
    }
};

TEST_F(MainWindowVideoTools, F9OpensOnePanelAndClosesIt) {
    OpenLoggedIn();
    Key(HK_F9);
    CDialogVideoManager* panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(m_dlg->IsVideoManagerOpen());
    EXPECT_EQ(panel->GetParent(), m_dlg.get());
    EXPECT_TRUE(panel->IsWindowVisible());
    EXPECT_EQ(Focus(), HOTKEY_SLOT_VIDEO_MANAGER);
    // The login reply grants one camera.
    EXPECT_TRUE(panel->GetButton(IDC_VIDEO_MANAGER_CAMERA0)->IsWindowEnabled());
    EXPECT_FALSE(panel->GetButton(IDC_VIDEO_MANAGER_CAMERA0 + 1)->IsWindowEnabled());
    m_dlg->ShowVideoManagerDialog();
    EXPECT_EQ(Panel(), panel);
    Key(HK_F9);
    EXPECT_EQ(Panel(), nullptr);
    EXPECT_EQ(Focus(), HOTKEY_SLOT_COMMAND_BAR);
}

TEST_F(MainWindowVideoTools, EscapeClosesThroughItsCodeAndASecondCodeOnlyMovesTheFocus) {
    OpenLoggedIn();
    m_dlg->ShowVideoManagerDialog();
    ASSERT_NE(Panel(), nullptr);
    Key(HK_ESCAPE);
    ASSERT_TRUE(PumpUntil([this] { return Panel() == nullptr; }));
    EXPECT_EQ(Focus(), HOTKEY_SLOT_COMMAND_BAR);
    m_dlg->OnChildDialogNotify(DLGCODE_VIDEO_MANAGER, 0);
    EXPECT_EQ(Panel(), nullptr);
    // Only result 0 closes.
    m_dlg->ShowVideoManagerDialog();
    m_dlg->OnChildDialogNotify(DLGCODE_VIDEO_MANAGER, 1);
    EXPECT_NE(Panel(), nullptr);
}

TEST_F(MainWindowVideoTools, NoPanelInARoom) {
    OpenLoggedIn();
    FakeMeetingServer meeting;
    ASSERT_TRUE(meeting.Start());
    ASSERT_TRUE(JoinRoom(meeting));
    Key(HK_F9);
    m_dlg->ShowVideoManagerDialog();
    EXPECT_EQ(Panel(), nullptr);
}

TEST_F(MainWindowVideoTools, LogoutDestroysAnOpenPanel) {
    OpenLoggedIn();
    m_dlg->ShowVideoManagerDialog();
    ASSERT_NE(Panel(), nullptr);
    m_dlg->Logout();
    EXPECT_EQ(Panel(), nullptr);
    EXPECT_NE(m_dlg->GetLoginDialog(), nullptr);
}

TEST_F(MainWindowVideoTools, TeardownDestroysAnOpenPanel) {
    OpenLoggedIn();
    m_dlg->ShowVideoManagerDialog();
    ASSERT_NE(Panel(), nullptr);
    m_dlg->DestroyWindow();
    EXPECT_EQ(Panel(), nullptr);
}

TEST_F(MainWindowVideoTools, EventCodeAndTypesWithoutAReportChangeNothing) {
    OpenLoggedIn();
    const BYTE types[] = {1, 0, 0, 0, 7, 0, 0, 0, 1, 'a'};
    m_dlg->OnEventTypeList(types, sizeof(types));
    m_dlg->OnChildDialogNotify(DLGCODE_SEND_CHANNEL_EVENT, 0);
    EXPECT_EQ(m_dlg->GetSendChannelEventDialog(), nullptr);
    // A cell that does not exist gives no snapshot and no report.
    m_dlg->ShowSendChannelEventDialog(2, 0, 3);
    EXPECT_EQ(m_dlg->GetSendChannelEventDialog(), nullptr);
}

}  // namespace
