// The settings window in the main window against the fake management server: the T key and
// the title's button open one window, closing hands the keyboard back, a window opened from
// the login form has the form as its parent and goes before the form does, saving applies
// the navigation tree and the video titles at once, and a logout or the teardown with the
// window open still stores the general page, with the screens already gone. The page's
// switches reach every cell of every screen, the channels and the shortcut keys; the
// remote-settings host is reached from a member's cell menu in a room.
#include "app/layers/MainWindowFixture.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallMenu.h"
#include "app/wall/VideoWallTypes.h"
#include "cms/CMeetingCommands.h"
#include "cms/CMeetingRecords.h"
#include "libs/mevik/core/MevikIni.h"
#include "libs/uxora/Language.h"
#include "platform/window/CMenu.h"
#include "platform/window/Controls.h"
#include "peers/MeetingWire.h"
#include "platform/window/ListControls.h"
#include "support/RecordingAVManager.h"
#include "ui/settings/CDialogManager.h"
#include "ui/settings/CDialogSetting.h"
#include "ui/settings/CDialogSettingAudio.h"
#include "ui/settings/CDialogSettingVideo.h"

namespace {

using mainwindowtest::MainWindowTest;
using mainwindowtest::TestMainDlg;

constexpr const char* kIni = "data\\nuvro.ini";

class MainWindowSettings : public MainWindowTest {
protected:
    CDialogSetting* Settings() { return m_dlg->GetSettingDialog(); }
    int Focus() { return m_dlg->GetHotkeyManager().GetCurrentSlot(); }
    void Key(UINT key) {
        m_dlg->GetHotkeyManager().OnHotKey(key, 0);
        PumpFor(20);
    }
    CButton* GenericBox(UINT id) {
        return dynamic_cast<CButton*>(Settings()->GetGenericPage().GetDlgItem(id));
    }
    CComboBox* GenericCombo(UINT id) {
        return dynamic_cast<CComboBox*>(Settings()->GetGenericPage().GetDlgItem(id));
    }
};

TEST_F(MainWindowSettings, TheTKeyOpensOneWindowAndClosesIt) {
    OpenLoggedIn();
    Key('T');
    CDialogSetting* first = Settings();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(m_dlg->IsSettingDialogOpen());
    EXPECT_EQ(first->GetParent(), m_dlg.get());
    EXPECT_EQ(first->m_strTitle, GetLanguageString("NUVRO", "main_bottom_btn_setting"));
    EXPECT_TRUE(first->IsWindowVisible());
    EXPECT_EQ(Focus(), HOTKEY_SLOT_SETTING);
    // A second request shows the same window.
    m_dlg->ShowSettingDialog();
    EXPECT_EQ(Settings(), first);
    Key(HK_F1);
    EXPECT_EQ(Settings(), nullptr);
    EXPECT_FALSE(m_dlg->IsSettingDialogOpen());
    EXPECT_EQ(Focus(), HOTKEY_SLOT_COMMAND_BAR);
}

TEST_F(MainWindowSettings, EscapeInTheWindowClosesItThroughTheMainWindow) {
    OpenLoggedIn();
    m_dlg->ShowSettingDialog();
    ASSERT_NE(Settings(), nullptr);
    Key(HK_ESCAPE);
    ASSERT_TRUE(PumpUntil([this] { return Settings() == nullptr; }));
    EXPECT_EQ(Focus(), HOTKEY_SLOT_COMMAND_BAR);
}

TEST_F(MainWindowSettings, FromTheLoginFormTheFormIsParentAndGetsTheKeyboardBack) {
    Open(false);
    CDialogLoginServer* form = m_dlg->GetLoginDialog();
    ASSERT_NE(form, nullptr);
    m_dlg->ShowSettingDialog();
    ASSERT_NE(Settings(), nullptr);
    EXPECT_EQ(Settings()->GetParent(), form);
    // The form's exit does nothing while the window is open (no question is asked).
    form->OnCancel();
    EXPECT_EQ(mainwindowtest::OpenBox(), nullptr);
    m_dlg->CloseSettingDialog();
    EXPECT_EQ(Settings(), nullptr);
    EXPECT_EQ(Focus(), HOTKEY_SLOT_LOGIN);
}

TEST_F(MainWindowSettings, ALoginClosesTheWindowOpenedFromTheFormAndSavesIt) {
    Open(false);
    m_dlg->ShowSettingDialog();
    ASSERT_NE(Settings(), nullptr);
    GenericCombo(IDC_GENERIC_LOG_DAYS)->SetCurSel(8);
    GenericBox(IDC_GENERIC_SHOW_TREE)->SetCheck(BST_UNCHECKED);
    GenericBox(IDC_GENERIC_SHOW_TITLE)->SetCheck(BST_UNCHECKED);
    m_dlg->GetLoginDialog()->Login();
    ASSERT_TRUE(WaitLoggedIn());
    EXPECT_EQ(Settings(), nullptr);
    EXPECT_EQ(ReadIniInt("Generic", "AutoDeleteLogDays", -1, kIni), 9);
    // The interface built by the login follows what was saved before it.
    EXPECT_FALSE(m_dlg->IsMainTreeShown());
    ASSERT_NE(m_dlg->GetScreen(0), nullptr);
    ASSERT_NE(m_dlg->GetScreen(0)->GetCell(0), nullptr);
    EXPECT_FALSE(m_dlg->GetScreen(0)->GetCell(0)->IsTitleShown());
    // A new window opens with the main window as parent.
    m_dlg->ShowSettingDialog();
    ASSERT_NE(Settings(), nullptr);
    EXPECT_EQ(Settings()->GetParent(), m_dlg.get());
}

TEST_F(MainWindowSettings, SavingHidesTheTreeAndTheTitlesAtOnce) {
    OpenLoggedIn();
    ASSERT_TRUE(m_dlg->IsMainTreeShown());
    VideoLayoutManager* screen = m_dlg->GetScreen(0);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetCell(0), nullptr);
    ASSERT_TRUE(screen->GetCell(0)->IsTitleShown());
    m_dlg->ShowSettingDialog();
    ASSERT_NE(Settings(), nullptr);
    GenericBox(IDC_GENERIC_SHOW_TREE)->SetCheck(BST_UNCHECKED);
    GenericBox(IDC_GENERIC_SHOW_TITLE)->SetCheck(BST_UNCHECKED);
    Settings()->GetGenericPage().OnOK();
    EXPECT_FALSE(m_dlg->IsMainTreeShown());
    EXPECT_FALSE(screen->GetCell(0)->IsTitleShown());
    // The page stays open after saving.
    EXPECT_NE(Settings(), nullptr);
    // The shortcut keys read what the page saved: F2 shows the tree again.
    Key(HK_F2);
    EXPECT_TRUE(m_dlg->IsMainTreeShown());
    EXPECT_EQ(ReadIniInt("Generic", "ShowMainTree", -1, kIni), 1);
}

