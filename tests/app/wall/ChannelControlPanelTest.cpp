// The channel control panel against real cells with recording channels: window commands
// posted to the cell, the buffer item of the cell's delay, the shared screen's rate combos,
// the close code, retargeting and a cell destroyed under the panel.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include <cstring>
#include <vector>

#include "WallTestHost.h"
#include "platform/window/ListControls.h"
#include "support/QtTestEnvironment.h"
#include "support/RecordingChannel.h"
#include "libs/uxora/Language.h"
#include "ui/dialogs/CDialogVideoChannelControl.h"
#include "ui/dialogs/CellDialogTitle.h"

namespace {

// Drives the control panel through its real widgets and checks what reaches the other side. SetUp
// opens user 55 in cell 0 as the camera and user 56 in cell 3 as the shared screen, then creates
// the panel. A test points the panel at a cell with SetVideoWindow, acts on a control and reads
// the outcome from f.main.posted, from the cell's RecordingChannel or from the state of the
// controls. Window messages are posted, so PumpFor has to run before their effect is checked.
const tag_VTDU_INFO kRelay{};

// The panel's parent: records the close notices.
class NoticeWindow : public CWnd {
public:
    NoticeWindow() { Create("notices", WS_POPUP, RECT{0, 0, 10, 10}, nullptr); }
    ~NoticeWindow() override { DestroyWindow(); }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        // Only the WPARAM is kept, since it carries the code of the closing dialog. The message
        // still goes on to the base class.
        if (msg == WM_CHILD_DIALOG_NOTIFY) notices.push_back(w);
        return CWnd::WindowProc(msg, w, l);
    }
    std::vector<WPARAM> notices;
};

class ChannelControlPanelTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but not TearDown, which is why TearDown checks the
    // panel for null.
    void SetUp() override {
        screen = f.AddScreen(1, 4);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->OpenUser(55, 0, 7055, &kRelay, &kRelay, 0, false));
        // Channel 7 counts from zero; the title test sees it as channel 8.
        ASSERT_TRUE(screen->OpenUser(56, 7, 7056, &kRelay, &kRelay, 3, false));
        panel = std::make_unique<CDialogVideoChannelControl>(&notices, &f.host);
        ASSERT_TRUE(panel->Create(IDD_VIDEO_CHANNEL_CONTROL, &notices));
    }
    void TearDown() override {
        if (panel) panel->DestroyWindow();
        // Messages still queued by the test are delivered here, while the windows' owners exist.
        PumpFor(20);
    }
    // The cast is unchecked, so the cell must hold a channel: of the cells SetUp opens, that means
    // 0 or 3.
    RecordingChannel* ChannelOf(int i) { return static_cast<RecordingChannel*>(screen->GetCell(i)->GetChannel()); }
    void Click(UINT id) {
        QWidget* w = panel->GetDlgItem(id)->GetWidget();
        // A disabled widget ignores the click, so this names the control instead of letting a
        // later check fail. The ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(w->isEnabled()) << id;
        QTest::mouseClick(w, Qt::LeftButton);
    }
    void Choose(UINT id, int item) {
        auto* combo = qobject_cast<QComboBox*>(panel->GetDlgItem(id)->GetWidget());
        ASSERT_NE(combo, nullptr);
        // As the operator's choice: the combo's activation notifies, a plain selection does not.
        combo->setCurrentIndex(item);
        emit combo->activated(item);
        PumpFor(10);
    }
    bool Enabled(int role) { return panel->Button(role)->IsWindowEnabled() != FALSE; }

    // Members are destroyed from the last to the first: the panel goes before its parent window,
    // and both before the wall they refer to.
    WallFixture f;
    NoticeWindow notices;
    VideoLayoutManager* screen = nullptr;
    std::unique_ptr<CDialogVideoChannelControl> panel;
};

