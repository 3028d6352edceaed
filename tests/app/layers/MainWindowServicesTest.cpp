// The main window's services against the fake management server: the close notifications
// with their results and focus, the tray icon's menu and toggle, the hide that minimises
// without a tray, and the update check from the version message to the updater's start.

#include "app/layers/MainWindowFixture.h"

#include "app/update/RecordingUpdater.h"
#include "app/update/UpdateCheck.h"
#include "libs/uxora/CSystemTray.h"

using namespace mainwindowtest;

namespace {

// The main window with the layers' close operations recorded and an updater of the test's.
class ServicesDlg : public TestMainDlg {
public:
    // Filled by the overrides below in the order the main window calls them, so a test can compare
    // both which operation ran and that nothing else did.
    std::vector<std::string> actions;
    std::string updater;

    // These overrides record the call and do not pass it on to the base class, so no layer has to
    // be open for a close to be observed.
    void CloseCallDialog() override { actions.push_back("call"); }
    void CloseBroadcastDialog() override { actions.push_back("broadcast"); }
    void CloseChannelControlDialog() override { actions.push_back("channel control"); }
    void ShowPTZBar(bool on) override { actions.push_back(on ? "ptz on" : "ptz off"); }
    void ReleaseUserChat(DWORD peer) override { actions.push_back("chat " + std::to_string(peer)); }
    void TitleButton(int index) { OnTitleButton(index); }

protected:
    // Read from the member when asked, so a test can place or leave out the file at that path
    // after the window has been created.
    std::string GetUpdaterPath() override { return updater; }
};

class MainWindowServices : public MainWindowTest {
protected:
    // The update port is a global that the version message changes. Resetting it keeps a port such
    // as 7000 from one test out of the next one's checks.
    void SetUp() override {
        MainWindowTest::SetUp();
        g_nUpdatePort = UPDATE_DEFAULT_PORT;
    }
    // The base tears down first, while the tray setting of the test still holds. The setting is
    // static, so a forced 0 or 1 would otherwise carry over into later tests.
    void TearDown() override {
        MainWindowTest::TearDown();
        CSystemTray::SetTrayAvailableForTest(-1);
    }
    // The form's settings are written and the updater path and timing are set before Create, so
    // the window starts with them. The ASSERT in here returns from this helper and does not stop
    // the calling test.
    void OpenServices(bool autoLogin) {
        WriteForm(autoLogin);
        auto dlg = std::make_unique<ServicesDlg>();
        // Taken before the move, because m_dlg holds the base type and cannot reach the recorded
        // actions or the updater path.
        m_services = dlg.get();
        m_services->updater = UpdaterPathIn(m_root);
        m_dlg = std::move(dlg);
        m_dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
        ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
    }
    void OpenServicesLoggedIn() {
        OpenServices(true);
        ASSERT_TRUE(WaitLoggedIn());
        // Gives work still queued after the login time to run, so that it does not mix with what
        // the test does next.
        PumpFor(50);
    }
    int Focus() { return m_dlg->GetHotkeyManager().GetCurrentSlot(); }
    // SendMessage returns after the handler has run; the pump afterwards lets anything the handler
    // posted finish before the test looks at the result.
    void Notify(int code, LPARAM result) {
        m_dlg->SendMessage(WM_CHILD_DIALOG_NOTIFY, static_cast<WPARAM>(code), result);
        PumpFor(30);
    }
    // With code 2 arg is a menu id; codes 1 and 3 are sent with 0. Code 1 goes ahead of each
    // reading of the menu's check mark, and code 3 is the click on the icon that toggles the
    // window.
    void Tray(WPARAM arg, LPARAM code) {
        m_dlg->SendMessage(WM_TRAY_NOTIFY, arg, code);
        PumpFor(30);
    }