// Every cell of every screen, the screens laid out as 3 x 3 grids first.
std::vector<VideoLayoutWindow*> GridCells(TestMainDlg& dlg) {
    std::vector<VideoLayoutWindow*> cells;
    for (int s = 0; s < VWL_MAX_SCREENS; ++s) {
        if (!dlg.GetScreen(s)) {
            continue;
        }
        tag_VIDEO_WINDOWS_LAYOUT grid{};
        grid.Type = 1;
        grid.Number = 3;
        grid.Screen = static_cast<int8_t>(s);
        dlg.ApplyLayout(&grid, false);
        for (int i = 0; VideoLayoutWindow* cell = dlg.GetScreen(s)->GetCell(i); ++i) {
            cells.push_back(cell);
        }
    }
    return cells;
}

TEST_F(MainWindowSettings, SavingTheTitleBoxReachesEveryCellOnEveryScreen) {
    OpenLoggedIn();
    ASSERT_NE(m_dlg->GetScreen(1), nullptr) << "a second screen is needed";
    const std::vector<VideoLayoutWindow*> cells = GridCells(*m_dlg);
    ASSERT_GE(cells.size(), 18u);
    m_dlg->ShowSettingDialog();
    ASSERT_NE(Settings(), nullptr);
    for (bool show : {false, true}) {
        GenericBox(IDC_GENERIC_SHOW_TITLE)->SetCheck(show ? BST_CHECKED : BST_UNCHECKED);
        Settings()->GetGenericPage().OnOK();
        EXPECT_EQ(ReadIniInt("Generic", "ShowVideoTitle", -1, kIni), show ? 1 : 0);
        for (size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i]->IsTitleShown(), show) << "cell " << i << " with show " << show;
        }
    }
}

