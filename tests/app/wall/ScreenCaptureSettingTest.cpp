// The own screen's settings popup in its cell, against a recording channel: the rates it
// shows for what [video_7] holds, Apply's rewrite and the capture restart, the remote-control
// box, its place in the cell and the press and double click it passes on.

#include <gtest/gtest.h>

#include <string>

#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "media/settings/CaptureSettings.h"
#include "platform/window/ListControls.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogScreenCaptureSetting.h"

namespace {

// Tests the settings popup that a cell carries while it shows own camera 7, with the ini file as
// the common ground between test and popup. A test stores values first and opens the camera
// afterwards, because the popup fills its lists from the file when it is made. It then changes
// controls, applies them and reads the file back, or looks at the recording channel and host for
// restarts, mute and selection. Closing the content removes the popup, and swapping cells takes it
// along.
constexpr const char* kIni = "data\\nuvro.ini";

class ScreenPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = f.AddScreen(1, 2);
        ASSERT_NE(screen, nullptr);
        f.session.SetKeys(0, 907);
    }
    // Own camera 7 in cell 0, which carries the popup.
    CDialogScreenCaptureSetting* OpenScreen() {
        // A function that returns a value cannot use ASSERT, so a failed open is only reported
        // here and callers check the popup for null.
        EXPECT_TRUE(screen->OpenLocal(7, 0, false));
        return Cell()->GetScreenPopup();
    }
    VideoLayoutWindow* Cell() { return screen->GetCell(0); }
    // The cast is unchecked and relies on the fixture's channels being recording ones.
    RecordingChannel* Channel() { return static_cast<RecordingChannel*>(Cell()->GetChannel()); }
    static int Selected(CDialogScreenCaptureSetting* p, UINT id) {
        return dynamic_cast<CComboBox*>(p->GetDlgItem(id))->GetCurSel();
    }
    // The default of -1 tells a missing key from a stored 0.
    static int Read(const char* key) { return ReadIniInt2("video_7", key, -1, kIni); }

    WallFixture f;
    VideoLayoutManager* screen = nullptr;
};

// The item fields are zero-based list positions: frame rates start at 1, so 10 fps is item 9.
struct ShownCase {
    const char* name;
    int fps;  // -1: nothing stored
    int kbps;
    int fpsItem;
    int kbpsItem;
};
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ScreenPopupShownTest : public ScreenPopupTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ScreenPopupShownTest, ShowsTheStoredRatesClampedToWhatItOffers) {
    const ShownCase& c = GetParam();
    // A negative rate leaves the key out of the file, and the popup then falls back to item 24,
    // which is 25 fps.
    if (c.fps >= 0) WriteIniInt2("video_7", "VideoCaptureFPS", c.fps, kIni);
    WriteIniInt2("video_7", "VideoCaptureKBPS", c.kbps, kIni);
    CDialogScreenCaptureSetting* popup = OpenScreen();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Selected(popup, IDC_SCREEN_FPS), c.fpsItem);
    // A bit rate between two offered ones goes up to the next: 512 is item 0, while 513 and 1024
    // are both item 1.
    EXPECT_EQ(Selected(popup, IDC_SCREEN_KBPS), c.kbpsItem);
    EXPECT_EQ(Selected(popup, IDC_SCREEN_SIZE), 0);
    EXPECT_FALSE(popup->GetDlgItem(IDC_SCREEN_SIZE)->IsWindowEnabled());
    EXPECT_FALSE(popup->GetDlgItem(IDC_SCREEN_SOFTWARE)->IsWindowEnabled());
}

// Frame rates outside the list are clamped to its ends: 60 shows item 29, which is 30 fps, and 0
// shows item 0. The names become part of the test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Stored, ScreenPopupShownTest,
                         ::testing::Values(ShownCase{"Kbps512", 10, 512, 9, 0}, ShownCase{"Kbps513", 10, 513, 9, 1},
                                           ShownCase{"Kbps1024", 10, 1024, 9, 1},
                                           ShownCase{"Kbps2000", 10, 2000, 9, 2},
                                           ShownCase{"FpsAbsent", -1, 384, 24, 0},
                                           ShownCase{"Fps60", 60, 384, 29, 0}, ShownCase{"Fps30", 30, 384, 29, 0},
                                           ShownCase{"Fps0", 0, 384, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored 60 fps is applied as the 30 shown, never as 0.
TEST_F(ScreenPopupTest, ApplyWritesWhatIsShown) {
    WriteIniInt2("video_7", "VideoCaptureFPS", 60, kIni);
    CDialogScreenCaptureSetting* popup = OpenScreen();
    ASSERT_NE(popup, nullptr);
    popup->Apply();
    EXPECT_EQ(Read("VideoCaptureFPS"), 30);
}

TEST_F(ScreenPopupTest, ApplyRewritesRatesAndTypeKeepsTheRestAndRestarts) {
    // The fields that Apply must keep hold values that differ from one another, so two fields
    // swapped in the rewrite would show. The type starts as 0 and has to become 6.
    ASSERT_TRUE(WriteVideoCaptureSetting(7, 0, 2, 3, 1, 9, 1280, 720, 25, 2000));
    CDialogScreenCaptureSetting* popup = OpenScreen();
    ASSERT_NE(popup, nullptr);
    // Item 14 stands for 15 fps; item 0 of the bit rates stands for 512.
    dynamic_cast<CComboBox*>(popup->GetDlgItem(IDC_SCREEN_FPS))->SetCurSel(14);
    dynamic_cast<CComboBox*>(popup->GetDlgItem(IDC_SCREEN_KBPS))->SetCurSel(0);
    // SendMessage returns after the handler has run, so the file can be read at once.
    popup->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCREEN_APPLY, BN_CLICKED), 0);
    const tag_VIDEO_CAPTURE_SETTING s = ReadVideoCaptureSetting(7);
    EXPECT_EQ(s.nCaptureType, 6);
    EXPECT_EQ(s.nFPS, 15);
    EXPECT_EQ(s.nKBPS, 512);
    EXPECT_EQ(s.nDeviceIndex, 2);
    EXPECT_EQ(s.nColorSpace, 3);
    EXPECT_EQ(s.nDeinterlace, 1);
    EXPECT_EQ(s.nCodec, 9);
    EXPECT_EQ(s.nWidth, 1280);
    EXPECT_EQ(s.nHeight, 720);
    EXPECT_EQ(Channel()->videoRestarts, 1);
}