    // Does not own the window: m_dlg does, and this pointer is valid no longer than that object.
    ServicesDlg* m_services = nullptr;
};

// ---- Close notifications ----

constexpr int kUnchanged = -1;
// lParam of the pop-up's answer: its own serial is filled in by the test.
constexpr LPARAM kOwnSerialAccept = -100;

// One notification and its outcome. popupClosed is read only in rows that open a pop-up. Besides
// the names listed below, action may be "answer": one entry in popupResults and no close
// operation.
struct NotifyCase {
    const char* what;
    int code;
    LPARAM result;
    bool popupOpen;
    bool popupClosed;
    int focus;           // the slot afterwards, from slot 1 (title buttons)
    const char* action;  // the close operation that ran, "" none; "logout", "quit"
};

class MainWindowNotify : public MainWindowServices,
                         public ::testing::WithParamInterface<NotifyCase> {};

// The starting slot is set after the login and the pop-up, so neither decides the focus the row
// begins with. The logout and quit rows return early, and their focus and recorded actions are not
// compared.
TEST_P(MainWindowNotify, Table) {
    const NotifyCase& c = GetParam();
    OpenServicesLoggedIn();
    if (c.popupOpen) {
        m_dlg->ShowPopupMessage(POPUP_CONFIRM, "t", "x", RGB(0, 0, 0), 60, 0, 0, 0, 0, 0);
        ASSERT_NE(m_dlg->GetPopup(), nullptr);
    }
    m_dlg->GetHotkeyManager().ActivateSlot(HOTKEY_SLOT_TITLE_BUTTONS, 0);
    ASSERT_EQ(Focus(), HOTKEY_SLOT_TITLE_BUTTONS);
    // Drops whatever the login and the pop-up caused, leaving the calls made by the notification
    // itself.
    m_services->actions.clear();
    // The serial exists only once the pop-up is open, so the table holds a marker that is replaced
    // here. No other row may use -100 as its result.
    const LPARAM result =
        c.result == kOwnSerialAccept ? MakePopupAnswer(m_dlg->GetPopupSerial(), 1) : c.result;

    Notify(c.code, result);

    const std::string action = c.action;
    if (c.popupOpen) {
        // Checks both directions: the pop-up must be gone when popupClosed is set and must still
        // be there when it is not.
        EXPECT_EQ(m_dlg->GetPopup() == nullptr, c.popupClosed);
    }
    if (action == "logout") {
        EXPECT_NE(m_dlg->GetLoginDialog(), nullptr);
        EXPECT_NE(m_dlg->GetState(), CMS_STATE_LOGGED_IN);
        return;
    }
    EXPECT_EQ(m_dlg->GetLoginDialog(), nullptr);
    EXPECT_EQ(m_dlg->quits, action == "quit" ? 1 : 0);
    if (action == "quit") {
        return;
    }
    EXPECT_EQ(Focus(), c.focus == kUnchanged ? HOTKEY_SLOT_TITLE_BUTTONS : c.focus);
    // An accepted pop-up answer shows up in popupResults and not in actions, so "answer" expects
    // an empty list here and one result below.
    const std::vector<std::string> expected =
        action.empty() || action == "answer" ? std::vector<std::string>{} : std::vector<std::string>{action};
    EXPECT_EQ(m_services->actions, expected);
    EXPECT_EQ(m_dlg->popupResults.size(), action == "answer" ? 1u : 0u);
}

constexpr int kBar = HOTKEY_SLOT_COMMAND_BAR;

// Neighbouring rows pair a result that acts with one that does not, as call_0 and call_2_nothing.
// Codes 0, 28 and -1 lie outside the handled ones. For code 26 the result is the peer: 7002 is
// recorded as "chat 7002", with the pop-up and the focus left alone. The replaced answer carries
// serial 0, which must differ from the open pop-up's serial.
INSTANTIATE_TEST_SUITE_P(
    Codes, MainWindowNotify,
    ::testing::Values(
        NotifyCase{"main_ui", 1, 5, false, false, kBar, ""},
        NotifyCase{"logout_1_logs_out", 2, 1, true, true, kUnchanged, "logout"},
        NotifyCase{"logout_3_quits", 2, 3, false, false, kUnchanged, "quit"},
        NotifyCase{"logout_0_nothing", 2, 0, false, false, kUnchanged, ""},
        NotifyCase{"logout_5_nothing", 2, 5, false, false, kUnchanged, ""},
        NotifyCase{"setting_0", 3, 0, false, false, kBar, ""},
        NotifyCase{"setting_1_nothing", 3, 1, false, false, kUnchanged, ""},
        NotifyCase{"layout_setting_0", 4, 0, false, false, kBar, ""},
        NotifyCase{"popup_answer_of_the_open_one", 5, kOwnSerialAccept, true, true, kBar, "answer"},
        NotifyCase{"popup_answer_of_a_replaced_one", 5, MakePopupAnswer(0, 1), true, false, kUnchanged, ""},
        NotifyCase{"call_0", 6, 0, false, false, kBar, "call"},
        NotifyCase{"call_2_nothing", 6, 2, false, false, kUnchanged, ""},
        NotifyCase{"meeting_list_0", 7, 0, false, false, kBar, ""},
        NotifyCase{"meeting_manager_0", 8, 0, false, false, kBar, ""},
        NotifyCase{"video_manager_0", 9, 0, false, false, kBar, ""},
        NotifyCase{"audio_manager_0", 10, 0, false, false, kBar, ""},
        NotifyCase{"audio_manager_1_nothing", 10, 1, false, false, kUnchanged, ""},
        NotifyCase{"ptz_bar_0", 11, 0, false, false, kBar, "ptz off"},
        NotifyCase{"member_control_0", 12, 0, false, false, kBar, ""},
        NotifyCase{"channel_control_0", 13, 0, false, false, kBar, "channel control"},
        NotifyCase{"channel_control_1_nothing", 13, 1, false, false, kUnchanged, ""},
        NotifyCase{"register_manager_any", 14, 7, false, false, kBar, ""},
        NotifyCase{"vote_recv_any", 17, 1, false, false, kBar, ""},
        NotifyCase{"broadcast_extra_0", 18, 0, false, false, kUnchanged, ""},
        NotifyCase{"broadcast_any", 19, 3, false, false, kBar, "broadcast"},
        NotifyCase{"code_20_nothing", 20, 0, true, false, kUnchanged, ""},
        NotifyCase{"move_to_any", 21, 2, false, false, kBar, ""},
        NotifyCase{"remote_setting_any", 22, 5, false, false, kBar, ""},
        NotifyCase{"password_any", 23, 1, false, false, kBar, ""},
        NotifyCase{"meeting_channel_manager_0", 24, 0, false, false, kUnchanged, ""},
        NotifyCase{"h323_manager_any", 25, 1, false, false, kBar, ""},
        NotifyCase{"chat_releases_the_peer", 26, 7002, true, false, kUnchanged, "chat 7002"},
        NotifyCase{"send_channel_event_any", 27, 4, false, false, kUnchanged, ""},
        NotifyCase{"code_0_nothing", 0, 0, true, false, kUnchanged, ""},
        NotifyCase{"code_28_nothing", 28, 0, true, false, kUnchanged, ""},
        NotifyCase{"code_negative_nothing", -1, 0, true, false, kUnchanged, ""}),
    [](const auto& info) { return std::string(info.param.what); });

// The logged-in rows for a closed settings window end on the command bar; with the login form open
// the same close has to end on the form's slot.
TEST_F(MainWindowServices, SettingCloseGivesTheFocusToTheOpenLoginForm) {
    OpenServices(false);
    ASSERT_NE(m_dlg->GetLoginDialog(), nullptr);
    m_dlg->GetHotkeyManager().ActivateSlot(HOTKEY_SLOT_TITLE_BUTTONS, 0);
    Notify(DLGCODE_SETTING, 0);
    EXPECT_EQ(Focus(), HOTKEY_SLOT_LOGIN);
}

// ---- Tray ----

TEST_F(MainWindowServices, TrayDoesNothingWhileTheFormIsOpen) {
    // Forced before the window is created, so the result does not depend on whether the desktop
    // running the test has a tray.
    CSystemTray::SetTrayAvailableForTest(1);
    OpenServices(false);
    // The tray comes once the form has painted.
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetTray().IsVisible(); }));
    // Each on its own: two toggles would cancel out.
    Tray(ID_TRAY_SHOW, 2);
    EXPECT_FALSE(m_dlg->IsWindowVisible()) << "menu entry";
    Tray(0, 3);
    EXPECT_FALSE(m_dlg->IsWindowVisible()) << "icon";
    ASSERT_NE(m_dlg->GetLoginDialog(), nullptr);
    EXPECT_TRUE(m_dlg->GetLoginDialog()->IsWindowVisible());
    Tray(0, 1);
    EXPECT_TRUE(m_dlg->GetTray().IsMenuItemChecked(ID_TRAY_SHOW)) << "the form is shown";
}