// A channel manager whose channels follow SetReceiveVideoData as the real one's do, with the
// calls recorded.
class ReceiveVideoManager : public RecordingAVManager {
public:
    void SetReceiveVideoData(int on) override {
        calls.push_back(on);
        for (RecordingChannel* channel : Channels()) {
            channel->SetReceiveVideoData(on != 0);
        }
    }
    static inline std::vector<int> calls;
};

// Installs ReceiveVideoManager as the channel manager for one scope.
struct ReceiveVideoChannels {
    ReceiveVideoChannels() { ReceiveVideoManager::calls.clear(); }
    AVManagerFactory previous = SetAVManagerFactory([]() -> CAVManager* { return new ReceiveVideoManager; });
    ~ReceiveVideoChannels() { SetAVManagerFactory(previous); }
};

TEST_F(MainWindowSettings, TheChannelsReceiveAudioOnlyOnceTheBoxIsSaved) {
    ReceiveVideoChannels channels;
    OpenLoggedIn();
    const tag_VTDU_INFO relay{};
    ASSERT_TRUE(m_dlg->OpenUserChannel(7002, 0, 7055, &relay, &relay, 0, 0, 0, 0));
    auto* av = dynamic_cast<ReceiveVideoManager*>(m_dlg->GetAVManager());
    ASSERT_NE(av, nullptr);
    ASSERT_NE(av->Last(), nullptr);
    RecordingChannel* channel = av->Last();
    channel->receiveVideo = true;
    m_dlg->ShowSettingDialog();
    ASSERT_NE(Settings(), nullptr);
    CButton* noVideo = GenericBox(IDC_GENERIC_NO_VIDEO);
    ASSERT_EQ(noVideo->GetCheck(), BST_UNCHECKED);
    // Ticking the box alone changes nothing; the save does.
    noVideo->SetCheck(BST_CHECKED);
    PumpFor(20);
    EXPECT_TRUE(ReceiveVideoManager::calls.empty());
    EXPECT_TRUE(channel->receiveVideo);
    Settings()->GetGenericPage().OnOK();
    EXPECT_EQ(ReceiveVideoManager::calls, (std::vector<int>{0}));
    EXPECT_FALSE(channel->receiveVideo);
    EXPECT_EQ(ReadIniInt("AVManager", "ReceiveVideoData", -1, kIni), 0);
    noVideo->SetCheck(BST_UNCHECKED);
    m_dlg->CloseSettingDialog();
    EXPECT_EQ(ReceiveVideoManager::calls, (std::vector<int>{0, 1}));
    EXPECT_TRUE(channel->receiveVideo);
    EXPECT_EQ(ReadIniInt("AVManager", "ReceiveVideoData", -1, kIni), 1);
}

