// The video-wall layer over four screens in a main-window stand-in whose video area is not
// at the origin: the choice of screen, the arrangements of the screens, the layouts it saves,
// the own-screen key, the snapshot and the cell dialogs.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/wall/WallLayerHost.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "support/QtTestEnvironment.h"

namespace {

// Puts a four-screen wall into one state after another through its public calls and reads the
// result back as window visibility, rectangles, return values and ini entries. The role, the
// meeting screen and the focused screen are state that later calls depend on, so a test sets them
// before the call it checks. What the wall reports outward is collected on the wall object, as in
// popups and fullScreenEnters, while the scripted channels decide whether a snapshot succeeds. The
// table tests reuse one wall for their rows and empty its cells at the top of the loop.
constexpr const char* kIni = "data\\nuvro.ini";
const tag_VTDU_INFO kRelay{};
const RECT kArea = kWallArea;

using WallLayerTest = WallLayerFixture;

// ---- the choice of screen ---------------------------------------------------------------

TEST_F(WallLayerTest, ChoiceOfScreen) {
    for (int i = 0; i < 4; ++i) Grid(i, 1);
    struct Case {
        const char* name;
        int role;        // own meeting role, 0 outside a meeting
        int type;        // screen type
        int meeting;     // meeting screen
        int focused;
        std::vector<int> full;  // screens without a free cell
        int screen;
        bool preferFree;
        int expected;
    };
    // In the rows the meeting screen never counts as a free one. With screens 0, 1 and 2 full and
    // the meeting on 3, a controller asking for 0 stays on 0 although 3 has room. With screen 0
    // full and the meeting on 1, the same request skips 1 and lands on 2. For 100 with nothing
    // free, the lowest index that is not the meeting screen wins: 1 for meeting 0, and 0 for
    // meeting 2.
    const Case cases[] = {
        {"IndexBeyondTheCountIsTheLast", 0, 0, 0, 0, {}, 4, false, 3},
        {"NegativeIsScreenZero", 0, 0, 0, 0, {}, -5, false, 0},
        {"MinusOneIsTheFocused", 0, 0, 0, 2, {}, -1, false, 2},
        {"MinusTwoIsTheMeetingScreen", 0, 0, 1, 0, {}, -2, false, 1},
        {"HundredWithNoneFreeAndMeetingZeroIsOne", 0, 0, 0, 0, {0, 1, 2, 3}, 100, false, 1},
        {"HundredWithNoneFreeAndMeetingTwoIsZero", 0, 0, 2, 0, {0, 1, 2, 3}, 100, false, 0},
        {"HundredTakesTheFirstFreeOtherThanTheMeeting", 0, 0, 0, 0, {1}, 100, false, 2},
        {"FullScreenOutsideAMeetingStays", 0, 0, 3, 0, {0}, 0, true, 0},
        {"FullScreenOfAControllerMovesOn", 3, 0, 3, 0, {0}, 0, true, 1},
        {"ControllerSkipsTheMeetingScreen", 3, 0, 1, 0, {0}, 0, true, 2},
        {"FullScreenOfAHostStays", 4, 0, 3, 0, {0}, 0, true, 0},
        {"ScreenTypeOneStays", 3, 1, 3, 0, {0}, 0, true, 0},
        {"TheMeetingScreenStays", 3, 0, 0, 0, {0}, 0, true, 0},
        {"WithoutPreferFreeAFullScreenStays", 3, 0, 3, 0, {0}, 0, false, 0},
        {"NothingFreeAnywhereStays", 3, 0, 3, 0, {0, 1, 2}, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one wall, so cells filled for the previous row have to be emptied or its
        // screens would still count as full.
        for (int i = 0; i < 4; ++i) wall->GetScreen(i)->CloseAll();
        for (int s : c.full) Fill(s);
        wall->SetRole(c.role);
        wall->SetScreenType(c.type);
        wall->SetMeetingScreen(c.meeting);
        wall->SetFocusedScreen(c.focused);
        EXPECT_EQ(IndexOf(wall->GetLayoutManager(c.screen, c.preferFree)), c.expected);
    }
}

// ---- arrangements in the video area -----------------------------------------------------

TEST_F(WallLayerTest, FocusedScreenCoversTheAreaAndHidesTheOthers) {
    wall->SetFocusedScreen(2);
    for (int i = 0; i < 4; ++i) {
        VideoLayoutManager* s = wall->GetScreen(i);
        // The comparison with 0 turns the BOOL into a bool, so that any nonzero value matches the
        // result of i == 2.
        EXPECT_EQ(s->IsWindowVisible() != 0, i == 2) << "screen " << i;
        // The rectangle is checked for the hidden screens as well: all four are given the whole
        // area, and visibility alone tells them apart.
        const RECT r = InMain(s);
        EXPECT_EQ(r.left, kArea.left);
        EXPECT_EQ(r.top, kArea.top);
        EXPECT_EQ(r.right, kArea.right);
        EXPECT_EQ(r.bottom, kArea.bottom);
    }
}

TEST_F(WallLayerTest, TiledScreensLeaveOnePixelGaps) {
    // The role comes first, because without a controller or host role the next call leaves the
    // mode at 0.
    wall->SetRole(3);
    wall->SetShowInOneScreen(1);
    RECT r[4];
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(wall->GetScreen(i)->IsWindowVisible()) << "screen " << i;
        r[i] = InMain(wall->GetScreen(i));
    }
    EXPECT_EQ(r[0].left, kArea.left);
    EXPECT_EQ(r[0].top, kArea.top);
    // A RECT's right edge is exclusive. If screen 0 ends at right = 100, its last column is 99,
    // column 100 is the gap and screen 1 starts at 101.
    EXPECT_EQ(r[1].left, r[0].right + 1);
    EXPECT_EQ(r[1].top, r[0].top);
    EXPECT_EQ(r[2].top, r[0].bottom + 1);
    EXPECT_EQ(r[2].left, r[0].left);
    EXPECT_EQ(r[3].left, r[1].left);
    EXPECT_EQ(r[3].top, r[2].top);
    // The far corner of the last tile has to meet the area's far corner exactly, so the gaps are
    // taken out of the tiles and do not push them over the edge.
    EXPECT_EQ(r[3].right, kArea.right);
    EXPECT_EQ(r[3].bottom, kArea.bottom);
}

TEST_F(WallLayerTest, InsetPutsTheMeetingScreenIntoTheHole) {
    wall->SetRole(4);
    wall->SetMeetingScreen(0);
    Grid(3, 2);
    // In mode 2 one screen fills the area and the meeting screen sits over one of its cells. Here
    // screen 3 is the large one, screen 0 is the inset, and 1 and 2 are hidden.
    wall->SetShowInOneScreen(2);
    VideoLayoutManager* mainScreen = wall->GetScreen(3);
    VideoLayoutManager* meeting = wall->GetScreen(0);
    ASSERT_TRUE(mainScreen->IsWindowVisible());
    ASSERT_TRUE(meeting->IsWindowVisible());
    EXPECT_FALSE(wall->GetScreen(1)->IsWindowVisible());
    EXPECT_FALSE(wall->GetScreen(2)->IsWindowVisible());
    const RECT m = InMain(mainScreen);
    EXPECT_EQ(m.left, kArea.left);
    EXPECT_EQ(m.top, kArea.top);
    // A negative index means that the layout has no big cell, and the hole is then cell 0.
    const int big = mainScreen->GetBigIndex1() >= 0 ? mainScreen->GetBigIndex1() : 0;
    const RECT* cell = mainScreen->GetRect(big);
    ASSERT_NE(cell, nullptr);
    const RECT inset = InMain(meeting);
    // GetRect counts from the screen's own corner, while InMain counts from the main window's. The
    // large screen starts at the area's corner, so adding that corner converts one into the other.
    EXPECT_EQ(inset.left, kArea.left + cell->left);
    EXPECT_EQ(inset.top, kArea.top + cell->top);
    EXPECT_EQ(inset.right, kArea.left + cell->right);
    EXPECT_EQ(inset.bottom, kArea.top + cell->bottom);

    // A maximised cell of the main screen closes the hole.
    Fill(3);
    mainScreen->MaximizeWindow(mainScreen->GetCell(0), true);
    // The arrangement is requested explicitly, so the check below does not depend on the maximise
    // call triggering one.
    wall->LayoutScreens();
    EXPECT_FALSE(meeting->IsWindowVisible());
}

TEST_F(WallLayerTest, CellFullScreenCoversTheWholeMainWindow) {
    Fill(0);
    VideoLayoutManager* s = wall->GetScreen(0);
    s->MaximizeWindow(s->GetCell(0), true);
    wall->SetCellFullScreen(true);
    EXPECT_EQ(wall->fullScreenEnters, 1);
    const RECT r = InMain(s);
    // The expected rectangle is the main window's full client area and not kArea, so the screen
    // has to leave the video area's offset behind.
    RECT whole;
    main.GetClientRect(&whole);
    EXPECT_EQ(r.left, whole.left);
    EXPECT_EQ(r.top, whole.top);
    EXPECT_EQ(r.right, whole.right);
    EXPECT_EQ(r.bottom, whole.bottom);
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(wall->GetScreen(i)->IsWindowVisible()) << "screen " << i;
}

TEST_F(WallLayerTest, OneScreenModeNeedsAControllerOrHost) {
    // No role has been set by this test yet, and the request is dropped without changing the mode.
    wall->SetShowInOneScreen(1);
    EXPECT_EQ(wall->GetShowInOneScreen(), 0);
    wall->SetRole(5);
    wall->SetShowInOneScreen(1);
    EXPECT_EQ(wall->GetShowInOneScreen(), 0);
    // The menu entry outside a meeting saves the inset mode but keeps 0 in force.
    wall->SetRole(0);
    wall->ToggleShowInOneScreen(0);
    // The default of -1 tells a missing entry from a stored 0, which matters for the last check of
    // this test.
    EXPECT_EQ(ReadIniInt2("ScreenManager", "ShowInOneScreen", -1, kIni), 2);
    EXPECT_EQ(wall->GetShowInOneScreen(), 0);
    wall->SetRole(3);
    // The toggle goes by the mode in force and not by the saved one: the ini already holds 2, but
    // the mode is 0, so this call turns the inset on.
    wall->ToggleShowInOneScreen(0);
    EXPECT_EQ(wall->GetShowInOneScreen(), 2);
    // Leaving the mode makes the screen passed in the focused one, here 1, and saves 0.
    wall->ToggleShowInOneScreen(1);
    EXPECT_EQ(wall->GetShowInOneScreen(), 0);
    EXPECT_EQ(wall->GetFocusedScreen(), 1);
    EXPECT_EQ(ReadIniInt2("ScreenManager", "ShowInOneScreen", -1, kIni), 0);
}

// ---- layouts ----------------------------------------------------------------------------

TEST_F(WallLayerTest, AppliedLayoutIsSavedNormalised) {
    // A peer's record with a number of 0 and a screen beyond the count.
    const tag_VIDEO_WINDOWS_LAYOUT peer{1, 0, 1, 9, 0};
    wall->ApplyLayout(&peer, false);
    tag_VIDEO_WINDOWS_LAYOUT expected = peer;
    // The expectation is built with the normalising function itself, so the test follows its rules
    // without spelling out the number.
    NormalVideoWindowsLayout(&expected);
    // If normalising left the 0 in place, the comparisons below could not tell a normalised record
    // from the raw one.
    ASSERT_NE(expected.Number, 0);
    // Screen 9 is beyond the count, so the record goes to the last screen, 3, and its section is
    // vwl_3.
    EXPECT_EQ(ReadIniInt2("vwl_3", "Number", -1, kIni), expected.Number);
    EXPECT_EQ(ReadIniInt2("vwl_3", "Type", -1, kIni), expected.Type);
    EXPECT_EQ(wall->GetScreen(3)->GetLayout().Number, expected.Number);
    EXPECT_EQ(wall->GetScreen(3)->GetLayout().Screen, 3);
    // Read back, the saved record gives the same screen.
    int type = 0, number = 0, pinp = 0;
    LoadVideoWindowsLayout(3, &type, &number, &pinp);
    EXPECT_EQ(number, expected.Number);
}

// ---- the own screen's key ---------------------------------------------------------------

TEST_F(WallLayerTest, OwnScreenKey) {
    struct Case {
        const char* name;
        DWORD camera0, camera7;
        bool opens;
        DWORD key;
    };
    // Camera 7 without a key of its own takes camera 0's key plus 3, so 1000 gives 1003. With its
    // own key of 2000 set, the 1000 is ignored, and with both at 0 nothing opens.
    const Case cases[] = {
        {"NoKeysShowThePopup", 0, 0, false, 0},
        {"CameraZeroKeyPlusThree", 1000, 0, true, 1003},
        {"OwnKeyWins", 1000, 2000, true, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A cell or popup left from the previous row would be found by the checks below and taken
        // for this row's result.
        wall->CloseAllVideoWindows(false);
        wall->popups.clear();
        wall->SetKeys(c.camera0, c.camera7);
        EXPECT_EQ(wall->OpenLocalChannel(7, 0, -1, 0, 0), c.opens);
        VideoLayoutWindow* cell = wall->FindVideoWindow(VWK_LOCAL, 0, 7);
        if (c.opens) {
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->GetStreamKey(), c.key);
            EXPECT_TRUE(wall->popups.empty());
        } else {
            EXPECT_EQ(cell, nullptr);
            ASSERT_EQ(wall->popups.size(), 1u);
            EXPECT_EQ(wall->popups[0].substr(0, 2), "1 ");
            EXPECT_EQ(wall->popups[0].substr(wall->popups[0].size() - 3), " 10");
        }
    }
}

// ---- snapshots --------------------------------------------------------------------------

TEST_F(WallLayerTest, SnapshotOfADeviceChannel) {
    VideoLayoutManager* s = wall->GetScreen(0);
    wall->AddChannel(2, 3, 0, 0, 0, 0, 0.0, 0.0, 0, 0, "cam");
    ASSERT_TRUE(s->OpenDevice(2, 0, 2, 0, 0, false));
    tag_DEVICE_CHANNEL_INFO answer{};
    answer.ChannelID = 2;
    answer.StreamID = 77;
    // The answer is matched to the cell opened for channel 2, so it has to come after OpenDevice.
    ASSERT_TRUE(wall->OnDeviceChannelAnswer(&answer));
    // A fixed clock makes the file name predictable. The parts are zero-padded and joined,
    // milliseconds to three digits: 2019, 8, 12, 9, 5, 7, 45 becomes 20190812090507045.
    wall->SetSnapshotClock([] { return SnapshotTime{2019, 8, 12, 9, 5, 7, 45}; });

    // The path starts out non-empty to prove that a failed snapshot clears it.
    std::string path = "stale";
    // The channel cannot save a picture: no number and no path.
    EXPECT_EQ(wall->SaveSnapshot(VWK_DEVICE, 2, 0, &path), 0);
    EXPECT_TRUE(path.empty());

    Channels()->Script().snapshotsSucceed = true;
    EXPECT_EQ(wall->SaveSnapshot(VWK_DEVICE, 2, 0, &path), 2);
    EXPECT_EQ(std::filesystem::path(path).filename(), "channel_2_20190812090507045.bmp");
    EXPECT_EQ(std::filesystem::path(path).parent_path().filename(), "capture_bmp");
    EXPECT_TRUE(std::filesystem::exists(path));

    // No cell shows the content: 0 and no file.
    EXPECT_EQ(wall->SaveSnapshot(VWK_DEVICE, 3, 0, &path), 0);
    EXPECT_TRUE(path.empty());
}

TEST_F(WallLayerTest, SnapshotNumberOfACameraIsItsStreamKeyByTen) {
    ASSERT_TRUE(wall->GetScreen(1)->OpenUser(55, 1, 7055, &kRelay, &kRelay, 0, false));
    Channels()->Script().snapshotsSucceed = true;
    wall->SetSnapshotClock([] { return SnapshotTime{2020, 1, 2, 3, 4, 5, 6}; });
    std::string path;
    // The key is divided as an integer: 7055 by 10 gives 705 and the 5 is dropped. The same number
    // goes into the file name.
    EXPECT_EQ(wall->SaveSnapshot(VWK_USER, 55, 1, &path), 705);
    EXPECT_EQ(std::filesystem::path(path).filename(), "channel_705_20200102030405006.bmp");
}

// ---- the cell dialogs -------------------------------------------------------------------

TEST_F(WallLayerTest, ChannelControlCloseAlsoClosesTheMoveToDialog) {
    wall->dialogsExist = true;
    Fill(0);
    VideoLayoutWindow* cell = wall->GetScreen(0)->GetCell(0);
    wall->ShowMoveToDialog(nullptr);
    EXPECT_FALSE(wall->IsMoveToOpen()) << "the move-to dialog needs a cell";
    wall->ShowChannelControlDialog(cell);
    wall->ShowMoveToDialog(cell);
    // Both dialogs must be open here, or finding them closed afterwards would prove nothing.
    ASSERT_TRUE(wall->IsChannelControlOpen());
    ASSERT_TRUE(wall->IsMoveToOpen());
    wall->CloseChannelControlDialog();
    EXPECT_FALSE(wall->IsChannelControlOpen());
    EXPECT_FALSE(wall->IsMoveToOpen());
    // M on the focused screen's selected cell.
    wall->GetScreen(0)->SelectWindow(cell, true);
    wall->ToggleMoveToDialog();
    EXPECT_TRUE(wall->IsMoveToOpen());
    wall->ToggleMoveToDialog();
    EXPECT_FALSE(wall->IsMoveToOpen());
}

}  // namespace