// Each step starts from the visibility the step before left behind, so the toggles cannot be
// reordered or dropped singly.
TEST_F(MainWindowServices, TrayTogglesTheMainWindowAndChecksShowWhileItIsShown) {
    CSystemTray::SetTrayAvailableForTest(1);
    OpenServicesLoggedIn();
    ASSERT_TRUE(m_dlg->IsMainWindowVisible());
    Tray(0, 1);
    EXPECT_TRUE(m_dlg->GetTray().IsMenuItemChecked(ID_TRAY_SHOW));

    Tray(ID_TRAY_SHOW, 2);
    EXPECT_FALSE(m_dlg->IsWindowVisible()) << "hidden, not minimised, with a tray";
    Tray(0, 1);
    EXPECT_FALSE(m_dlg->GetTray().IsMenuItemChecked(ID_TRAY_SHOW));

    Tray(0, 3);
    EXPECT_TRUE(m_dlg->IsMainWindowVisible());
    // The id must belong to neither menu entry; a new entry at this offset would need another
    // number here.
    Tray(ID_TRAY_SHOW + 5, 2);
    EXPECT_TRUE(m_dlg->IsMainWindowVisible()) << "other ids are ignored";

    // The title bar's hide and F4 hide the windows; the tray brings them back.
    m_services->TitleButton(0);
    PumpFor(30);
    EXPECT_FALSE(m_dlg->IsWindowVisible());
    // F4 has to start from a shown window, or the check after it would pass without F4 having
    // hidden anything.
    Tray(0, 3);
    m_dlg->GetHotkeyManager().OnHotKey(HK_F4, 0);
    PumpFor(30);
    EXPECT_FALSE(m_dlg->IsWindowVisible());
}