TEST_F(ScreenPopupTest, RemoteControlStaysOffUntilTickedAndApplied) {
    CDialogScreenCaptureSetting* popup = OpenScreen();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->IsDlgButtonChecked(IDC_SCREEN_REMOTE_CONTROL), 0);
    popup->Apply();
    EXPECT_EQ(ReadAllowRemoteControl(), 0);
    popup->CheckDlgButton(IDC_SCREEN_REMOTE_CONTROL, 1);
    EXPECT_EQ(ReadAllowRemoteControl(), 0) << "ticking alone stores nothing";
    popup->Apply();
    EXPECT_EQ(ReadAllowRemoteControl(), 1);
    // A new popup shows what is stored.
    Cell()->CloseContent();
    // The old popup goes with the content, so its pointer must not be used again until OpenScreen
    // assigns a new one.
    EXPECT_EQ(Cell()->GetScreenPopup(), nullptr);
    popup = OpenScreen();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->IsDlgButtonChecked(IDC_SCREEN_REMOTE_CONTROL), 1);
}

TEST_F(ScreenPopupTest, CentredBelowTheTitleStripOfItsCell) {
    CDialogScreenCaptureSetting* popup = OpenScreen();
    ASSERT_NE(popup, nullptr);
    // The cell is resized after the popup was opened, so the popup has to be placed anew on a
    // resize and not just once.
    Cell()->MoveWindow(0, 0, 640, 480);
    RECT cell{};
    Cell()->GetClientRect(&cell);
    // The sums below need a client area of exactly 640 by 480, without borders.
    ASSERT_EQ(cell.right, 640);
    ASSERT_EQ(cell.bottom, 480);
    RECT r{};
    popup->GetWindowRect(&r);
    Cell()->ScreenToClient(&r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    EXPECT_EQ(r.left, (640 - w) / 2);
    // The strip takes 20 of the 480 pixels and the popup is centred in the other 460. A height of
    // 200 would give a top of 20 + 130 = 150.
    EXPECT_EQ(r.top, 20 + (460 - h) / 2);
    EXPECT_TRUE(popup->IsWindowVisible());
}

TEST_F(ScreenPopupTest, MuteFollowsTheCellAndPressesReachIt) {
    CDialogScreenCaptureSetting* popup = OpenScreen();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->IsDlgButtonChecked(IDC_SCREEN_MUTE), 0);
    popup->CheckDlgButton(IDC_SCREEN_MUTE, 1);
    // Setting the check mark does not reach the channel by itself; the click's command is what
    // passes the mute on.
    popup->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCREEN_MUTE, BN_CLICKED), 0);
    EXPECT_TRUE(Channel()->muted);
    f.host.calls.clear();
    popup->OnLButtonDown(0, CPoint(5, 5));
    // The press lands on the popup, yet it has to select the cell beneath, which the popup covers
    // in part.
    EXPECT_EQ(f.host.Calls("OnWindowSelected"), std::vector<std::string>{"OnWindowSelected 2 0 7"});
    popup->OnLButtonDblClk(0, CPoint(5, 5));
    EXPECT_TRUE(Cell()->IsMaximizedFlag());
    // Enter and Esc leave it up.
    popup->OnOK();
    popup->OnCancel();
    EXPECT_TRUE(popup->IsWindowVisible());
}

TEST_F(ScreenPopupTest, PopupFollowsItsContentIntoAnotherCell) {
    CDialogScreenCaptureSetting* popup = OpenScreen();
    ASSERT_NE(popup, nullptr);
    Cell()->SwapContent(screen->GetCell(1));
    EXPECT_EQ(Cell()->GetScreenPopup(), nullptr);
    // It must be the same popup, moved and not made again. Its cell and its parent window both
    // have to change, or its presses and mute would still go to the old cell.
    ASSERT_EQ(screen->GetCell(1)->GetScreenPopup(), popup);
    EXPECT_EQ(popup->GetVideoWindow(), screen->GetCell(1));
    EXPECT_EQ(popup->GetParent(), screen->GetCell(1));
    // Other own cameras carry none.
    f.session.SetKeys(901, 907);
    ASSERT_TRUE(screen->OpenLocal(0, 0, false));
    EXPECT_EQ(Cell()->GetScreenPopup(), nullptr);
}

}  // namespace
