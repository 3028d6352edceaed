// The board in a window on the offscreen platform: what the pen sends, how received blocks
// land on a board of another size, clear, broken blocks from the room, the pointer's reports,
// and pictures loaded and saved.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "libs/boardcast/BoardData.h"
#include "libs/boardcast/CBoardCanvas.h"
#include "libs/boardcast/CBoardcast.h"
#include "platform/window/CWnd.h"
#include "support/QtTestEnvironment.h"

namespace {

// Drives a real board widget through synthetic mouse events and raw blocks, then checks the bytes
// it reports and the pixels of its picture. Board builds the host window, the board and the
// canvas, and points RecordingSink at the board before any input arrives. Local drawing reaches
// the sink as encoded blocks, which tests decode with StrokePoints or pass to a second board with
// Apply. The sink and the fixture share one reference to the board: whichever releases it first
// must leave sink.board null. The picture tests add files in a scratch directory and an external
// probe of the saved result.
class RecordingSink : public IBoardcastEvent {
public:
    void OnLocalData(const void* data, int length) override {
        const auto* p = static_cast<const uint8_t*>(data);
        // Copies the bytes, so the blocks can still be read after the callback returns and after
        // the board is gone.
        blocks.emplace_back(p, p + length);
        // The pointer is cleared before Release runs, so neither a nested report nor the
        // destructor of Board can release the same board twice.
        if (releaseOnData && board) std::exchange(board, nullptr)->Release();
    }
    void OnBoardEvent1() override {}
    void OnBoardEvent2() override {}
    void OnLButtonDown() override {
        ++presses;
        if (releaseOnPress && board) std::exchange(board, nullptr)->Release();
    }
    void OnLButtonDblClk() override { ++doubleClicks; }
    void OnBoardEvent5() override {}

