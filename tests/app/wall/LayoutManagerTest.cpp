// The layout manager on the offscreen platform: growing, shrinking, picture in picture, the
// choice of a target cell, selection and voice switching.

#include <gtest/gtest.h>

#include <QWidget>

#include "app/NuvroMessages.h"
#include "app/wall/VideoWallTypes.h"
#include "framework/window/core/HotkeyManager.h"
#include "support/QtTestEnvironment.h"
#include "app/wall/WallTestHost.h"

namespace {

// Cells get content as device cells waiting for the server's answer: no channel is needed.
void Fill(VideoLayoutManager* screen, std::initializer_list<int> cells) {
    for (int i : cells) {
        // The id records where a content started: 1006 found in cell 2 later proves that it moved
        // there from cell 6.
        const DWORD id = 1000 + static_cast<DWORD>(i);
        ASSERT_TRUE(screen->OpenDevice(id, 0, id, 0, i, false)) << "cell " << i;
    }
}
void FillAll(VideoLayoutManager* screen) {
    for (int i = 0; i < screen->GetCount(); ++i) Fill(screen, {i});
}
// Accepts a null cell and one without a window, so callers can walk slots that were never filled.
bool Visible(VideoLayoutWindow* c) { return c && c->GetSafeHwnd() && c->IsWindowVisible(); }
int VisibleCount(VideoLayoutManager* screen) {
    int n = 0;
    // Walks every slot and not just GetCount() cells, so that a cell left showing outside the
    // layout is counted too.
    for (int i = 0; i < VWL_CELL_SLOTS; ++i) n += Visible(screen->GetCell(i)) ? 1 : 0;
    return n;
}

struct ManagerCase;
// Declared ahead of the test class so that GoogleTest prints a parameter by its name instead of by
// its bytes.
void PrintTo(const ManagerCase& c, std::ostream* os);

// One scenario: the layout for AddScreen and the steps to run on it. Each case gets a fresh
// WallFixture, so no case sees the contents or the selection of another.
struct ManagerCase {
    const char* name;
    WORD type, number;
    BYTE pinp;
    std::function<void(WallFixture&, VideoLayoutManager*)> run;
};

void PrintTo(const ManagerCase& c, std::ostream* os) { *os << c.name; }

class ManagerCaseTest : public ::testing::TestWithParam<ManagerCase> {};

TEST_P(ManagerCaseTest, Behaves) {
    WallFixture f;
    VideoLayoutManager* screen = f.AddScreen(GetParam().type, GetParam().number, GetParam().pinp);
    ASSERT_NE(screen, nullptr);
    // An ASSERT that fails in the case leaves only its lambda; nothing follows here that would
    // depend on it.
    GetParam().run(f, screen);
}

const ManagerCase kManagerCases[] = {
    {"GrowFromTwoByTwoIntoCellFour", 1, 2, 1, [](WallFixture&, VideoLayoutManager* s) {
         FillAll(s);
         // Index -1 with growing allowed: the four busy cells force 2x2 up to 3x3. The old
         // contents keep cells 0 to 3, so the new one lands in cell 4, the first free one.
         ASSERT_TRUE(s->OpenDevice(77, 0, 77, 0, -1, true));
         EXPECT_EQ(s->GetLayout().Type, 1);
         EXPECT_EQ(s->GetLayout().Number, 3);
         EXPECT_EQ(s->GetCount(), 9);
         EXPECT_EQ(s->FindWindowByChannel(VWK_DEVICE, 77), s->GetCell(4));
     }},
    {"FullFiveByFiveHasNoTarget", 1, 5, 1, [](WallFixture&, VideoLayoutManager* s) {
         FillAll(s);
         // Five is the largest grid that growing reaches. With all 25 cells busy there is no
         // target even though growing is allowed, and OpenDevice fails instead of replacing a
         // content.
         EXPECT_EQ(s->GetTargetWindow(-1, true), nullptr);
         EXPECT_FALSE(s->OpenDevice(77, 0, 77, 0, -1, true));
         EXPECT_EQ(s->GetLayout().Number, 5);
     }},
    {"ShrinkMovesHiddenContentsIntoFreeCells", 1, 3, 1, [](WallFixture&, VideoLayoutManager* s) {
         // Cells 6 and 7 fall outside 2x2 while 2 and 3 are free inside it, so the contents move
         // in index order: 1006 to cell 2 and 1007 to cell 3. Those already inside stay put.
         Fill(s, {0, 1, 6, 7});
         const tag_VIDEO_WINDOWS_LAYOUT two{1, 2, 1, 0, 0};
         ASSERT_TRUE(s->SetLayout(&two));
         EXPECT_EQ(s->GetCell(2)->GetChannelId(), 1006u);
         EXPECT_EQ(s->GetCell(3)->GetChannelId(), 1007u);
         EXPECT_EQ(s->GetCell(0)->GetChannelId(), 1000u);
         // The cells the contents came from must be emptied as well as hidden, otherwise one
         // content would sit in two cells.
         for (int i = 4; i < 9; ++i) {
             EXPECT_FALSE(Visible(s->GetCell(i))) << i;
             EXPECT_FALSE(s->GetCell(i)->HasContent()) << i;
         }
         EXPECT_EQ(VisibleCount(s), 4);
     }},
    {"ShrinkKeepsWhatDoesNotFitInItsHiddenCell", 1, 3, 1, [](WallFixture&, VideoLayoutManager* s) {
         // All nine cells are busy, so the four that remain have no room. The content of cell 8 is
         // neither closed nor moved; it waits in its hidden cell.
         FillAll(s);
         const tag_VIDEO_WINDOWS_LAYOUT two{1, 2, 1, 0, 0};
         ASSERT_TRUE(s->SetLayout(&two));
         EXPECT_EQ(s->GetCell(8)->GetChannelId(), 1008u);
         EXPECT_FALSE(Visible(s->GetCell(8)));
         // Not found among the layout's cells.
         EXPECT_EQ(s->FindWindowByChannel(VWK_DEVICE, 1008), nullptr);
     }},
    {"PictureInPictureShowsSixteenThumbnailsThroughTheHole", 1, 5, 1, [](WallFixture&, VideoLayoutManager* s) {
         // Twenty contents in 25 cells: one is maximised, sixteen get thumbnails, three are left
         // over, and cells 20 to 24 are empty.
         for (int i = 0; i < 20; ++i) Fill(s, {i});
         VideoLayoutWindow* big = s->GetCell(0);
         s->MaximizeWindow(big, true);
         RECT cr;
         s->GetClientRect(&cr);
         RECT br;
         big->GetClientRect(&br);
         EXPECT_EQ(br.right, cr.right);
         EXPECT_EQ(br.bottom, cr.bottom);
         // Sixteen of the nineteen others at the thumbnails, from the right edge down.
         VideoLayout thumbs;
         // The expected rectangles come from the layout class itself at the screen's client size,
         // so the test checks which cell goes where and not the arithmetic of the grid.
         thumbs.LayoutRecord() = {VWL_TYPE_PINP_GRID, 4, 0, 0, 0};
         thumbs.CalcLayout(cr.right, cr.bottom);
         for (int i = 1; i <= 19; ++i) {
             VideoLayoutWindow* c = s->GetCell(i);
             if (i <= 16) {
                 ASSERT_TRUE(Visible(c)) << i;
                 RECT wr;
                 c->GetWindowRect(&wr);
                 // GetWindowRect answers in screen coordinates, while the thumbnails are relative
                 // to the client area of the layout window.
                 s->ScreenToClient(&wr);
                 // Cell 0 is the maximised one, so the thumbnails are shifted by one: cell 1 takes
                 // thumbnail 0 and cell 16 takes thumbnail 15.
                 const RECT* want = thumbs.GetRect(i - 1);
                 EXPECT_EQ(wr.left, want->left) << i;
                 EXPECT_EQ(wr.top, want->top) << i;
                 EXPECT_EQ(wr.right, want->right) << i;
             } else {
                 EXPECT_FALSE(Visible(c)) << i;
             }
         }
         for (int i = 20; i < 25; ++i) EXPECT_FALSE(Visible(s->GetCell(i))) << i;
         // The maximised cell shows nowhere under a thumbnail.
         const QRegion mask = big->GetWidget()->mask();
         for (int t = 0; t < 16; ++t) {
             // The centre of each thumbnail must lie outside the mask, since the big cell would
             // otherwise cover the small one there.
             const RECT* r = thumbs.GetRect(t);
             EXPECT_FALSE(mask.contains(QPoint((r->left + r->right) / 2, (r->top + r->bottom) / 2))) << t;
         }
         // Restoring shows every cell again, without a region.
         s->MaximizeWindow(big, false);
         EXPECT_EQ(VisibleCount(s), 25);
         // In Qt an empty mask means the widget is not clipped at all, so this checks that the
         // holes are gone.
         EXPECT_TRUE(big->GetWidget()->mask().isEmpty());
     }},
    {"PictureInPictureCutsOnlyTheThumbnailsOfContents", 1, 3, 1, [](WallFixture&, VideoLayoutManager* s) {
         // Only three of the nine cells have content, and the maximised one lies in the middle of
         // the index order, so the thumbnails have to skip it as well as the empty cells.
         Fill(s, {0, 4, 8});
         s->MaximizeWindow(s->GetCell(4), true);
         RECT cr;
         s->GetClientRect(&cr);
         VideoLayout thumbs;
         thumbs.LayoutRecord() = {VWL_TYPE_PINP_GRID, 4, 0, 0, 0};
         thumbs.CalcLayout(cr.right, cr.bottom);
         // Cells 0 and 8 take the first two thumbnails (right column, top down); the empty
         // cells stay hidden and the rest of the picture shows.
         EXPECT_EQ(VisibleCount(s), 3);
         const QRegion mask = s->GetCell(4)->GetWidget()->mask();
         const RECT* first = thumbs.GetRect(0);
         // Only thumbnails 0 and 1 are in use, so thumbnail 2 is the first place where no hole may
         // be cut. The points lie 5 pixels inside the corner to keep clear of the edges.
         const RECT* third = thumbs.GetRect(2);
         EXPECT_FALSE(mask.contains(QPoint(first->left + 5, first->top + 5)));
         EXPECT_TRUE(mask.contains(QPoint(third->left + 5, third->top + 5)));
         EXPECT_TRUE(mask.contains(QPoint(5, 5)));
     }},
    {"MaximisedWithoutPictureInPictureHidesTheOthers", 1, 3, 0, [](WallFixture&, VideoLayoutManager* s) {
         // Cells 0 and 2 have content too, so hiding them shows that content alone does not keep a
         // cell visible when picture in picture is 0.
         Fill(s, {0, 1, 2});
         s->MaximizeWindow(s->GetCell(1), true);
         EXPECT_EQ(VisibleCount(s), 1);
         EXPECT_TRUE(Visible(s->GetCell(1)));
         EXPECT_TRUE(s->HasMaximized());
         s->MaximizeWindow(s->GetCell(1), false);
         // Restoring brings back all nine cells of the grid, the six empty ones included.
         EXPECT_EQ(VisibleCount(s), 9);
         EXPECT_FALSE(s->HasMaximized());
     }},
    {"SelectionWrapsBothWays", 1, 3, 1, [](WallFixture&, VideoLayoutManager* s) {
         // Starts on the last of nine cells, so the next step must wrap to 0 and the one back must
         // wrap to 8 again.
         s->SelectWindow(s->GetCell(8), true);
         s->SelectNext();
         EXPECT_EQ(s->GetSelectedWindow(), s->GetCell(0));
         s->SelectPrevious();
         EXPECT_EQ(s->GetSelectedWindow(), s->GetCell(8));
         s->SelectPrevious();
         EXPECT_EQ(s->GetSelectedWindow(), s->GetCell(7));
         // One selected cell at a time.
         int selected = 0;
         for (int i = 0; i < 9; ++i) selected += s->GetCell(i)->IsSelected() ? 1 : 0;
         EXPECT_EQ(selected, 1);
     }},
    {"SelectionSkipsHiddenCells", 1, 3, 0, [](WallFixture&, VideoLayoutManager* s) {
         Fill(s, {4});
         // With picture in picture off, cell 4 is the only visible cell, so a step in either
         // direction goes round to it again.
         s->MaximizeWindow(s->GetCell(4), true);
         s->SelectWindow(s->GetCell(4), true);
         s->SelectNext();
         EXPECT_EQ(s->GetSelectedWindow(), s->GetCell(4));
         s->SelectPrevious();
         EXPECT_EQ(s->GetSelectedWindow(), s->GetCell(4));
     }},
    {"ZeroSizeStoresNothing", 1, 3, 1, [](WallFixture&, VideoLayoutManager* s) {
         s->SetPosition(0, 0, 0, 0, SWP_NOZORDER);
         const tag_VIDEO_WINDOWS_LAYOUT four{1, 4, 1, 0, 0};
         // The layout cannot be calculated without an area, so the call fails and the old 3x3 must
         // stay in force, both in the record and in the cell count.
         EXPECT_FALSE(s->SetLayout(&four));
         EXPECT_EQ(s->GetLayout().Number, 3);
         EXPECT_EQ(s->GetCount(), 9);
     }},
    {"StoredLayoutIsNormalised", 1, 3, 1, [](WallFixture&, VideoLayoutManager* s) {
         const tag_VIDEO_WINDOWS_LAYOUT hostile{0, 0, 1, -3, 0};
         ASSERT_TRUE(s->SetLayout(&hostile));
         // Type 0 and number 0 are raised to 1, and screen -3 becomes 0. The call still succeeds,
         // with a single cell.
         EXPECT_EQ(s->GetLayout().Type, 1);
         EXPECT_EQ(s->GetLayout().Number, 1);
         EXPECT_EQ(s->GetLayout().Screen, 0);
         EXPECT_EQ(s->GetCount(), 1);
     }},
    {"BigCellsAreMarkedAndSkippedByTheFreeIndex", 20, 3, 1, [](WallFixture&, VideoLayoutManager* s) {
         // Type 20 with number 3 has four cells: three small ones, 0 to 2, and the big one, 3.
         EXPECT_TRUE(s->GetCell(3)->IsBigCell());
         EXPECT_EQ(s->GetBigWindow(), s->GetCell(3));
         Fill(s, {0, 1, 2});
         // Only the big cell is still free. The index search passes over it and finds none, while
         // GetFreeWindow still offers it.
         EXPECT_EQ(s->GetFreeIndex(), -1);
         EXPECT_EQ(s->GetFreeWindow(), s->GetCell(3));
     }},
    {"AContentOnTheScreenIsNotOpenedTwice", 1, 2, 1, [](WallFixture&, VideoLayoutManager* s) {
         ASSERT_TRUE(s->OpenDevice(5, 0, 5, 0, -1, false));
         // Cells 1 to 3 are free, so the refusal comes from the content already being shown and
         // not from a lack of room.
         EXPECT_FALSE(s->OpenDevice(5, 0, 5, 0, -1, false));
         EXPECT_EQ(s->GetCell(1)->HasContent(), false);
     }},
    {"AttendeeCamerasCountAsAvailable", 20, 3, 1, [](WallFixture& f, VideoLayoutManager* s) {
         // Cells 0..2 small, 3 big. An attendee's camera 0 may be replaced; a host's may not.
         f.host.attendees = {71};
         const tag_VTDU_INFO relay{};
         ASSERT_TRUE(s->OpenUser(71, 0, 1, &relay, &relay, 0, false));
         ASSERT_TRUE(s->OpenUser(72, 0, 2, &relay, &relay, 1, false));
         ASSERT_TRUE(s->OpenUser(71, 1, 3, &relay, &relay, 2, false));
         // Cell 0 counts as attendee 71's camera 0. Cell 1 belongs to a user who is no attendee,
         // cell 2 shows camera 1, and the empty big cell 3 is not counted either.
         EXPECT_EQ(s->CountAvailable(), 1);
         s->CloseAttendeeWindows();
         EXPECT_FALSE(s->GetCell(0)->HasContent());
         EXPECT_TRUE(s->GetCell(1)->HasContent());
         EXPECT_TRUE(s->GetCell(2)->HasContent());
         // Still one: cell 0 counted as replaceable before and counts as empty now.
         EXPECT_EQ(s->CountAvailable(), 1);
     }},
    {"CloseFamilyFindsByContent", 1, 2, 1, [](WallFixture&, VideoLayoutManager* s) {
         Fill(s, {0, 1});
         s->CloseDevice(1001);
         EXPECT_FALSE(s->GetCell(1)->HasContent());
         EXPECT_TRUE(s->GetCell(0)->HasContent());
         s->CloseDevice(4242);  // nothing matches: nothing happens
         s->CloseAll();
         EXPECT_FALSE(s->HasContent());
     }},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so the name field must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, ManagerCaseTest, ::testing::ValuesIn(kManagerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One call of GetTargetWindow with the state it starts from. The busy cells are filled first, then
// one cell is selected, then the target is asked for.
struct TargetCase {
    const char* name;
    WORD type, number;
    std::vector<int> busy;
    int selected;
    // -1 asks for the selected cell, 100 for the first free one, and a cell number for that cell.
    // A busy cell, or a number outside the layout, falls back to the first free one.
    int index;
    bool grow;
    int want;        // the index of the chosen cell, -1 none
    WORD wantNumber; // the grid's n afterwards
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class TargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetTest, ChoosesTheCell) {
    const TargetCase& c = GetParam();
    WallFixture f;
    VideoLayoutManager* s = f.AddScreen(c.type, c.number);
    ASSERT_NE(s, nullptr);
    for (int i : c.busy) Fill(s, {i});
    // The selection must be made before the call, because index -1 is resolved through it.
    s->SelectWindow(s->GetCell(c.selected), true);
    VideoLayoutWindow* got = s->GetTargetWindow(c.index, c.grow);
    // The wanted cell is looked up after the call on purpose: when the grid grows, cell 4 or 9
    // becomes part of the layout only during the call.
    EXPECT_EQ(got, c.want < 0 ? nullptr : s->GetCell(c.want));
    EXPECT_EQ(s->GetLayout().Number, c.wantNumber);
}

// Growing puts the target just behind the old contents: four busy cells give 4 in a 3x3 grid, nine
// give 9 in a 4x4 grid. In the last case the number is 3 before and after, so only the target,
// index 4 in a layout that had four cells, shows that it changed.
const TargetCase kTargetCases[] = {
    {"SelectedFree", 1, 2, {0}, 2, -1, false, 2, 2},
    {"SelectedBusyTakesFirstFree", 1, 2, {0, 2}, 2, -1, false, 1, 2},
    {"HundredTakesFirstFree", 1, 2, {0}, 3, 100, false, 1, 2},
    {"IndexFree", 1, 2, {0}, 0, 3, false, 3, 2},
    {"IndexBusyTakesFirstFree", 1, 2, {0, 3}, 0, 3, false, 1, 2},
    {"IndexOutsideTakesFirstFree", 1, 2, {0}, 0, 7, false, 1, 2},
    {"FullWithoutGrow", 1, 2, {0, 1, 2, 3}, 0, -1, false, -1, 2},
    {"FullGrowsToThree", 1, 2, {0, 1, 2, 3}, 0, 2, true, 4, 3},
    {"FullThreeGrowsToFour", 1, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, -1, true, 9, 4},
    {"FullBigCellLayoutGrowsToAGrid", 20, 3, {0, 1, 2, 3}, 0, 100, true, 4, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, TargetTest, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- voice switching --------------------------------------------------------------------

// Cells of user cameras with live (recording) channels, so that levels count.
void OpenUsers(VideoLayoutManager* s, int count) {
    tag_VTDU_INFO relay{};
    for (int i = 0; i < count; ++i) {
        // User 500 + i goes into cell i, so a first id of 501 names the content that began in cell
        // 1.
        ASSERT_TRUE(s->OpenUser(500 + i, 0, 9000 + i, &relay, &relay, i, false)) << i;
    }
}
void Level(VideoLayoutManager* s, int cell, LPARAM level) {
    // Sent and not posted, so the level has been handled before SwitchToLoudest runs.
    s->GetCell(cell)->SendMessage(WM_AUDIO_LEVEL, 0, level);
}

class VoiceSwitchingTest : public ::testing::Test {
protected:
    // State 2 stands for being in the meeting; voice switching is refused in state 0.
    void SetUp() override { f.session.meetingState = 2; }
    WallFixture f;
};

TEST_F(VoiceSwitchingTest, GridMaximisesTheLoudest) {
    VideoLayoutManager* s = f.AddScreen(1, 2);
    OpenUsers(s, 4);
    Level(s, 1, 8000);
    // Cell 2 peaks at 20000 against 8000 in cell 1. Judged by the last level, 100, it would lose.
    Level(s, 2, 20000);
    Level(s, 2, 100);  // the peak since the last evaluation counts, not the last level
    s->SwitchToLoudest();
    EXPECT_TRUE(s->GetCell(2)->IsMaximizedFlag());
    EXPECT_FALSE(s->GetCell(1)->IsMaximizedFlag());
    // Exactly one call is expected, and it names user 502, the content of cell 2.
    EXPECT_EQ(f.host.Calls("FocusSource"), std::vector<std::string>{"FocusSource 0 502 0 1"});
}

TEST_F(VoiceSwitchingTest, BigCellLayoutSwapsTheLoudestIn) {
    VideoLayoutManager* s = f.AddScreen(20, 3);
    OpenUsers(s, 4);
    Level(s, 1, 30000);
    s->SwitchToLoudest();
    // The two contents change places: 501 goes from cell 1 to the big cell 3, and 503 takes the
    // cell that became free. Each recorded call ends with the new cell's index.
    EXPECT_EQ(s->GetCell(3)->GetFirstId(), 501u);
    EXPECT_EQ(s->GetCell(1)->GetFirstId(), 503u);
    EXPECT_EQ(f.host.Calls("MoveSource"),
              (std::vector<std::string>{"MoveSource 0 501 0 0 3", "MoveSource 0 503 0 0 1"}));
    // The channels follow their contents.
    EXPECT_EQ(static_cast<RecordingChannel*>(s->GetCell(3)->GetChannel())->notifyWindow, s->GetCell(3)->GetSafeHwnd());
    // Levels were consumed: the next evaluation without new ones changes nothing.
    f.host.calls.clear();
    s->SwitchToLoudest();
    EXPECT_TRUE(f.host.Calls("MoveSource").empty());
}

TEST_F(VoiceSwitchingTest, TiesGoToTheLowerIndexAndTheBigCellStays) {
    VideoLayoutManager* s = f.AddScreen(20, 3);
    OpenUsers(s, 4);
    // Cell 2 reports first and cell 1 equals it, so the choice of cell 1 cannot come from the
    // order of arrival.
    Level(s, 2, 16384);
    Level(s, 1, 16384);
    s->SwitchToLoudest();
    EXPECT_EQ(s->GetCell(3)->GetFirstId(), 501u);
    // The loudest already in the big cell: nothing moves.
    f.host.calls.clear();
    Level(s, 3, 32768);
    s->SwitchToLoudest();
    EXPECT_TRUE(f.host.Calls("MoveSource").empty());
    // User 501 has been in the big cell since the first switch and must still be there.
    EXPECT_EQ(s->GetCell(3)->GetFirstId(), 501u);
}

TEST_F(VoiceSwitchingTest, TitleRepaintsDoNotHideTheLevels) {
    VideoLayoutManager* s = f.AddScreen(1, 2);
    OpenUsers(s, 4);
    s->ShowTitles(true);
    Level(s, 3, 32768);
    s->GetCell(3)->ClearAudioLevel();  // as the title painter does after drawing
    // Clearing the level for the title must leave the peak used for switching alone, or a repaint
    // between two evaluations would lose the speaker.
    s->SwitchToLoudest();
    EXPECT_TRUE(s->GetCell(3)->IsMaximizedFlag());
}

TEST_F(VoiceSwitchingTest, StopsAfterLeavingTheRoom) {
    VideoLayoutManager* s = f.AddScreen(1, 2);
    OpenUsers(s, 4);
    s->SetVoiceSwitching(true);
    EXPECT_TRUE(s->IsVoiceSwitching());
    // A tick after leaving stops the switching and moves nothing.
    f.session.meetingState = 0;
    Level(s, 1, 32768);
    // Cell 1 has a level that would win, so the absence of a maximised cell shows that the tick
    // checks the meeting before it evaluates.
    s->OnTimer(SCREEN_TIMER_VOICE);
    EXPECT_FALSE(s->IsVoiceSwitching());
    EXPECT_FALSE(s->HasMaximized());
    // Off stops it outside the room too.
    f.session.meetingState = 2;
    s->SetVoiceSwitching(true);
    f.session.meetingState = 0;
    s->SetVoiceSwitching(false);
    EXPECT_FALSE(s->IsVoiceSwitching());
    // On is refused outside the room.
    s->SetVoiceSwitching(true);
    EXPECT_FALSE(s->IsVoiceSwitching());
}

// ---- keyboard pane and settings ---------------------------------------------------------

TEST(LayoutManagerPane, EnterAndEscapeGoWhereTheyBelong) {
    WallFixture f;
    CHotkeyManager keys;
    // Has to be set before AddScreen, because the screen takes its hotkey slot while it is being
    // created.
    g_pHotkeyManager = &keys;
    VideoLayoutManager* s = f.AddScreen(1, 2);
    ASSERT_EQ(keys.GetSlotWindow(HOTKEY_SLOT_SCREEN0), s);
    keys.ActivateSlot(HOTKEY_SLOT_SCREEN0, 0);
    // Activating the slot leaves a cell selected, which gives the arrow key a place to start from.
    EXPECT_NE(s->GetSelectedWindow(), nullptr);
    keys.OnHotKey(HK_RIGHT, 0);
    EXPECT_EQ(s->GetSelectedWindow(), s->GetCell(1));
    keys.OnHotKey(HK_RETURN, 0);
    // Enter takes effect only once the event loop runs, so the test waits for it; Escape is
    // checked straight after the key.
    ASSERT_TRUE(PumpUntil([&] { return !f.host.Calls("ShowChannelControlDialog").empty(); }));
    keys.OnHotKey(HK_ESCAPE, 0);
    EXPECT_EQ(f.host.Calls("OnMainCancel").size(), 1u);
    // The manager is declared after the fixture and is destroyed before it, so the screens have to
    // go now, while they can still give up their slot.
    f.screens.clear();
    EXPECT_EQ(keys.GetSlotWindow(HOTKEY_SLOT_SCREEN0), nullptr);
    // The manager is local to this test, and the global pointer must not outlive it.
    g_pHotkeyManager = nullptr;
}

TEST(LayoutManagerSettings, SavedLayoutRoundTripsWithDefaults) {
    WallFixture f;
    int type = 0, number = 0, pinp = 0;
    // Nothing has been saved for screen 2 yet. The variables start at 0, so the values 1, 2 and 1
    // must come from the defaults.
    LoadVideoWindowsLayout(2, &type, &number, &pinp);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(pinp, 1);
    SaveVideoWindowsLayout(2, 20, 3, 0);
    LoadVideoWindowsLayout(2, &type, &number, &pinp);
    EXPECT_EQ(type, 20);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(pinp, 0);
    // Screen 1 still has the default number 2, which shows that each screen is stored on its own.
    LoadVideoWindowsLayout(1, &type, &number, &pinp);
    EXPECT_EQ(number, 2);
}

}  // namespace