TEST_F(MainWindowServices, TrayExitAsksTheExitQuestion) {
    CSystemTray::SetTrayAvailableForTest(1);
    OpenServicesLoggedIn();
    bool asked = false;
    // The answer is arranged first, because the box opens and is cancelled while the Tray call
    // below is still running.
    WhenBoxOpens([&asked](CDialogMessage* box) {
        asked = true;
        box->OnCancel();
    });
    Tray(ID_TRAY_EXIT, 2);
    EXPECT_TRUE(asked);
    EXPECT_EQ(m_dlg->GetState(), CMS_STATE_LOGGED_IN);
    EXPECT_EQ(m_dlg->quits, 0);
}

TEST_F(MainWindowServices, WithoutATrayTheHidePathsMinimise) {
    CSystemTray::SetTrayAvailableForTest(0);
    OpenServicesLoggedIn();
    EXPECT_FALSE(m_dlg->GetTray().IsVisible());
    m_services->TitleButton(0);
    PumpFor(30);
    EXPECT_TRUE(m_dlg->IsIconic());
    // A minimised window counts as not visible for IsMainWindowVisible, so F4 takes it as hidden
    // and the two presses below restore and then minimise it again.
    EXPECT_FALSE(m_dlg->IsMainWindowVisible());
    m_dlg->GetHotkeyManager().OnHotKey(HK_F4, 0);
    PumpFor(30);
    EXPECT_TRUE(m_dlg->IsMainWindowVisible()) << "F4 brings a minimised window back";
    m_dlg->GetHotkeyManager().OnHotKey(HK_F4, 0);
    PumpFor(30);
    EXPECT_TRUE(m_dlg->IsIconic());
}

// ---- Update check ----