    std::vector<std::vector<uint8_t>> blocks;
    int presses = 0;
    int doubleClicks = 0;
    bool releaseOnData = false;
    bool releaseOnPress = false;
    // Null once the sink has released the board; Board reads this to learn whether a release is
    // still owed.
    IBoardcast* board = nullptr;
};

// A board in a host window of its own, the canvas `w` x `h` below the strip.
struct Board {
    Board(int w, int h) {
        // The strip takes kStripHeight of the window, so that much is added to leave the canvas
        // exactly w x h.
        host.Create("board host", WS_POPUP | WS_VISIBLE, RECT{0, 0, w, h + CBoardcast::kStripHeight}, nullptr);
        EXPECT_TRUE(CreateBoardcast(&board, &sink));
        sink.board = board;
        EXPECT_TRUE(board->Attach(&host));
        board->GetWindow()->MoveWindow(0, 0, w, h + CBoardcast::kStripHeight);
        board->GetWindow()->ShowWindow(SW_SHOW);
        canvas = static_cast<CBoardcast*>(board)->GetCanvas();
        // Layout arrives through the event loop. Both the widget and its picture must reach w x h
        // before a test sends positions or reads pixels, as both are given in canvas pixels.
        EXPECT_TRUE(PumpUntil([&] { return canvas->size() == QSize(w, h) && canvas->Picture().size() == QSize(w, h); }));
    }
    ~Board() {
        // Goes by sink.board, since this struct's own pointer is left dangling when the sink
        // releases from a callback. The board goes before the host window it is attached to.
        if (sink.board) sink.board->Release();
        host.DestroyWindow();
    }
    void Click(const char* button) {
        auto* b = qobject_cast<QAbstractButton*>(static_cast<CBoardWnd*>(board->GetWindow())->GetToolButton(button));
        // A failed ASSERT returns from Click only, so the test that called it carries on without
        // the click.
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    // `held` is the button state after the event: LeftButton for a press or a drag, NoButton for a
    // release. Qt expects a move to name no button of its own. sendEvent delivers before
    // returning, so the sink's reports are already in when this ends, while timers wait for a
    // pump.
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p), canvas->mapToGlobal(QPointF(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
    void Apply(const std::vector<uint8_t>& block) { board->ApplyData(block.data(), static_cast<int>(block.size())); }
    // The mask drops the alpha byte, so opaque black 0xFF000000 compares as 0 and white as
    // 0xFFFFFF.
    QRgb At(int x, int y) const { return canvas->Picture().pixel(x, y) & 0xFFFFFF; }
    bool AllWhite() const {
        const QImage& p = canvas->Picture();
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                if ((p.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return false;
        return true;
    }

    CWnd host;
    RecordingSink sink;
    IBoardcast* board = nullptr;
    CBoardCanvas* canvas = nullptr;
};

// Every block decoded, the repeated first point of each later block of a stroke left out.
std::vector<BoardPoint> StrokePoints(const std::vector<std::vector<uint8_t>>& blocks) {
    struct Collect final : IBoardOpVisitor {
        void OnStroke(const BoardStrokeView& s) override {
            for (size_t i = 0; i < s.count; ++i) {
                const BoardPoint p = s.PointAt(i);
                if (i == 0 && !points.empty() && points.back() == p) continue;
                points.push_back(p);
            }
        }
        void OnClear() override {}
        std::vector<BoardPoint> points;
    } collect;
    for (const auto& b : blocks) ReadBoardBlock(b.data(), b.size(), collect);
    return collect.points;
}

// Gives a block of one stroke: version at byte 0, op at 1, id at 2 to 5, colour at 6 to 8, width
// at 9, point count at 10 and 11, points of four bytes each from 12. Tests below break blocks by
// patching these offsets.
std::vector<uint8_t> Stroke(QRgb colour, int width, std::vector<BoardPoint> points) {
    return EncodeBoardStroke(9, qRed(colour), qGreen(colour), qBlue(colour), width, points.data(), points.size());
}

TEST(Board, PenStrokeGoesOutAsDrawnBothEndsIncluded) {
    // Corner to corner both ways; the release alone carries the last point.
    const std::vector<std::vector<QPoint>> strokes{{{0, 0}, {50, 40}, {120, 90}, {250, 200}, {399, 299}},
                                                   {{399, 299}, {250, 200}, {120, 90}, {50, 40}, {0, 0}}};
    for (const auto& drawn : strokes) {
        Board b(400, 300);
        b.Click("board_pen_1");
        b.Mouse(QEvent::MouseButtonPress, drawn[0], Qt::LeftButton);
        // Stops one short of the end: of five points, the press carries the first and the moves
        // the next three, which is why the wait below expects four.
        for (size_t i = 1; i + 1 < drawn.size(); ++i) b.Mouse(QEvent::MouseMove, drawn[i], Qt::LeftButton);
        // While the pen is down the timer sends what was drawn, without waiting for pen-up.
        ASSERT_TRUE(PumpUntil([&] { return StrokePoints(b.sink.blocks).size() == drawn.size() - 1; }, 3000));
        b.Mouse(QEvent::MouseButtonRelease, drawn.back(), Qt::NoButton);
        // Pen-up sends the last point at once.
        std::vector<BoardPoint> expected;
        for (QPoint p : drawn) expected.push_back(b.canvas->ToFraction(p));
        // No pump comes between the release and this check, so the last point must have been sent
        // from within the release event itself.
        EXPECT_EQ(StrokePoints(b.sink.blocks), expected);
        // Fractions span 0 to 65535 over the first to the last pixel, so on a 400 x 300 canvas
        // (399, 299) must give exactly 65535 on both axes.
        const BoardPoint corners[2] = {{0, 0}, {65535, 65535}};
        EXPECT_TRUE(expected.front() == corners[0] || expected.front() == corners[1]);
        EXPECT_TRUE(expected.back() == corners[0] || expected.back() == corners[1]);
        for (const auto& block : b.sink.blocks) {
            // Twelve bytes are the header of a stroke; the check keeps the indexing below inside
            // the block.
            ASSERT_GE(block.size(), 12u);
            EXPECT_EQ(block[0], 1);
            EXPECT_EQ(block[1], 1);
            EXPECT_EQ((std::vector<int>{block[6], block[7], block[8]}), (std::vector<int>{0xE0, 0x20, 0x20}));
            EXPECT_EQ(block[9], CBoardcast::kPenWidths[0]);
        }
        // Drawn here as it is drawn elsewhere.
        EXPECT_EQ(b.At(120, 90), 0xE02020u);
        EXPECT_EQ(b.At(drawn.back().x(), drawn.back().y()), 0xE02020u);
    }
}

TEST(Board, MovesFasterThanTheBlockRateShareBlocks) {
    Board b(400, 300);
    b.Click("board_pen_0");
    b.Mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    for (int i = 1; i <= 200; ++i) b.Mouse(QEvent::MouseMove, {10 + i, 10 + i / 2}, Qt::LeftButton);
    // The release repeats the position of the last move, (10 + 200, 10 + 100), so the total stays
    // at the press plus 200 moves.
    b.Mouse(QEvent::MouseButtonRelease, {210, 110}, Qt::NoButton);
    // 201 points without the event loop running: at most one block per 40 ms went out, plus
    // the pen-up block (generous for a slow machine).
    EXPECT_LT(b.sink.blocks.size(), 20u);
    EXPECT_EQ(StrokePoints(b.sink.blocks).size(), 201u);
}

TEST(Board, BlockLandsAtTheSameFractionsOnABoardOfAnotherSize) {
    Board small(400, 300);
    Board large(800, 450);
    small.Click("board_pen_2");
    small.Click("board_width_1");
    small.Mouse(QEvent::MouseButtonPress, {40, 30}, Qt::LeftButton);
    small.Mouse(QEvent::MouseMove, {360, 270}, Qt::LeftButton);
    small.Mouse(QEvent::MouseButtonRelease, {360, 270}, Qt::NoButton);
    ASSERT_FALSE(small.sink.blocks.empty());
    // Blocks are applied in the order they were sent, as a peer would receive them.
    for (const auto& block : small.sink.blocks) large.Apply(block);
    const QRgb blue = CBoardcast::kPenColours[2];
    // Along the line at the same fractions of the larger board.
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        // Pixel positions are divided by size minus one, on both boards. At t = 0.5 the small
        // board's (200, 150) becomes 200 / 399 * 799 = 400.5 and 150 / 299 * 449 = 225.3, which
        // round to (401, 225).
        const double fx = (40 + t * 320) / 399.0;
        const double fy = (30 + t * 240) / 299.0;
        const int x = static_cast<int>(fx * 799 + 0.5);
        const int y = static_cast<int>(fy * 449 + 0.5);
        EXPECT_EQ(large.At(x, y), blue) << "t " << t << " at " << x << "," << y;
    }
    // Two points well away from the diagonal, one on each side, show that the block drew a line
    // and did not flood the board.
    EXPECT_EQ(large.At(700, 60), 0xFFFFFFu);
    EXPECT_EQ(large.At(60, 400), 0xFFFFFFu);
}

TEST(Board, ClearEmptiesTheBoardHereAndThere) {
    Board a(200, 150);
    Board other(200, 150);
    // Something must be on the other board first, or the check after the clear would pass without
    // any clearing.
    other.Apply(Stroke(0x000000, 4, {{0, 0}, {65535, 65535}}));
    EXPECT_FALSE(other.AllWhite());
    a.Click("board_clear");
    // A clear is sent at once and even from a board that is already blank, as the block of version
    // 1 and op 2.
    ASSERT_EQ(a.sink.blocks.size(), 1u);
    EXPECT_EQ(a.sink.blocks[0], (std::vector<uint8_t>{1, 2}));
    other.Apply(a.sink.blocks[0]);
    EXPECT_TRUE(other.AllWhite());
}

TEST(Board, BrokenBlocksDrawNothingPastTheFault) {
    // Two points at half height make 12 + 2 * 4 = 20 bytes, so the cuts run from 0 to 19 and none
    // holds the whole stroke.
    const std::vector<uint8_t> good = Stroke(0x000000, 3, {{0, 32768}, {65535, 32768}});
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    };
    std::vector<Case> cases;
    for (size_t cut = 0; cut < good.size(); ++cut) {
        cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});
    }
    std::vector<uint8_t> past = good;
    // Byte 10 is the low byte of the count. Three points need 12 bytes where 8 follow, so the
    // whole stroke is dropped, not just its third point.
    past[10] = 3;  // three points declared, two present
    cases.push_back({"count past the end", past});
    std::vector<uint8_t> v2 = good;
    v2[0] = 2;
    cases.push_back({"version 2", v2});
    // Apart from op 7 this reads as a well-formed stroke: id 1, black, width 3, one point at (0,
    // 0). A reader that ignored the op would leave a dot in the corner.
    cases.push_back({"unknown op", {1, 7, 1, 0, 0, 0, 0, 0, 0, 3, 1, 0, 0, 0, 0, 0}});
    for (const Case& c : cases) {
        // A fresh board for each case, so a mark left by one cannot be blamed on another.
        Board b(120, 90);
        b.Apply(c.block);
        EXPECT_TRUE(b.AllWhite()) << c.name << " of " << c.block.size() << " bytes";
    }
}

TEST(Board, WidthIsClampedToTheBoardsRange) {
    struct Case {
        int width;  // as sent
        int minRows, maxRows;
    };
    // Width 0 is drawn as 1 and width 200 as 16; the row ranges leave room for how the line's
    // edges fall on pixel rows.
    for (const Case c : {Case{0, 1, 2}, Case{200, 15, 17}}) {
        Board b(200, 100);
        std::vector<uint8_t> block = Stroke(0x000000, 1, {{0, 32768}, {65535, 32768}});
        // Patched in after encoding because the encoder clamps the width itself, so it would never
        // produce a block carrying 0 or 200.
        block[9] = static_cast<uint8_t>(c.width);
        b.Apply(block);
        int rows = 0;
        // Counts the black pixels down one column in the middle of a horizontal line, which gives
        // its thickness.
        for (int y = 0; y < 100; ++y) rows += b.At(100, y) == 0 ? 1 : 0;
        EXPECT_GE(rows, c.minRows) << "width " << c.width;
        EXPECT_LE(rows, c.maxRows) << "width " << c.width;
    }
}

TEST(Board, PointerReportsClicksAndPenDoesNot) {
    // No tool is clicked first: a new board starts with the pointer, which reports clicks and
    // draws nothing.
    Board b(200, 150);
    b.Mouse(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
    b.Mouse(QEvent::MouseButtonRelease, {20, 20}, Qt::NoButton);
    b.Mouse(QEvent::MouseButtonDblClick, {20, 20}, Qt::LeftButton);
    EXPECT_EQ(b.sink.presses, 1);
    EXPECT_EQ(b.sink.doubleClicks, 1);
    EXPECT_TRUE(b.sink.blocks.empty());
    EXPECT_TRUE(b.AllWhite());

    b.Click("board_pen_0");
    b.Mouse(QEvent::MouseButtonPress, {30, 30}, Qt::LeftButton);
    b.Mouse(QEvent::MouseButtonRelease, {30, 30}, Qt::NoButton);
    b.Mouse(QEvent::MouseButtonDblClick, {30, 30}, Qt::LeftButton);
    b.Mouse(QEvent::MouseButtonRelease, {30, 30}, Qt::NoButton);
    // Both counts still stand at 1 from the pointer's part, so the pen's press and double click
    // were not reported.
    EXPECT_EQ(b.sink.presses, 1);
    EXPECT_EQ(b.sink.doubleClicks, 1);
    EXPECT_FALSE(b.sink.blocks.empty());
    // A press and release without a move still leaves a dot.
    EXPECT_EQ(b.At(30, 30), 0u);
}

// The sink may release the board from inside the board's own report.
TEST(Board, ReleaseFromInsideItsReportsIsSafe) {
    for (bool onData : {false, true}) {
        Board b(200, 150);
        if (onData) {
            b.sink.releaseOnData = true;
            b.Click("board_pen_0");
        } else {
            b.sink.releaseOnPress = true;
        }
        // QPointer turns null when the canvas is destroyed, whereas b.canvas would dangle, so only
        // this copy may be looked at after the press.
        QPointer<CBoardCanvas> canvas(b.canvas);
        b.Mouse(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
        // Checked before any pumping: the press event alone must have triggered the report, with
        // the pen as a block and with the pointer as a click.
        EXPECT_EQ(b.sink.board, nullptr);
        // Gives the event loop time to carry out a deletion put off until the mouse event has
        // unwound.
        PumpFor(50);
        EXPECT_TRUE(canvas.isNull());
        // Exactly one report in either case: nothing more may reach the sink once it has let go of
        // the board.
        EXPECT_EQ(b.sink.presses + static_cast<int>(b.sink.blocks.size()), 1);
    }
}

class BoardPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("NUVRO_TEST_TMP");
        // The process id keeps test processes running side by side out of each other's files.
        dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("board-picture-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

// A 24-bit BMP written byte by byte: `w` x `h`, every pixel (r, g, b).
void WriteBmp(const std::filesystem::path& path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and occupy 16, while
    // 352 pixels take 1056 and need no padding.
    const int row = (w * 3 + 3) & ~3;
    std::vector<uint8_t> f(54 + static_cast<size_t>(row) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    // Pixels start at 54, after the 14-byte file header and the 40-byte info header whose size
    // goes in next.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    f[26] = 1;   // planes
    f[28] = 24;  // bits per pixel
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &f[54 + static_cast<size_t>(y) * row + x * 3];
            // A 24-bit BMP stores blue first.
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<long>(f.size()));
}

// Returns what the command wrote to standard output. The exit status is dropped and a failed popen
// gives an empty string, so a missing tool shows up as a mismatch in the caller's comparison.
std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof(buf), p)) out += buf;
        pclose(p);
    }
    return out;
}