// F2 and I invert the tree and the titles; the page opened afterwards shows what they left,
// and saving it unchanged keeps it.
TEST_F(MainWindowSettings, TheShortcutKeysAndThePageShowTheSameValue) {
    struct Case {
        UINT key;
        UINT box;
        const char* ini;
    };
    const Case cases[] = {{HK_F2, IDC_GENERIC_SHOW_TREE, "ShowMainTree"},
                          {'I', IDC_GENERIC_SHOW_TITLE, "ShowVideoTitle"}};
    OpenLoggedIn();
    for (const Case& c : cases) {
        for (bool expected : {false, true}) {
            Key(c.key);
            EXPECT_EQ(ReadIniInt("Generic", c.ini, -1, kIni), expected ? 1 : 0) << c.ini;
            m_dlg->ShowSettingDialog();
            ASSERT_NE(Settings(), nullptr);
            EXPECT_EQ(GenericBox(c.box)->GetCheck(), expected ? BST_CHECKED : BST_UNCHECKED)
                << c.ini << " " << expected;
            m_dlg->CloseSettingDialog();
            EXPECT_EQ(ReadIniInt("Generic", c.ini, -1, kIni), expected ? 1 : 0) << c.ini;
        }
    }
    EXPECT_TRUE(m_dlg->IsMainTreeShown());
}

TEST_F(MainWindowSettings, TheChannelCountIsTheGrantedOne) {
    cmswire::LoginReply r;
    r.userId = 107001;
    r.terminalId = 7001;
    r.name = "op";
    r.videoChannels = 4;
    m_server.SetLoginReply("op", 7001, cmswire::BuildLoginReply(r));
    OpenLoggedIn();
    m_dlg->ShowSettingDialog();
    ASSERT_NE(Settings(), nullptr);
    EXPECT_EQ(GenericCombo(IDC_GENERIC_CHANNELS)->GetCurSel(), 3);
    m_dlg->CloseSettingDialog();
    EXPECT_EQ(ReadIniInt("Generic", "VideoChannelNumber", -1, kIni), 4);
}

TEST_F(MainWindowSettings, ALogoutWithTheWindowOpenSavesAndGivesTheFormTheKeyboard) {
    OpenLoggedIn();
    m_dlg->ShowSettingDialog();
    ASSERT_NE(Settings(), nullptr);
    GenericBox(IDC_GENERIC_SHOW_TREE)->SetCheck(BST_UNCHECKED);
    m_dlg->Logout();
    EXPECT_EQ(Settings(), nullptr);
    EXPECT_EQ(ReadIniInt("Generic", "ShowMainTree", -1, kIni), 0);
    ASSERT_NE(m_dlg->GetLoginDialog(), nullptr);
    EXPECT_EQ(Focus(), HOTKEY_SLOT_LOGIN);
}

// The general page saves when it is destroyed in the teardown, after the screens are gone:
// the file is written and nothing reaches the vanished screens.
TEST_F(MainWindowSettings, TheTeardownWithTheWindowOpenStillSaves) {
    OpenLoggedIn();
    m_dlg->ShowSettingDialog();
    ASSERT_NE(Settings(), nullptr);
    GenericBox(IDC_GENERIC_SHOW_TITLE)->SetCheck(BST_UNCHECKED);
    GenericCombo(IDC_GENERIC_LOG_DAYS)->SetCurSel(2);
    m_dlg->DestroyWindow();
    EXPECT_EQ(ReadIniInt("Generic", "ShowVideoTitle", -1, kIni), 0);
    EXPECT_EQ(ReadIniInt("Generic", "AutoDeleteLogDays", -1, kIni), 3);
    EXPECT_EQ(Settings(), nullptr);
}

// ---- The remote-settings host ----