TEST_F(ChannelControlPanelTest, ButtonsPostTheirWindowCommandsToTheCell) {
    panel->SetVideoWindow(screen->GetCell(0));
    // Drops whatever was posted before the clicks, so that the comparison below sees the clicks
    // alone.
    f.main.posted.clear();
    // Outside a meeting mute is disabled, the rest of the local functions post.
    EXPECT_FALSE(Enabled(CCB_MUTE));
    for (UINT id : {IDC_CC_TITLE, IDC_CC_FULL_SCREEN, IDC_CC_CLOSE, IDC_CC_NETWORK_INFO}) Click(id);
    PumpFor(20);
    // One pair of WPARAM and LPARAM for each click, in click order: title gives 1, full screen 2,
    // close 4 and network information 9.
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {{1, 1}, {1, 2}, {1, 4}, {1, 9}};
    EXPECT_EQ(f.main.posted, expected);
    EXPECT_EQ(panel->Button(CCB_NETWORK_INFO)->GetCheck(), BST_UNCHECKED) << "network information unchecks itself";
}

TEST_F(ChannelControlPanelTest, BufferComboOpensOnTheCellsDelayAndSetsIt) {
    // The delay has to be set before SetVideoWindow, because the combo is expected to show it as
    // soon as the panel takes the cell.
    ChannelOf(0)->receiveDelay = 120;
    panel->SetVideoWindow(screen->GetCell(0));
    auto* buffer = dynamic_cast<CComboBox*>(panel->GetDlgItem(IDC_CC_BUFFER));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetCurSel(), 3) << "120 ms opens on 200 ms";
    // The way back: item 6 writes 1000 ms into the channel.
    Choose(IDC_CC_BUFFER, 6);
    EXPECT_EQ(ChannelOf(0)->receiveDelay, 1000);
}

TEST_F(ChannelControlPanelTest, SharedScreenShowsItsRateCombosAndSendsTheirValues) {
    panel->SetVideoWindow(screen->GetCell(3));
    for (UINT id : {IDC_CC_REMOTE_CONTROL, IDC_CC_SCREEN_FPS, IDC_CC_SCREEN_KBPS}) {
        EXPECT_TRUE(panel->GetDlgItem(id)->IsWindowVisible()) << id;
    }
    for (UINT id : {IDC_CC_SILENCE, IDC_CC_VIDEO_SETTINGS, IDC_CC_AUDIO_SETTINGS}) {
        EXPECT_FALSE(panel->GetDlgItem(id)->IsWindowVisible()) << id;
    }
    auto* fps = dynamic_cast<CComboBox*>(panel->GetDlgItem(IDC_CC_SCREEN_FPS));
    EXPECT_EQ(fps->GetCount(), 30);
    // An item's index is one below its rate, as item 14 sends 15 below, so index 24 means 25
    // frames per second.
    EXPECT_EQ(fps->GetCurSel(), 24);
    ChannelOf(3)->commands.clear();
    Choose(IDC_CC_SCREEN_FPS, 14);
    Choose(IDC_CC_SCREEN_KBPS, 0);
    Choose(IDC_CC_SCREEN_KBPS, 2);
    Choose(IDC_CC_SCREEN_KBPS, 1);
    const auto& sent = ChannelOf(3)->commands;
    ASSERT_EQ(sent.size(), 4u);
    // Command 13 carries the frame rate and 14 the bit rate. Items 0, 2 and 1 are chosen out of
    // order and must give 128, 1536 and 512, so the value follows the item and not the number of
    // choices.
    const std::pair<int, DWORD> expected[] = {{13, 15}, {14, 128}, {14, 1536}, {14, 512}};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].type, expected[i].first);
        // The size is asserted first because the copy below reads four bytes whatever the vector
        // holds.
        ASSERT_EQ(sent[i].data.size(), 4u);
        DWORD value;
        std::memcpy(&value, sent[i].data.data(), 4);
        EXPECT_EQ(value, expected[i].second);
    }
    // Back on a camera the remote silence and settings return.
    panel->SetVideoWindow(screen->GetCell(0));
    EXPECT_TRUE(panel->GetDlgItem(IDC_CC_SILENCE)->IsWindowVisible());
    EXPECT_FALSE(panel->GetDlgItem(IDC_CC_SCREEN_KBPS)->IsWindowVisible());
}

