// The whiteboard cell: the board opened in a cell of a screen, what it sends to the fake
// meeting server, what it does with the meeting's data, and how it moves, selects, maximises
// and goes with the cell.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <cstring>
#include <vector>

#include "app/wall/WBWindowSource.h"
#include "app/wall/WallLayerHost.h"
#include "cms/CMeetingCommands.h"
#include "libs/boardcast/BoardData.h"
#include "libs/boardcast/CBoardCanvas.h"
#include "libs/boardcast/CBoardcast.h"
#include "libs/uxora/CVideoDropTarget.h"
#include "peers/FakeMeetingServer.h"
#include "support/QtTestEnvironment.h"

namespace {

// Upper limit in milliseconds for the PumpUntil waits; a wait ends as soon as its condition holds,
// so a large value costs time only on failure.
constexpr int kWaitMs = 10000;

// Gives null for a null cell, a cell without a whiteboard and a whiteboard without a board. The
// cast is unchecked: a board factory that yields some other IBoardcast type must not be combined
// with this helper.
CBoardCanvas* CanvasOf(VideoLayoutWindow* cell) {
    WBWindowSource* wb = cell ? cell->GetWhiteboard() : nullptr;
    return wb && wb->GetBoard() ? static_cast<CBoardcast*>(wb->GetBoard())->GetCanvas() : nullptr;
}

// Coordinates are local to w. held is the button state after the event, so a press passes
// LeftButton and its release NoButton. sendEvent delivers before it returns, so callers can check
// the effect on the next line.
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held) {
    // Qt expects a move to name no changed button; the buttons being held travel in the next
    // argument.
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Clicks the real tool button, so the board switches tools by its own path. The cell must already
// hold an open board, since no pointer here is checked.
void ChoosePen(VideoLayoutWindow* cell) {
    auto* wnd = static_cast<CBoardWnd*>(cell->GetWhiteboard()->GetBoard()->GetWindow());
    qobject_cast<QAbstractButton*>(wnd->GetToolButton("board_pen_1"))->click();
}

// Encodes a horizontal line over the full width at half height. Coordinates are fractions of
// 65535, so 32768 is the middle whatever the canvas size, which is the row HasPixel scans.
std::vector<uint8_t> Line(QRgb colour) {
    const BoardPoint points[2] = {{0, 32768}, {65535, 32768}};
    return EncodeBoardStroke(5, qRed(colour), qGreen(colour), qBlue(colour), 3, points, 2);
}

// Looks along the middle row only. The mask drops the alpha byte, so an opaque 0xFF2050E0 matches
// the colour 0x2050E0.
bool HasPixel(CBoardCanvas* canvas, QRgb colour) {
    const QImage& p = canvas->Picture();
    const int y = p.height() / 2;
    for (int x = 0; x < p.width(); ++x)
        if ((p.pixel(x, y) & 0xFFFFFF) == colour) return true;
    return false;
}

// Stands in for a factory that cannot make a board: it clears the out pointer and reports failure.
bool FailingFactory(IBoardcast** board, IBoardcastEvent*) {
    *board = nullptr;
    return false;
}

// Outside a meeting: moving, selecting, maximising and closing.
class WhiteboardCellTest : public WallLayerFixture {
protected:
    // The base set-up has to run first because wall is used right after it, and the grid is set
    // before the screen is taken from the wall.
    void SetUp() override {
        WallLayerFixture::SetUp();
        Grid(0, 4);
        screen = wall->GetScreen(0);
    }
    // Finds the cell by its content instead of by index, so the lookup is exercised as well.
    // ASSERT macros cannot be used in a function that returns a value, so a failure is only
    // recorded here and callers must check for null.
    VideoLayoutWindow* OpenBoard(int index) {
        EXPECT_TRUE(screen->OpenWhiteboard(index, false));
        VideoLayoutWindow* cell = screen->FindWindow(VWK_WHITEBOARD, 0, 0);
        EXPECT_NE(cell, nullptr);
        if (cell) {
            // The canvas may become visible only after events have run, and the tests need it
            // shown before they send it mouse input.
            EXPECT_TRUE(PumpUntil([&] { return CanvasOf(cell) && CanvasOf(cell)->isVisible(); }, kWaitMs));
        }
        return cell;
    }
    VideoLayoutManager* screen = nullptr;
};

TEST_F(WhiteboardCellTest, BoardCoversTheCellBelowItsBorderAndDrawsReceivedData) {
    VideoLayoutWindow* cell = OpenBoard(1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetIndex(), 1);
    EXPECT_TRUE(cell->HasContent());
    EXPECT_FALSE(cell->GetSurface()->IsWindowVisible());
    RECT cr, wb;
    cell->GetClientRect(&cr);
    cell->GetWhiteboard()->GetWindowRect(&wb);
    // GetWindowRect gives screen coordinates; in the cell's client coordinates the board must
    // leave one pixel free on each side.
    cell->ScreenToClient(&wb);
    EXPECT_EQ((std::vector<LONG>{wb.left, wb.top, wb.right, wb.bottom}),
              (std::vector<LONG>{1, 1, cr.right - 1, cr.bottom - 1}));
    const std::vector<uint8_t> block = Line(0x2050E0);
    cell->OnWhiteboardData(block.data(), static_cast<int>(block.size()));
    EXPECT_TRUE(HasPixel(CanvasOf(cell), 0x2050E0));
}

TEST_F(WhiteboardCellTest, SwapWithAVideoCellKeepsTheBoardWorkingThere) {
    // User 55 occupies cell 2, so the swap has content to move in both directions.
    ASSERT_TRUE(screen->OpenUser(55, 0, 7055, &kWallRelay, &kWallRelay, 2, false));
    VideoLayoutWindow* first = OpenBoard(0);
    VideoLayoutWindow* video = screen->GetCell(2);
    ASSERT_TRUE(first && video);
    // The pointers stay with their cells while the content moves: afterwards first shows the user
    // and video holds the board, despite its name.
    first->SwapContent(video);
    PumpFor(20);
    ASSERT_EQ(first->GetWhiteboard(), nullptr);
    ASSERT_NE(video->GetWhiteboard(), nullptr);
    EXPECT_TRUE(first->Is(VWK_USER, 55, 0));
    EXPECT_TRUE(video->Is(VWK_WHITEBOARD, 0, 0));
    // Owner and parent are two separate links, and both have to follow the board to its new cell.
    EXPECT_EQ(video->GetWhiteboard()->GetOwner(), video);
    EXPECT_EQ(video->GetWhiteboard()->GetParent(), video);
    EXPECT_FALSE(video->GetSurface()->IsWindowVisible());
    EXPECT_TRUE(first->GetSurface()->IsWindowVisible());
    CBoardCanvas* canvas = CanvasOf(video);
    ASSERT_TRUE(PumpUntil([&] { return canvas->isVisible(); }, kWaitMs));
    // Drawn in its new cell...
    const std::vector<uint8_t> block = Line(0xE02020);
    video->OnWhiteboardData(block.data(), static_cast<int>(block.size()));
    EXPECT_TRUE(HasPixel(canvas, 0xE02020));
    // ... and a pointer click selects the new cell.
    first->Select();
    // The selection is placed on the other cell first, otherwise the click could pass without
    // having moved it.
    ASSERT_TRUE(first->IsSelected());
    Mouse(canvas, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    EXPECT_TRUE(video->IsSelected());
    EXPECT_FALSE(first->IsSelected());
}

TEST_F(WhiteboardCellTest, PointerDoubleClickMaximisesTheCell) {
    VideoLayoutWindow* cell = OpenBoard(3);
    ASSERT_NE(cell, nullptr);
    // No pen was chosen, so the double click is not a drawing gesture and has to reach the cell.
    Mouse(CanvasOf(cell), QEvent::MouseButtonDblClick, {20, 20}, Qt::LeftButton);
    EXPECT_TRUE(cell->IsMaximizedFlag());
}

TEST_F(WhiteboardCellTest, PenPressDrawsAndStartsNoDragNorSelection) {
    VideoLayoutWindow* cell = OpenBoard(0);
    ASSERT_NE(cell, nullptr);
    ChoosePen(cell);
    // Another cell takes the selection, so a pen press that selected this one would show.
    screen->GetCell(1)->Select();
    ASSERT_FALSE(cell->IsSelected());
    // Zeroing the start of the share buffer makes a drag record visible: the first byte must still
    // be 0 after the stroke.
    memset(GetShareBufferData(), 0, 8);
    CBoardCanvas* canvas = CanvasOf(cell);
    Mouse(canvas, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    // A double click in the middle of the stroke must be taken as pen input, not as the request to
    // maximise that it is in pointer mode.
    Mouse(canvas, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseMove, {120, 60}, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseButtonRelease, {120, 60}, Qt::NoButton);
    EXPECT_EQ(GetShareBufferData()[0], 0) << "a drag record was written";
    EXPECT_FALSE(cell->IsSelected());
    EXPECT_FALSE(cell->IsMaximizedFlag());
    // (65, 35) is the midpoint of the stroke from (10, 10) to (120, 60): (10 + 120) / 2 = 65 and
    // (10 + 60) / 2 = 35.
    EXPECT_EQ(canvas->Picture().pixel(65, 35) & 0xFFFFFF, CBoardcast::kPenColours[1]);
}

TEST_F(WhiteboardCellTest, ClosingTheCellReleasesTheBoard) {
    VideoLayoutWindow* cell = OpenBoard(0);
    ASSERT_NE(cell, nullptr);
    // QPointer turns null when the canvas is destroyed, so the test can watch for that without a
    // dangling pointer.
    QPointer<CBoardCanvas> canvas(CanvasOf(cell));
    screen->CloseWhiteboard();
    EXPECT_EQ(cell->GetWhiteboard(), nullptr);
    EXPECT_FALSE(cell->HasContent());
    EXPECT_EQ(screen->FindWindow(VWK_WHITEBOARD, 0, 0), nullptr);
    // The cell drops its links at once, as checked above without pumping, while the canvas may
    // need the event loop before it is gone.
    EXPECT_TRUE(PumpUntil([&] { return canvas.isNull(); }, kWaitMs));
    // Data after the close goes nowhere.
    const std::vector<uint8_t> block = Line(0);
    cell->OnWhiteboardData(block.data(), static_cast<int>(block.size()));
    // Opened again, it is a fresh board.
    VideoLayoutWindow* again = OpenBoard(2);
    ASSERT_NE(again, nullptr);
    // The late line was black and ran along the middle row, so a black pixel there would mean that
    // the new board had inherited it.
    EXPECT_FALSE(HasPixel(CanvasOf(again), 0));
}

// In the room of the fake meeting server.
class WhiteboardMeetingTest : public WhiteboardCellTest {
protected:
    // The server starts first because its address and port go into JoinMeeting. A failed ASSERT in
    // SetUp keeps the test body from running, so tests can rely on the meeting state being 2.
    void SetUp() override {
        WhiteboardCellTest::SetUp();
        ASSERT_TRUE(server.Start());
        wall->realMeeting = true;
        // The join takes four address slots; the unused ones are 0.
        const DWORD ips[4] = {server.GetIP(), 0, 0, 0};
        ASSERT_TRUE(wall->JoinMeeting(main.GetSafeHwnd(), WM_MEETING_STATE, WM_MEETING_DATA, 4242, "pw", ips,
                                      server.GetPort()));
        ASSERT_TRUE(PumpUntil([this] { return wall->GetMeetingState() == 2; }, kWaitMs));
    }
    void TearDown() override {
        // The factory is static and would stay in force for later tests, so it is reset even where
        // no test changed it.
        WBWindowSource::SetBoardFactory(nullptr);
        wall->LeaveMeeting();
        // Lets the leave be handled while the server is still up; the wall itself goes last, in
        // the base tear-down.
        PumpFor(50);
        server.Stop();
        WhiteboardCellTest::TearDown();
    }
    // Copies the payloads of the whiteboard frames in the server's order. Each call reads the
    // server again, so it can be polled in a wait.
    std::vector<std::vector<uint8_t>> Sent() {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& f : server.GetFrames(0, CMS_MSG_WHITEBOARD_DATA)) out.push_back(f.payload);
        return out;
    }
    FakeMeetingServer server;
};

TEST_F(WhiteboardMeetingTest, LocalDataReachesTheMeetingOnlyWithinItsLimit) {
    VideoLayoutWindow* cell = OpenBoard(0);
    ASSERT_NE(cell, nullptr);
    struct Case {
        int length;
        bool sent;
    };
    // Lengths from 1 to 1023999 are sent; 0 and 1024000 lie just outside on either side and must
    // be dropped whole, not cut short.
    const Case cases[] = {{0, false}, {1, true}, {1023999, true}, {1024000, false}};
    std::vector<uint8_t> data(1024000);
    // The byte pattern repeats only every 256 bytes, so a block shifted by a few bytes would not
    // match.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    std::vector<std::vector<uint8_t>> expected;
    for (const Case& c : cases) {
        // Calling OnLocalData directly gives exact lengths, which drawing on the canvas could not.
        cell->GetWhiteboard()->OnLocalData(data.data(), c.length);
        if (c.sent) expected.emplace_back(data.begin(), data.begin() + c.length);
    }
    ASSERT_TRUE(PumpUntil([&] { return Sent().size() >= expected.size(); }, kWaitMs));
    // The wait above ends once enough blocks have arrived; this extra time lets a block that
    // should have been dropped show up before the exact comparison.
    PumpFor(200);
    EXPECT_EQ(Sent(), expected);
}

TEST_F(WhiteboardMeetingTest, PenStrokeGoesToTheMeetingAsItsBlocks) {
    VideoLayoutWindow* cell = OpenBoard(0);
    ASSERT_NE(cell, nullptr);
    ChoosePen(cell);
    CBoardCanvas* canvas = CanvasOf(cell);
    Mouse(canvas, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseMove, {80, 50}, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseButtonRelease, {80, 50}, Qt::NoButton);
    ASSERT_TRUE(PumpUntil([&] { return !Sent().empty(); }, kWaitMs));
    // One stroke may go out as several blocks, so the rest is awaited before the last one is
    // taken.
    PumpFor(100);
    const auto sent = Sent();
    const std::vector<uint8_t>& last = sent.back();
    // The last block ends at the pen-up point.
    ASSERT_GE(last.size(), 16u);
    const BoardPoint end = canvas->ToFraction({80, 50});
    // The final point takes the last four bytes, x before y, each as 16 bits with the low byte
    // first: 0x34 0x12 reads as 0x1234.
    const size_t at = last.size() - 4;
    EXPECT_EQ(last[0], 1);
    EXPECT_EQ(last[at] | (last[at + 1] << 8), end.x);
    EXPECT_EQ(last[at + 2] | (last[at + 3] << 8), end.y);
}

TEST_F(WhiteboardMeetingTest, WithoutABoardTheWindowStaysEmptyAndNothingFlows) {
    // Has to be set before the whiteboard is opened; TearDown resets it.
    WBWindowSource::SetBoardFactory(&FailingFactory);
    // Opening still succeeds when no board can be made: the cell gets its whiteboard window, only
    // without a board in it.
    ASSERT_TRUE(screen->OpenWhiteboard(0, false));
    VideoLayoutWindow* cell = screen->FindWindow(VWK_WHITEBOARD, 0, 0);
    ASSERT_NE(cell, nullptr);
    WBWindowSource* wb = cell->GetWhiteboard();
    ASSERT_NE(wb, nullptr);
    EXPECT_EQ(wb->GetBoard(), nullptr);
    // Gives any delayed child window time to appear before the check that there is none.
    PumpFor(50);
    EXPECT_TRUE(wb->GetWidget()->findChildren<QWidget*>().isEmpty());
    const std::vector<uint8_t> block = Line(0);
    cell->OnWhiteboardData(block.data(), static_cast<int>(block.size()));
    // A click on the empty window still selects the cell.
    Mouse(wb->GetWidget(), QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    Mouse(wb->GetWidget(), QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    EXPECT_TRUE(cell->IsSelected());
    // Waits long enough for a stray block to reach the server, as an immediate check would prove
    // little.
    PumpFor(200);
    EXPECT_TRUE(Sent().empty());
    screen->CloseWhiteboard();
    EXPECT_EQ(cell->GetWhiteboard(), nullptr);
}

}  // namespace