TEST_F(MainWindowSettings, TheHostShowsOnePageAndASecondRequestReplacesIt) {
    OpenLoggedIn();
    m_dlg->ShowRemoteSettingDialog(0, 0, 1);
    CDialogManager* host = m_dlg->GetRemoteSettingDialog();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->IsWindowVisible());
    EXPECT_EQ(host->m_strTitle, GetLanguageString("NUVRO", "remote_video_setting"));
    ASSERT_NE(host->GetVideoPage(), nullptr);
    EXPECT_EQ(host->GetAudioPage(), nullptr);
    EXPECT_EQ(host->GetVideoPage()->m_dwRemoteUserId, 0u);
    EXPECT_EQ(host->GetVideoPage()->m_nChannelIndex, 1);
    EXPECT_TRUE(host->GetVideoPage()->IsWindowVisible());
    EXPECT_EQ(Focus(), m_dlg->GetHotkeyManager().FindSlot(host->GetVideoPage()));
    // The same request only shows the open host.
    m_dlg->ShowRemoteSettingDialog(0, 0, 1);
    EXPECT_EQ(m_dlg->GetRemoteSettingDialog(), host);
    // Another channel replaces it with the page of the new request.
    m_dlg->ShowRemoteSettingDialog(1, 0, 2);
    host = m_dlg->GetRemoteSettingDialog();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->m_strTitle, GetLanguageString("NUVRO", "remote_audio_setting"));
    EXPECT_EQ(host->GetVideoPage(), nullptr);
    ASSERT_NE(host->GetAudioPage(), nullptr);
    EXPECT_EQ(host->GetAudioPage()->m_nChannelIndex, 2);
    // The page's Esc (its cancel) closes the host through the main window.
    ASSERT_EQ(Focus(), m_dlg->GetHotkeyManager().FindSlot(host->GetAudioPage()));
    Key(HK_ESCAPE);
    ASSERT_TRUE(PumpUntil([this] { return m_dlg->GetRemoteSettingDialog() == nullptr; }));
    EXPECT_EQ(Focus(), HOTKEY_SLOT_COMMAND_BAR);
}

TEST_F(MainWindowSettings, AnotherModeShowsAnEmptyHostThatCloses) {
    OpenLoggedIn();
    m_dlg->ShowRemoteSettingDialog(2, 0, 0);
    CDialogManager* host = m_dlg->GetRemoteSettingDialog();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetVideoPage(), nullptr);
    EXPECT_EQ(host->GetAudioPage(), nullptr);
    EXPECT_TRUE(host->m_strTitle.empty());
    host->OnCloseButton();
    ASSERT_TRUE(PumpUntil([this] { return m_dlg->GetRemoteSettingDialog() == nullptr; }));
    EXPECT_EQ(Focus(), HOTKEY_SLOT_COMMAND_BAR);
}

// In a room as its controller: a member's settings are asked of that member; the own member
// id means this terminal and asks nobody.
TEST_F(MainWindowSettings, AMembersSettingsAreAskedOfThatMember) {
    OpenLoggedIn();
    FakeMeetingServer meeting;
    ASSERT_TRUE(meeting.Start());
    ASSERT_TRUE(JoinRoom(meeting));
    m_dlg->ShowRemoteSettingDialog(0, 5005, 1);
    ASSERT_NE(m_dlg->GetRemoteSettingDialog(), nullptr);
    EXPECT_EQ(m_dlg->GetRemoteSettingDialog()->m_dwUserId, 5005u);
    FakeMeetingServer::Frame frame;
    ASSERT_TRUE(PumpUntil([&] { return meeting.WaitForFrame(0, 83019, 0, &frame); }, mainwindowtest::kWaitMs));
    EXPECT_EQ(frame.peer, 5005u);
    EXPECT_EQ(frame.payload, (std::vector<uint8_t>{1, 1}));  // channel 1, video
    m_dlg->ShowRemoteSettingDialog(1, 5005, 0);
    ASSERT_TRUE(PumpUntil([&] { return meeting.GetFrames(0, 83019).size() == 2; }, mainwindowtest::kWaitMs));
    EXPECT_EQ(meeting.GetFrames(0, 83019)[1].payload, (std::vector<uint8_t>{0, 0}));  // channel 0, audio

    const DWORD own = m_dlg->GetOwnMemberId();
    ASSERT_NE(own, 0u);
    m_dlg->ShowRemoteSettingDialog(0, own, 3);
    ASSERT_NE(m_dlg->GetRemoteSettingDialog(), nullptr);
    EXPECT_EQ(m_dlg->GetRemoteSettingDialog()->m_dwUserId, 0u);
    PumpFor(200);
    EXPECT_EQ(meeting.GetFrames(0, 83019).size(), 2u) << "the own settings were asked of the meeting";
    m_dlg->LeaveMeeting();
}