TEST_F(ChannelControlPanelTest, CancelPostsTheCloseCode) {
    panel->OnCancel();
    PumpFor(20);
    EXPECT_EQ(notices.notices, (std::vector<WPARAM>{WPARAM(DLGCODE_CHANNEL_CONTROL)}));
}

TEST_F(ChannelControlPanelTest, CellDestroyedUnderThePanelLeavesEverythingDisabled) {
    panel->SetVideoWindow(screen->GetCell(0));
    ASSERT_TRUE(Enabled(CCB_TITLE));
    // The screen's window goes with its cells (as a change of the screen's mode rebuilds them).
    screen->DestroyWindow();
    PumpFor(20);
    // The timer's handler is called by hand, so the test need not wait for a real tick.
    panel->OnTimer(1);
    EXPECT_EQ(panel->GetVideoWindow(), nullptr);
    for (int role = 0; role < CCB_COUNT; ++role) EXPECT_FALSE(Enabled(role)) << role;
    // The buffer combo is not one of the button roles and needs its own check.
    EXPECT_FALSE(panel->GetDlgItem(IDC_CC_BUFFER)->IsWindowEnabled());
}

TEST_F(ChannelControlPanelTest, PanelOpensBelowTheCellOrAboveItAtTheBottom) {
    RECT cell, self;
    panel->SetVideoWindow(screen->GetCell(0));
    screen->GetCell(0)->GetWindowRect(&cell);
    panel->GetWindowRect(&self);
    EXPECT_EQ(self.left, cell.left);
    EXPECT_EQ(self.top, cell.bottom);
    // The last cell sits on the screen's bottom and right edges.
    VideoLayoutWindow* last = screen->GetCell(screen->GetCount() - 1);
    panel->SetVideoWindow(last);
    last->GetWindowRect(&cell);
    panel->GetWindowRect(&self);
    RECT layout;
    screen->GetWindowRect(&layout);
    // Here the panel's bottom edge meets the cell's top, and its right edge lines up with the
    // screen's.
    EXPECT_EQ(self.bottom, cell.top);
    EXPECT_EQ(self.right, layout.right);
}

TEST_F(ChannelControlPanelTest, TitleNamesTheContentAndFollowsIt) {
    // The expected strings belong to this language; the last line of the test sets it back to 0.
    ASSERT_TRUE(SetLanguage(2));
    struct Case {
        const char* name;
        // Holds the kind of content, the name and the channel number. Kinds 1 to 3 use all of it,
        // 5 shows the name alone, 6 adds the channel in brackets, and 4 and 0 have no video.
        tag_CELL_TITLE_SOURCE source;
        const char* control;
        const char* info;
    };
    const Case cases[] = {
        {"DeviceChannel", {1, "gate", 1}, "gate - channel 1 control", "gate - channel 1 info"},
        {"OwnCamera", {2, "me", 3}, "me - channel 3 control", "me - channel 3 info"},
        {"UserCamera", {3, "bob", 8}, "bob - channel 8 control", "bob - channel 8 info"},
        {"MeetingChannelIsTheWholeTitle", {5, "hall", 0}, "hall", "hall"},
        {"GatewayIsTheWholeTitle", {6, "mcu", 2}, "mcu(channel2)", "mcu(channel2)"},
        {"Whiteboard", {4, "", 0}, "No video", "No video"},
        {"NoCell", {0, "", 0}, "No video", "No video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildCellDialogTitle("video_window_control", c.source), c.control);
        EXPECT_EQ(BuildCellDialogTitle("video_window_info", c.source), c.info);
    }
    // The panel's own title follows its cell, and a cell that is gone.
    panel->SetVideoWindow(screen->GetCell(3));
    // The name before the dash is empty, and channel 7 from SetUp is shown as 8.
    EXPECT_EQ(panel->m_strTitle, " - channel 8 control") << "user 56 has no name in the directory";
    screen->DestroyWindow();
    PumpFor(20);
    panel->OnTimer(1);
    EXPECT_EQ(panel->m_strTitle, "No video");
    SetLanguage(0);
}

}  // namespace