TEST_F(BoardPictureTest, BmpLoadsAndSavesAsJpegOfTheSameSize) {
    Board b(200, 150);
    const auto bmp = dir / "snap.bmp";
    const auto jpg = dir / "snap.jpg";
    WriteBmp(bmp, 352, 288, 200, 40, 40);
    ASSERT_TRUE(b.board->LoadPicture(bmp.c_str()));
    // The picture takes the size of the file, not that of the 200 x 150 canvas, and is saved at
    // that size.
    EXPECT_EQ(b.canvas->Picture().size(), QSize(352, 288));
    // 200, 40, 40 in hex is C8, 28, 28; a swap of red and blue would show here.
    EXPECT_EQ(b.At(100, 100), 0xC82828u);
    ASSERT_TRUE(b.board->SavePicture(jpg.c_str()));
    const std::string probe = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                                  "-of csv=p=0 '" + jpg.string() + "'");
    EXPECT_EQ(probe, "mjpeg,352,288\n");
}

TEST_F(BoardPictureTest, FileThatDoesNotDecodeLeavesTheBoard) {
    Board b(200, 150);
    // With a line on the board, a failed load that blanked the picture would be noticed.
    b.Apply(Stroke(0x000000, 4, {{0, 0}, {65535, 65535}}));
    // QImage shares its pixels until one side writes, so this copy keeps the old picture whatever
    // the board does later.
    const QImage before = b.canvas->Picture();
    const auto bad = dir / "bad.bmp";
    // The file has the right "BM" signature but no valid header behind it, so a check of the first
    // two bytes alone would accept it.
    std::ofstream(bad, std::ios::binary) << "BM this is no picture";
    EXPECT_FALSE(b.board->LoadPicture(bad.c_str()));
    EXPECT_FALSE(b.board->LoadPicture((dir / "missing.bmp").c_str()));
    EXPECT_EQ(b.canvas->Picture(), before);
}

}  // namespace
