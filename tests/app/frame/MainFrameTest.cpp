// The frame inside the real main window, logged in on the fake management server: the bar
// in and out of a room joined on the fake meeting server, the exit command in each busy
// state, and the two keyboard panes driven by WM_HOTKEY.
#include "app/layers/MainWindowFixture.h"
#include "libs/uxora/Language.h"

namespace mainwindowtest {
namespace {

class FrameMainDlg : public TestMainDlg {
public:
    using CNUVRODlg::OnBarCommand;
    std::vector<std::pair<bool, bool>> hangUps;
    void HangUpCall(bool notify, bool closeWindows) override {
        hangUps.emplace_back(notify, closeWindows);
        TestMainDlg::HangUpCall(notify, closeWindows);
    }
};

class MainFrameTest : public MainWindowTest {
protected:
    void OpenFrame() {
        WriteForm(true);
        auto dlg = std::make_unique<FrameMainDlg>();
        m_frame = dlg.get();
        m_dlg = std::move(dlg);
        m_dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
        ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
        ASSERT_TRUE(WaitLoggedIn());
    }
    std::vector<int> Bar() const {
        return std::vector<int>(m_dlg->GetBarCommands(), m_dlg->GetBarCommands() + m_dlg->GetBarCount());
    }
    void Key(UINT key) { m_dlg->SendMessage(WM_HOTKEY, key, 0); }

    FrameMainDlg* m_frame = nullptr;
};

const char* Text(const char* key) { return GetLanguageString("NUVRO", key); }

TEST_F(MainFrameTest, BarSwapsEntriesOneAndTwoInAndOutOfARoom) {
    OpenFrame();
    const std::vector<int> outside{14, 2, 5, 6, 7, 12, 13};
    EXPECT_EQ(Bar(), outside);

    FakeMeetingServer meeting;
    ASSERT_TRUE(meeting.Start());
    ASSERT_TRUE(JoinRoom(meeting));
    ASSERT_TRUE(PumpUntil([this] { return m_dlg->IsInMeeting(); }, kWaitMs));
    ASSERT_TRUE(PumpUntil([this] { return Bar()[1] == 15; }, kWaitMs));
    EXPECT_EQ(Bar(), (std::vector<int>{14, 15, 4, 6, 7, 12, 13}));

    m_dlg->LeaveMeeting();
    ASSERT_TRUE(PumpUntil([this] { return !m_dlg->IsInMeeting() && Bar()[1] == 2; }, kWaitMs));
    EXPECT_EQ(Bar(), outside);
    meeting.Stop();
}

TEST_F(MainFrameTest, ExitCommandAsksToEndACallAndOtherwiseRunsTheExitAction) {
    OpenFrame();
    // Idle: the exit action's box.
    std::string title;
    WhenBoxOpens([&](CDialogMessage* box) {
        title = box->m_strTitle;
        box->EndDialog(IDCANCEL);
    });
    m_frame->OnBarCommand(MAIN_BAR_EXIT);
    EXPECT_EQ(title, Text("main_bottom_btn_exit"));
    EXPECT_TRUE(m_frame->hangUps.empty());

    // In a call: "quit_my_session" for 10 s; cancel keeps the call, OK hangs it up.
    m_dlg->SetBusyState(BUSY_CALL);
    for (int answer : {IDCANCEL, IDOK}) {
        int countdown = 0;
        title.clear();
        WhenBoxOpens([&](CDialogMessage* box) {
            title = box->m_strTitle;
            countdown = box->m_nCountdown;
            box->EndDialog(answer);
        });
        m_frame->OnBarCommand(MAIN_BAR_EXIT);
        EXPECT_EQ(title, Text("quit_my_session"));
        EXPECT_EQ(countdown, 10);
    }
    ASSERT_EQ(m_frame->hangUps.size(), 1u);
    EXPECT_EQ(m_frame->hangUps[0], std::make_pair(true, true));

    // In a meeting: the exit action asks to leave the room in its pop-up.
    m_dlg->SetBusyState(BUSY_MEETING);
    m_frame->OnBarCommand(MAIN_BAR_EXIT);
    ASSERT_NE(m_dlg->GetPopup(), nullptr);
    EXPECT_EQ(m_dlg->GetPopup()->m_strText, Text("quit_room_message"));
    EXPECT_EQ(m_frame->hangUps.size(), 1u);
    m_dlg->SetBusyState(BUSY_NONE);
}

// In a room joined on the fake meeting server the busy state is the room's: the command runs
// the exit action, whose question is the room's pop-up, not the exit box, and the command
// itself neither hangs up nor leaves the room.
TEST_F(MainFrameTest, ExitCommandInAJoinedRoomAsksToLeaveTheRoom) {
    OpenFrame();
    FakeMeetingServer meeting;
    ASSERT_TRUE(meeting.Start());
    ASSERT_TRUE(JoinRoom(meeting));
    ASSERT_TRUE(PumpUntil([this] { return m_dlg->IsInMeeting(); }, kWaitMs));
    // A modal box would hold the command until answered: this one answers it, and says so.
    bool boxOpened = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&boxOpened] {
        if (CDialogMessage* box = OpenBox(); box && box->IsModal()) {
            boxOpened = true;
            box->EndDialog(IDCANCEL);
        }
    });
    closer.start(10);
    m_frame->OnBarCommand(MAIN_BAR_EXIT);
    ASSERT_NE(m_dlg->GetPopup(), nullptr);
    EXPECT_EQ(m_dlg->GetPopup()->m_strTitle, Text("room_type_meeting"));
    EXPECT_EQ(m_dlg->GetPopup()->m_strText, Text("quit_room_message"));
    PumpFor(200);
    EXPECT_FALSE(boxOpened) << "a modal box ran";
    EXPECT_TRUE(m_frame->hangUps.empty());
    EXPECT_EQ(m_dlg->GetMeetingState(), 2);
    EXPECT_FALSE(meeting.IsClosed(0));
    EXPECT_EQ(m_dlg->quits, 0);
    m_dlg->ClosePopupMessage();
    m_dlg->LeaveMeeting();
    PumpFor(100);
    meeting.Stop();
}