// The same from the cell menu of a member's camera 1, opened in the room by its controller.
TEST_F(MainWindowSettings, TheCellMenuAsksTheMemberAndReusesOrReplacesTheHost) {
    ReceiveVideoChannels channels;
    OpenLoggedIn();
    FakeMeetingServer meeting;
    ASSERT_TRUE(meeting.Start());
    ASSERT_TRUE(JoinRoom(meeting));
    // The own role comes with the member list.
    ASSERT_TRUE(PumpUntil(
        [this] {
            const int32_t role = m_dlg->GetMeetingUserType(0);
            return role == MEETING_USER_CONTROLLER || role == MEETING_USER_HOST;
        },
        mainwindowtest::kWaitMs));
    // Member 5005 joins; the menu is only there for a member the room has listed.
    ASSERT_TRUE(meeting.SendFrame(0, CMS_MSG_MEMBER_JOIN, 0, meetingwire::Member(7005, 5005, 2, MEETING_USER_ATTENDEE)));
    ASSERT_TRUE(PumpUntil([this] { return m_dlg->FindMember(5005) != nullptr; }, mainwindowtest::kWaitMs));
    const tag_VTDU_INFO relay{};
    ASSERT_TRUE(m_dlg->OpenUserChannel(5005, 1, 7055, &relay, &relay, 0, 0, 0, 0));
    VideoLayoutWindow* cell = m_dlg->FindVideoWindow(VWK_USER, 5005, 1);
    ASSERT_NE(cell, nullptr);
    auto choose = [&](UINT entry) {
        CMenu::SetTestChoice(static_cast<int>(entry));
        cell->SendMessage(WM_CONTEXTMENU, static_cast<WPARAM>(cell->GetSafeHwnd()), MAKELPARAM(10, 10));
        CMenu::SetTestChoice(-1);
    };
    auto queries = [&] { return meeting.GetFrames(0, 83019); };

    choose(IDM_CELL_VIDEO_SETTING);
    CDialogManager* host = m_dlg->GetRemoteSettingDialog();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->m_dwMode, 0u);
    EXPECT_EQ(host->m_dwUserId, 5005u);
    EXPECT_EQ(host->m_dwChannel, 1u);
    ASSERT_NE(host->GetVideoPage(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return queries().size() == 1; }, mainwindowtest::kWaitMs));
    EXPECT_EQ(queries()[0].peer, 5005u);
    EXPECT_EQ(queries()[0].payload, (std::vector<uint8_t>{1, 1}));  // channel 1, video

    // The same entry again shows the open host and asks nothing more.
    host->ShowWindow(SW_HIDE);
    choose(IDM_CELL_VIDEO_SETTING);
    EXPECT_EQ(m_dlg->GetRemoteSettingDialog(), host);
    EXPECT_TRUE(host->IsWindowVisible());

    // Audio replaces it.
    choose(IDM_CELL_AUDIO_SETTING);
    host = m_dlg->GetRemoteSettingDialog();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->m_dwMode, 1u);
    EXPECT_EQ(host->GetVideoPage(), nullptr);
    ASSERT_NE(host->GetAudioPage(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return queries().size() == 2; }, mainwindowtest::kWaitMs));
    EXPECT_EQ(queries()[1].payload, (std::vector<uint8_t>{1, 0}));  // channel 1, audio
    PumpFor(200);
    EXPECT_EQ(queries().size(), 2u);
    m_dlg->CloseRemoteSettingDialog();
    m_dlg->LeaveMeeting();
}

TEST_F(MainWindowSettings, TheTeardownDestroysAnOpenHost) {
    OpenLoggedIn();
    m_dlg->ShowRemoteSettingDialog(0, 0, 0);
    ASSERT_NE(m_dlg->GetRemoteSettingDialog(), nullptr);
    m_dlg->DestroyWindow();
    EXPECT_EQ(m_dlg->GetRemoteSettingDialog(), nullptr);
}

}  // namespace