class MainWindowUpdate : public MainWindowServices {
protected:
    std::string Record() { return m_root + "/updater-argv.txt"; }
    // Puts a program at the path OpenServices gave the window; it writes its arguments to the
    // record file, whose existence therefore shows that it ran.
    void WriteUpdater() { updatetest::WriteRecordingUpdater(UpdaterPathIn(m_root), Record()); }
    std::string ReadRecord() { return updatetest::ReadRecord(Record()); }
    // The version message handled with the box answered OK; whether the box was shown.
    bool VersionAnsweredOk(const std::vector<uint8_t>& payload) {
        // OnVersionInfo does not return while its modal box is open, so the box is answered by a
        // timer that fires inside the box's own event loop. Boxes that are not modal are left
        // alone.
        bool asked = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&asked, &timer] {
            if (CDialogMessage* box = OpenBox(); box && box->IsModal()) {
                // Stopped before the answer, so no further tick can answer the same box again
                // while OnOK runs.
                timer.stop();
                asked = true;
                box->OnOK();
            }
        });
        timer.start(10);
        m_dlg->OnVersionInfo(payload.data(), static_cast<int32_t>(payload.size()));
        // Leaves time for a box that opens late, which makes a false result mean that none came.
        PumpFor(50);
        return asked;
    }
};

TEST_F(MainWindowUpdate, NewVersionFromTheServerStartsTheUpdaterThenQuits) {
    WriteUpdater();
    // The version text ends at the zero byte and the port follows with its low byte first: 0x58,
    // 0x1B is 0x1B58, or 7000. The frame is queued before the login that triggers its delivery.
    m_server.AddFrameAfterLogin("op", 80010, 0, {'9', '.', '2', 0, 0x58, 0x1B});
    bool asked = false;
    WhenBoxOpens([&asked](CDialogMessage* box) {
        asked = true;
        box->OnOK();
    });
    OpenServices(true);
    ASSERT_TRUE(WaitLoggedIn());
    ASSERT_TRUE(PumpUntil([this] { return m_dlg->quits > 0; }, kWaitMs));
    EXPECT_TRUE(asked);
    EXPECT_EQ(g_nUpdatePort, 7000);
    // The updater is a process of its own and may write its record after the program has already
    // asked to quit.
    ASSERT_TRUE(PumpUntil([this] { return std::filesystem::exists(Record()); }, kWaitMs));
    // Host, port and program name are each ended by a semicolon, which is why a host containing
    // one is refused in the next test.
    EXPECT_EQ(ReadRecord(), "127.0.0.1;7000;nuvroc.exe;\n");
    EXPECT_EQ(m_dlg->quits, 1);
}

TEST_F(MainWindowUpdate, ProgramStaysWhenNoUpdaterStarts) {
    OpenServicesLoggedIn();
    struct Row {
        const char* what;
        bool updater;
        const char* host;
    };
    // The order matters: the second row writes the updater file and it stays, so the
    // missing-updater row has to run before it.
    const Row rows[] = {
        {"missing updater", false, nullptr},
        {"host that would add fields", true, "a;b"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.updater) {
            WriteUpdater();
        }
        if (r.host != nullptr) {
            m_dlg->SetLoginInfo(9, r.host, 9901, "op", "secret", 0, 0);
        }
        // The question is answered OK in both rows, so staying open is due to the failed start.
        // The port bytes are zero, and the port ends at the default and not at 0.
        EXPECT_TRUE(VersionAnsweredOk({'9', '.', '2', 0, 0, 0}));
        EXPECT_EQ(g_nUpdatePort, UPDATE_DEFAULT_PORT);
        EXPECT_EQ(m_dlg->quits, 0);
        EXPECT_TRUE(m_dlg->IsMainWindowVisible());
    }
    // A wrongly started updater would write its record with a delay, so the check waits before
    // looking for the file.
    PumpFor(200);
    EXPECT_FALSE(std::filesystem::exists(Record())) << "nothing ran";
}

TEST_F(MainWindowUpdate, OwnVersionAndMessagesWithoutATerminatorShowNothing) {
    OpenServicesLoggedIn();
    // With the updater in place, a missing file cannot be the reason why the program does not
    // quit.
    WriteUpdater();
    EXPECT_FALSE(VersionAnsweredOk({'9', '.', '1', '.', '1', '.', '0', 0, 0x58, 0x1B}));
    EXPECT_EQ(g_nUpdatePort, 7000) << "the port is taken before the version is compared";
    // Without a zero byte the version has no end, so the message is dropped whole and the port
    // from the message before stays.
    EXPECT_FALSE(VersionAnsweredOk({'9', '.'}));
    EXPECT_EQ(g_nUpdatePort, 7000);
    EXPECT_EQ(m_dlg->quits, 0);
}

}  // namespace