TEST_F(MainFrameTest, PanesWrapWithLeftAndRightAndHandOverWithUpAndDown) {
    OpenFrame();
    CHotkeyManager& keys = m_dlg->GetHotkeyManager();
    keys.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
    ASSERT_EQ(keys.GetCurrentSlot(), HOTKEY_SLOT_COMMAND_BAR);
    ASSERT_EQ(m_dlg->GetItemIndex(), 0);
    for (int i = 1; i <= 7; ++i) {
        Key(HK_RIGHT);
        EXPECT_EQ(m_dlg->GetItemIndex(), i % 7) << i;
    }
    Key(HK_UP);
    const int above = keys.GetCurrentSlot();
    EXPECT_NE(above, HOTKEY_SLOT_COMMAND_BAR);
    EXPECT_LT(above, HOTKEY_SLOT_COMMAND_BAR);
    EXPECT_NE(above, HOTKEY_SLOT_TITLE_BUTTONS);

    keys.ActivateSlot(HOTKEY_SLOT_TITLE_BUTTONS, 0);
    m_dlg->SetItemIndex(0);
    Key(HK_LEFT);
    EXPECT_EQ(m_dlg->GetItemIndex(), 4);
    Key(HK_RIGHT);
    EXPECT_EQ(m_dlg->GetItemIndex(), 0);
    Key(HK_DOWN);
    EXPECT_GT(keys.GetCurrentSlot(), HOTKEY_SLOT_TITLE_BUTTONS);
    EXPECT_NE(keys.GetCurrentSlot(), HOTKEY_SLOT_COMMAND_BAR);

    // Reached backwards, the title items start on full screen; the bar on its last entry.
    keys.ActivateSlot(HOTKEY_SLOT_TITLE_BUTTONS, 1);
    EXPECT_EQ(m_dlg->GetItemIndex(), 3);
    keys.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 1);
    EXPECT_EQ(m_dlg->GetItemIndex(), 6);
}

}  // namespace
}  // namespace mainwindowtest
