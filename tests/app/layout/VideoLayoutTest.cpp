/*
 * Checks the cell rectangles, cell counts and big-cell indices of the numbered screen
 * arrangements, and the normalising of the records that choose them. Compute puts a raw type and
 * Number into a new VideoLayout, runs CalcLayout and copies the results out, so one case leaves
 * nothing behind for the next. The expected cells come from two sources: a small grid notation
 * that Expand turns into pixels, and literal rectangles that do not depend on that notation. A
 * sweep then tests properties such as tiling and containment, and the last tests cover bounds,
 * records that cannot be laid out, and lookup of the two plain functions by name.
 */
#include "app/layout/VideoLayout.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

// Found by argument lookup for the global RECT, so it cannot sit in the unnamed namespace.
static bool operator==(const RECT& a, const RECT& b) {
    // Exact on all four edges, so a cell that is one pixel off through different rounding fails
    // the comparison.
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

// Used in failure messages, since gtest prints a struct it has no printer for as raw bytes.
std::string Str(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// Copies the rectangles, so the result still shows the old cells after a later CalcLayout on the
// same object. It dereferences GetRect unchecked and so relies on a non-null answer for every
// index from 0 to GetCount() - 1.
std::vector<RECT> Cells(const VideoLayout& layout) {
    std::vector<RECT> out;
    for (int i = 0; i < layout.GetCount(); ++i) out.push_back(*layout.GetRect(i));
    return out;
}

// One layout's results, detached from the object that made them. number is the record's Number
// after the calculation, which can differ from the one put in: type 28 given 2 ends with 4.
struct Computed {
    std::vector<RECT> cells;
    int big1;
    int big2;
    WORD number;
};

// Does not normalise: the record goes in as given, which lets tests pass values that normalisation
// would change. Callers that want a normalised record call NormalVideoWindowsLayout first.
Computed Compute(WORD type, WORD number, int w, int h) {
    VideoLayout layout;
    layout.LayoutRecord().Type = type;
    layout.LayoutRecord().Number = number;
    // Must come after the record is filled and before anything is read; until then a new layout
    // has no cells and both big indices are 0.
    layout.CalcLayout(w, h);
    return {Cells(layout), layout.GetBigIndex1(), layout.GetBigIndex2(), layout.LayoutRecord().Number};
}

// ---- The grid notation: [a,b)x[c,d) in column and row lines, turned into pixels by
// x(k) = k * (W div n), x(n) = W (the same for rows).

struct Ex {  // mul * n + add
    int mul;
    int add;
    // With n = 4, N(-1) gives 3, the last column or row, and A(1) gives 1 whatever n is.
    int At(int n) const { return mul * n + add; }
};
// A is a position counted from the left or top edge, N one counted from the right or bottom. N(0)
// is the closing grid line, so it serves as the end of a block but not as a cell's own column or
// row.
constexpr Ex A(int v) { return {0, v}; }
constexpr Ex N(int d) { return {1, d}; }

enum class Walk { Down, Up, Right, Left, Block };
struct Seg {
    Walk walk;
    Ex fixed, from, to;  // column (Down/Up) or row (Right/Left), and the range walked
    Ex a, b, c, d;       // Block
};
// Both ends of a walk are included, unlike the half-open bounds of Blk. A range that starts beyond
// its end yields no cells, which is what makes the paths work for n = 1: RowLeft from N(-2) = -1
// to 0 adds nothing.
Seg ColDown(Ex k, Ex from, Ex to) { return {Walk::Down, k, from, to, {}, {}, {}, {}}; }
Seg ColUp(Ex k, Ex from, Ex to) { return {Walk::Up, k, from, to, {}, {}, {}, {}}; }
Seg RowRight(Ex r, Ex from, Ex to) { return {Walk::Right, r, from, to, {}, {}, {}, {}}; }
Seg RowLeft(Ex r, Ex from, Ex to) { return {Walk::Left, r, from, to, {}, {}, {}, {}}; }
Seg Blk(Ex a, Ex b, Ex c, Ex d) { return {Walk::Block, {}, {}, {}, a, b, c, d}; }

// Columns and rows are counted separately because the fixed types use 4 x 3. The last line is the
// screen edge itself, so the last cell takes the division's remainder: 1003 pixels in 4 columns
// give three of 250 and one of 253.
struct Grid {
    int cols, rows, w, h;
    LONG X(int k) const { return k >= cols ? w : k * (w / cols); }
    LONG Y(int r) const { return r >= rows ? h : r * (h / rows); }
    // Arguments are the column range, then the row range, while RECT wants left, top, right,
    // bottom; hence the crossed order.
    RECT Cell(int a, int b, int c, int d) const { return {X(a), Y(c), X(b), Y(d)}; }
};

// Segments are expanded in list order and the position in the output is the cell index, so
// reordering segments changes the expected numbering even if the picture stays the same.
std::vector<RECT> Expand(const std::vector<Seg>& segs, int n, const Grid& g) {
    std::vector<RECT> out;
    for (const Seg& s : segs) {
        // Evaluated for blocks as well, where these members are zero and go unused.
        const int k = s.fixed.At(n), from = s.from.At(n), to = s.to.At(n);
        switch (s.walk) {
        case Walk::Down: for (int r = from; r <= to; ++r) out.push_back(g.Cell(k, k + 1, r, r + 1)); break;
        case Walk::Up: for (int r = from; r >= to; --r) out.push_back(g.Cell(k, k + 1, r, r + 1)); break;
        case Walk::Right: for (int c = from; c <= to; ++c) out.push_back(g.Cell(c, c + 1, k, k + 1)); break;
        case Walk::Left: for (int c = from; c >= to; --c) out.push_back(g.Cell(c, c + 1, k, k + 1)); break;
        case Walk::Block: out.push_back(g.Cell(s.a.At(n), s.b.At(n), s.c.At(n), s.d.At(n))); break;
        }
    }
    return out;
}

// Every grid type's cells in index order, as the arrangement table gives them.
const std::map<int, std::vector<Seg>>& GridTable() {
    // Built once, on the first call, and shared by later ones. It holds types 2 to 27; the plain
    // grid is left out because its n = 4 form has a gap this notation cannot express.
    static const std::map<int, std::vector<Seg>> table = [] {
        std::map<int, std::vector<Seg>> t;
        // The four L-shaped paths along two edges. The second leg starts one cell past the corner,
        // which the first leg has already taken, so each path has 2n - 1 cells. For n = 3, path2
        // goes down column 2 through rows 0, 1, 2 and then takes columns 1 and 0 of row 2.
        const auto path2 = std::vector<Seg>{ColDown(N(-1), A(0), N(-1)), RowLeft(N(-1), N(-2), A(0))};
        const auto path3 = std::vector<Seg>{ColDown(A(0), A(0), N(-1)), RowRight(N(-1), A(1), N(-1))};
        const auto path4 = std::vector<Seg>{RowLeft(A(0), N(-1), A(0)), ColDown(A(0), A(1), N(-1))};
        const auto path5 = std::vector<Seg>{RowRight(A(0), A(0), N(-1)), ColDown(N(-1), A(1), N(-1))};
        // Appends the big block after the path, which makes it the last index, where
        // BigIndicesByFamily expects it for these types.
        auto join = [](std::vector<Seg> a, std::vector<Seg> b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        // With n = 3 the path takes indices 0 to 4 and the block, columns 0 and 1 by rows 0 and 1,
        // is index 5. With n = 1 the path is the whole screen and the block shrinks to nothing.
        t[2] = join(path2, {Blk(A(0), N(-1), A(0), N(-1))});
        t[3] = join(path3, {Blk(A(1), N(0), A(0), N(-1))});
        t[4] = join(path4, {Blk(A(1), N(0), A(1), N(0))});
        t[5] = join(path5, {Blk(A(0), N(-1), A(1), N(0))});
        // Types 6 to 9 put a second L inside the first, one cell shorter on each leg. For n = 4
        // that is 7 + 5 small cells and the block, 13 in all.
        t[6] = join(path2, {ColDown(N(-2), A(0), N(-2)), RowLeft(N(-2), N(-3), A(0)), Blk(A(0), N(-2), A(0), N(-2))});
        t[7] = join(path3, {ColDown(A(1), A(0), N(-2)), RowRight(N(-2), A(2), N(-1)), Blk(A(2), N(0), A(0), N(-2))});
        t[8] = join(path4, {RowLeft(A(1), N(-1), A(1)), ColDown(A(1), A(2), N(-1)), Blk(A(2), N(0), A(2), N(0))});
        t[9] = join(path5, {RowRight(A(1), A(0), N(-2)), ColDown(N(-2), A(2), N(-1)), Blk(A(0), N(-2), A(2), N(0))});
        // A closed ring: each side stops one cell short of the next corner, so no corner is
        // counted twice. For n = 4 the four sides give 4 x 3 = 12 cells and the centre block is
        // index 12.
        t[10] = {ColDown(N(-1), A(0), N(-2)), RowLeft(N(-1), N(-1), A(1)), ColUp(A(0), N(-1), A(1)),
                 RowRight(A(0), A(0), N(-2)), Blk(A(1), N(-1), A(1), N(-1))};
        // Types 11 to 14 list only their 2n small cells here. The two big halves do not end on
        // grid lines, so BigHalves supplies them.
        t[11] = {ColDown(N(-1), A(0), N(-1)), ColDown(N(-2), A(0), N(-1))};
        t[12] = {RowRight(N(-1), A(0), N(-1)), RowRight(N(-2), A(0), N(-1))};
        t[13] = {ColDown(A(0), A(0), N(-1)), ColDown(A(1), A(0), N(-1))};
        t[14] = {RowRight(A(0), A(0), N(-1)), RowRight(A(1), A(0), N(-1))};
        // Types 15 to 18 frame three sides, leaving 3n - 2 small cells and a block that touches
        // the open side. For n = 4 that is 10 + 1 = 11.
        t[15] = {ColDown(N(-1), A(0), N(-1)), RowLeft(N(-1), N(-2), A(0)), ColUp(A(0), N(-2), A(0)),
                 Blk(A(1), N(-1), A(0), N(-1))};
        t[16] = {RowLeft(N(-1), N(-1), A(0)), ColUp(A(0), N(-2), A(0)), RowRight(A(0), A(1), N(-1)),
                 Blk(A(1), N(0), A(1), N(-1))};
        t[17] = {ColUp(A(0), N(-1), A(0)), RowRight(A(0), A(1), N(-1)), ColDown(N(-1), A(1), N(-1)),
                 Blk(A(1), N(-1), A(1), N(0))};
        t[18] = {RowRight(A(0), A(0), N(-1)), ColDown(N(-1), A(1), N(-1)), RowLeft(N(-1), N(-2), A(0)),
                 Blk(A(0), N(-1), A(1), N(-1))};
        // Types 19 to 22 use a single edge row or column, so n small cells and the block: 4 cells
        // for n = 3.
        t[19] = {RowRight(A(0), A(0), N(-1)), Blk(A(0), N(0), A(1), N(0))};
        t[20] = {ColDown(N(-1), A(0), N(-1)), Blk(A(0), N(-1), A(0), N(0))};
        t[21] = {RowRight(N(-1), A(0), N(-1)), Blk(A(0), N(0), A(0), N(-1))};
        t[22] = {ColDown(A(0), A(0), N(-1)), Blk(A(1), N(0), A(0), N(0))};
        t[23] = {RowRight(A(0), A(0), N(-1)), RowRight(A(1), A(0), N(-1)), Blk(A(0), N(0), A(2), N(0))};
        // Has to follow the assignment of t[23], otherwise it would copy an empty list. The two
        // types share an arrangement but not a smallest Number: 4 for type 23, 5 for type 27.
        t[27] = t[23];
        t[24] = {ColDown(N(-1), A(0), N(-1)), ColDown(N(-2), A(0), N(-1)), Blk(A(0), N(-2), A(0), N(0))};
        t[25] = {RowRight(N(-1), A(0), N(-1)), RowRight(N(-2), A(0), N(-1)), Blk(A(0), N(0), A(0), N(-2))};
        t[26] = {ColDown(A(0), A(0), N(-1)), ColDown(A(1), A(0), N(-1)), Blk(A(2), N(0), A(0), N(0))};
        return t;
    }();
    return table;
}

// The two big halves of types 11..14, split at (n * ch) div 2 or (n * cw) div 2.
std::vector<RECT> BigHalves(int type, int n, const Grid& g) {
    // The split is half of n whole units, not half of the screen, so the second half also takes
    // the remainder. At width 1003 with n = 5 a unit is 200, the split is 1000 / 2 = 500, and the
    // halves are 500 and 503 wide.
    const LONG h = (n * (g.h / n)) / 2;
    const LONG v = (n * (g.w / n)) / 2;
    // The default branch stands for type 14; the caller passes only 11 to 14.
    switch (type) {
    case 11: return {{0, 0, g.X(n - 2), h}, {0, h, g.X(n - 2), g.h}};
    case 12: return {{0, 0, v, g.Y(n - 2)}, {v, 0, g.w, g.Y(n - 2)}};
    case 13: return {{g.X(2), 0, g.w, h}, {g.X(2), h, g.w, g.h}};
    default: return {{0, g.Y(2), v, g.h}, {v, g.Y(2), g.w, g.h}};
    }
}

// The smallest Number normalisation leaves for each type (the largest is 6).
int MinNumber(int type) {
    // Asked only for the types in GridTable. There the final return serves types 2 to 4, which may
    // keep a Number of 1.
    if (type >= 5 && type <= 8) return 3;
    if ((type >= 9 && type <= 18) || type == 23 || type == 24) return 4;
    if (type >= 19 && type <= 22) return 2;
    if (type >= 25 && type <= 27) return 5;
    return 1;
}

struct Size {
    int w, h;
};
// 1003 x 701 leaves a remainder in both directions for every n from 2 to 6, which exercises the
// rule that the last cell reaches the edge. The other two sizes divide evenly.
const Size kSizes[] = {{1003, 701}, {1200, 900}, {1920, 1080}};

// Compares each cell by index, so both the place and the numbering of cells are fixed.
TEST(VideoLayoutGeometry, GridTypesFollowTheirCellPaths) {
    for (const Size s : kSizes) {
        for (const auto& [type, segs] : GridTable()) {
            for (int n = MinNumber(type); n <= 6; ++n) {
                const Grid g{n, n, s.w, s.h};
                std::vector<RECT> want = Expand(segs, n, g);
                // The halves go after the small cells, giving them indices 2n and 2n + 1.
                if (type >= 11 && type <= 14) {
                    for (const RECT& r : BigHalves(type, n, g)) want.push_back(r);
                }
                const Computed got = Compute(static_cast<WORD>(type), static_cast<WORD>(n), s.w, s.h);
                // Stops the test on a wrong count, because the loop below indexes both lists with
                // the same i.
                ASSERT_EQ(got.cells.size(), want.size()) << "type " << type << " n " << n;
                for (size_t i = 0; i < want.size(); ++i) {
                    EXPECT_EQ(got.cells[i], want[i]) << "type " << type << " n " << n << " cell " << i
                                                     << " at " << s.w << "x" << s.h << ": "
                                                     << Str(got.cells[i]) << " wanted " << Str(want[i]);
                }
            }
        }
    }
}

// Both arrangements have n x n equal cells and differ in numbering: the plain grid runs row by row
// from the top left, the thumbnail grid column by column. For n = 3 thumbnail 0 is the top right
// cell and thumbnail 3 the top of the middle column.
TEST(VideoLayoutGeometry, PlainGridAndThumbnailGrid) {
    for (const Size s : kSizes) {
        for (int n = 1; n <= 6; ++n) {
            const Grid g{n, n, s.w, s.h};
            const Computed grid = Compute(VWL_TYPE_GRID, static_cast<WORD>(n), s.w, s.h);
            const Computed pinp = Compute(VWL_TYPE_PINP_GRID, static_cast<WORD>(n), s.w, s.h);
            ASSERT_EQ(grid.cells.size(), size_t(n * n));
            ASSERT_EQ(pinp.cells.size(), size_t(n * n));
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    // The plain grid with n = 4 does not follow the even division; its cells are
                    // checked separately below.
                    if (n != 4) {
                        EXPECT_EQ(grid.cells[r * n + c], g.Cell(c, c + 1, r, r + 1)) << n;
                    }
                    // Thumbnails fill column by column from the right edge.
                    EXPECT_EQ(pinp.cells[c * n + r], g.Cell(n - 1 - c, n - c, r, r + 1)) << n;
                }
            }
            // -1 means that the arrangement has no big cell, unlike the 0 a layout reports before
            // its first calculation.
            EXPECT_EQ(grid.big1, -1);
            EXPECT_EQ(pinp.big1, -1);
        }
        // 4 x 4 leaves a 30-pixel gap between the halves; the last column ends at W.
        const Computed gap = Compute(VWL_TYPE_GRID, 4, s.w, s.h);
        // The gap is taken off before dividing. At 1200 a column is 1170 / 4 = 292, the third
        // starts at 2 x 292 + 30 = 614, and the last runs from 906 to 1200, two pixels wider than
        // the rest. Rows have no gap.
        const LONG cw = (s.w - 30) / 4;
        const LONG lefts[] = {0, cw, 2 * cw + 30, 3 * cw + 30};
        const LONG rights[] = {cw, 2 * cw, 3 * cw + 30, s.w};
        for (int i = 0; i < 16; ++i) {
            const Grid g{4, 4, s.w, s.h};
            EXPECT_EQ(gap.cells[i], (RECT{lefts[i % 4], g.Y(i / 4), rights[i % 4], g.Y(i / 4 + 1)})) << i;
        }
    }
}

TEST(VideoLayoutGeometry, FixedFourByThreeTypes) {
    // Cells of 28..34 on the 4-column, 3-row grid.
    struct B {
        int a, b, c, d;
    };
    // The row bounds here are cells and both included, while B holds grid lines: col(0, 0, 2)
    // gives three cells, the last with c = 2 and d = 3.
    auto col = [](int k, int r0, int r1) {
        std::vector<B> v;
        for (int r = r0; r <= r1; ++r) v.push_back({k, k + 1, r, r + 1});
        return v;
    };
    auto row = [](int r, int c0, int c1) {
        std::vector<B> v;
        for (int c = c0; c <= c1; ++c) v.push_back({c, c + 1, r, r + 1});
        return v;
    };
    // Joins the parts in index order. A large cell may come first, as in type 29, or later, as in
    // type 33, so the order within each entry matters.
    auto cat = [](std::initializer_list<std::vector<B>> parts) {
        std::vector<B> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const std::map<int, std::vector<B>> table = {
        {28, cat({col(0, 0, 2), col(1, 0, 2), col(2, 0, 2), col(3, 0, 2)})},
        {29, cat({{{1, 3, 0, 2}}, col(0, 0, 2), row(2, 1, 3), col(3, 0, 1)})},
        {30, cat({{{0, 2, 0, 2}, {2, 4, 0, 2}}, row(2, 0, 3)})},
        {31, cat({{{0, 2, 0, 2}}, row(2, 0, 1), col(2, 0, 2), col(3, 0, 2)})},
        {32, cat({col(0, 0, 2), col(1, 0, 2), {{2, 4, 0, 2}}, row(2, 2, 3)})},
        {33, cat({col(0, 0, 2), {{1, 4, 0, 3}}})},
        {34, cat({{{0, 3, 0, 3}}, col(3, 0, 2)})},
    };
    for (const Size s : kSizes) {
        const Grid g{4, 3, s.w, s.h};
        for (const auto& [type, cells] : table) {
            // Any stored Number: the type stores 4.
            const Computed got = Compute(static_cast<WORD>(type), 2, s.w, s.h);
            // The Number passed in was 2, so this shows that CalcLayout itself writes the 4 back
            // into the record. No big index is reported, though most of these types have a cell
            // larger than the others.
            EXPECT_EQ(got.number, 4);
            EXPECT_EQ(got.big1, -1);
            ASSERT_EQ(got.cells.size(), cells.size()) << type;
            for (size_t i = 0; i < cells.size(); ++i) {
                EXPECT_EQ(got.cells[i], g.Cell(cells[i].a, cells[i].b, cells[i].c, cells[i].d))
                    << "type " << type << " cell " << i;
            }
        }
    }
}

// These types do not follow one n x n grid, so their expected cells are written out in pixels.
TEST(VideoLayoutGeometry, FreeTypesInPixels) {
    struct Case {
        int type, n, w, h;
        std::vector<RECT> cells;
        int big1, big2;
    };
    // In the type 35 rows the cells keep 4:3 and are centred vertically: at 1200 wide each is 580
    // x 435, and (900 - 435) / 2 gives a top of 232. In types 37 and 38 the second cell lies over
    // the full-screen first one, 300 x 225 and 300 x 168.
    const Case cases[] = {
        {35, 2, 1200, 900, {{10, 232, 590, 667}, {610, 232, 1190, 667}}, -1, -1},
        {35, 2, 1600, 900, {{10, 157, 790, 742}, {810, 157, 1590, 742}}, -1, -1},
        // Too wide for its height: the cells start above the top edge.
        {35, 2, 1200, 300, {{10, -67, 590, 368}, {610, -67, 1190, 368}}, -1, -1},
        {36, 2, 1003, 701, {{0, 0, 501, 701}, {501, 0, 1003, 701}}, 0, 1},
        {37, 2, 1200, 900, {{0, 0, 1200, 900}, {600, 450, 900, 675}}, -1, -1},
        {38, 2, 1200, 900, {{0, 0, 1200, 900}, {600, 450, 900, 618}}, -1, -1},
        {39, 2, 1200, 900,
         {{10, 151, 403, 445}, {403, 151, 796, 445}, {796, 151, 1189, 445},
          {10, 455, 403, 749}, {403, 455, 796, 749}, {796, 455, 1189, 749}}, -1, -1},
        // 2h + 30 >= H: the height decides, h = 435, w = 580.
        {39, 2, 1920, 900,
         {{10, 10, 590, 445}, {590, 10, 1170, 445}, {1170, 10, 1750, 445},
          {10, 455, 590, 890}, {590, 455, 1170, 890}, {1170, 455, 1750, 890}}, -1, -1},
        {40, 2, 1200, 900,
         {{0, 0, 300, 450}, {300, 0, 600, 450}, {0, 450, 300, 900}, {300, 450, 600, 900},
          {600, 0, 900, 450}, {900, 0, 1200, 450}, {600, 450, 900, 900}, {900, 450, 1200, 900}}, -1, -1},
        {41, 2, 1003, 701,
         {{0, 0, 501, 701}, {501, 0, 751, 350}, {751, 0, 1003, 350}, {501, 350, 751, 701},
          {751, 350, 1003, 701}}, -1, -1},
        {42, 2, 1003, 701,
         {{0, 0, 250, 350}, {250, 0, 501, 350}, {0, 350, 250, 701}, {250, 350, 501, 701},
          {501, 0, 1003, 701}}, -1, -1},
    };
    for (const Case& c : cases) {
        const Computed got = Compute(static_cast<WORD>(c.type), static_cast<WORD>(c.n), c.w, c.h);
        ASSERT_EQ(got.cells.size(), c.cells.size()) << c.type;
        for (size_t i = 0; i < c.cells.size(); ++i) {
            EXPECT_EQ(got.cells[i], c.cells[i]) << "type " << c.type << " at " << c.w << "x" << c.h
                                                << " cell " << i << ": " << Str(got.cells[i]);
        }
        EXPECT_EQ(got.big1, c.big1) << c.type;
        EXPECT_EQ(got.big2, c.big2) << c.type;
    }
    // Type 40 with n = 3 at 1003 x 701: 167-pixel columns, the last of each half to its edge.
    const Computed three = Compute(VWL_TYPE_NXN_NXN, 3, 1003, 701);
    // Two halves of 3 x 3. The split is at 1003 / 2 = 501, so the right half is 502 wide and its
    // last column gets 168 pixels instead of 167.
    ASSERT_EQ(three.cells.size(), 18u);
    const LONG lefts[] = {0, 167, 334, 501, 668, 835};
    const LONG rights[] = {167, 334, 501, 668, 835, 1003};
    const LONG tops[] = {0, 233, 466}, bottoms[] = {233, 466, 701};
    for (int half = 0; half < 2; ++half) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Indices finish the whole left half before the right one starts, so cell 9 is the
                // top of column 3, not a continuation of row 0.
                const int col = half * 3 + c;
                EXPECT_EQ(three.cells[half * 9 + r * 3 + c], (RECT{lefts[col], tops[r], rights[col], bottoms[r]}));
            }
        }
    }
}

// Single cells as literals, so a mistake shared by the grid notation and the layout code would
// still show here.
TEST(VideoLayoutGeometry, WorkedExamples) {
    struct Case {
        int type, n, w, h, index;
        RECT cell;
    };
    // The type 10 rows pick the first cell of each side of the ring and then the centre: indices
    // 0, 3, 6, 9 and 12.
    const Case cases[] = {
        {10, 4, 1200, 900, 0, {900, 0, 1200, 225}},
        {10, 4, 1200, 900, 3, {900, 675, 1200, 900}},
        {10, 4, 1200, 900, 6, {0, 675, 300, 900}},
        {10, 4, 1200, 900, 9, {0, 0, 300, 225}},
        {10, 4, 1200, 900, 12, {300, 225, 900, 675}},
        {2, 3, 1003, 701, 2, {668, 466, 1003, 701}},
        {2, 3, 1003, 701, 5, {0, 0, 668, 466}},
        {1, 4, 1200, 900, 0, {0, 0, 292, 225}},
        {1, 4, 1200, 900, 1, {292, 0, 584, 225}},
        {1, 4, 1200, 900, 2, {614, 0, 906, 225}},
        {1, 4, 1200, 900, 3, {906, 0, 1200, 225}},
        {12, 5, 1003, 701, 10, {0, 0, 500, 420}},
        {12, 5, 1003, 701, 11, {500, 0, 1003, 420}},
        {38, 2, 1200, 900, 1, {600, 450, 900, 618}},
        {39, 2, 1200, 900, 2, {796, 151, 1189, 445}},
        {39, 2, 1200, 900, 3, {10, 455, 403, 749}},
        // n = 1 of types 2..4: the single small cell is the screen, the big cell has no size.
        {2, 1, 1200, 900, 0, {0, 0, 1200, 900}},
        {2, 1, 1200, 900, 1, {0, 0, 0, 0}},
        {3, 1, 1200, 900, 0, {0, 0, 1200, 900}},
        {4, 1, 1200, 900, 0, {0, 0, 1200, 900}},
    };
    for (const Case& c : cases) {
        const Computed got = Compute(static_cast<WORD>(c.type), static_cast<WORD>(c.n), c.w, c.h);
        // Keeps the access below in range; a failure ends the test.
        ASSERT_LT(c.index, int(got.cells.size())) << c.type;
        EXPECT_EQ(got.cells[c.index], c.cell) << "type " << c.type << " n " << c.n << " cell " << c.index
                                              << ": " << Str(got.cells[c.index]);
    }
    EXPECT_EQ(Compute(10, 4, 1200, 900).big1, 12);
    EXPECT_EQ(Compute(2, 3, 1003, 701).big1, 5);
    // With n = 1 the big index still points at the second cell, although that cell is empty.
    EXPECT_EQ(Compute(2, 1, 1200, 900).big1, 1);
    const Computed fixed = Compute(28, 2, 1200, 900);
    EXPECT_EQ(fixed.number, 4);
    EXPECT_EQ(fixed.cells.size(), 12u);
}

// Every record that normalisation allows: as many cells as the count function says, all
// inside the screen, tiling it where the arrangement tiles, and the big cell the largest.
TEST(VideoLayoutGeometry, SweepOfEveryNormalisedRecord) {
    // Widened before multiplying, so areas and their sum are 64-bit.
    auto area = [](const RECT& r) { return int64_t(r.right - r.left) * (r.bottom - r.top); };
    // Strict comparisons: cells that only share an edge do not overlap, and neither does the empty
    // block at the origin that type 2 has for n = 1.
    auto overlap = [](const RECT& a, const RECT& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    for (const Size s : kSizes) {
        for (int type = 1; type <= 42; ++type) {
            for (int n = 1; n <= 6; ++n) {
                tag_VIDEO_WINDOWS_LAYOUT rec{static_cast<WORD>(type), static_cast<WORD>(n), 0, 0, 0};
                NormalVideoWindowsLayout(&rec);
                // For example type 26 with n = 3 becomes 5 and is skipped here; the pass with n =
                // 5 covers it.
                if (rec.Number != n) continue;  // not a normalised record
                const Computed got = Compute(rec.Type, rec.Number, s.w, s.h);
                const std::string what = "type " + std::to_string(type) + " n " + std::to_string(n) +
                                         " at " + std::to_string(s.w) + "x" + std::to_string(s.h);
                // The count function and CalcLayout must agree on the number of cells for the same
                // record.
                ASSERT_EQ(int(got.cells.size()), GetMaxVideoNumberFromVWL(&rec)) << what;
                int64_t sum = 0;
                for (const RECT& r : got.cells) {
                    // Left may equal right and top may equal bottom, because types 2 to 4 have an
                    // empty big cell for n = 1.
                    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= s.w && r.bottom <= s.h &&
                                r.left <= r.right && r.top <= r.bottom) << what << " " << Str(r);
                    sum += area(r);
                }
                const bool gapped = type == 1 && n == 4;
                // Types 35 and 39 leave margins and types 37 and 38 overlap their cells, so
                // neither pair can cover the screen exactly once.
                const bool tiles = !gapped && type != 35 && type != 37 && type != 38 && type != 39;
                if (tiles) {
                    // The area sum alone would miss an overlap that makes up for a hole. Together
                    // with the pairwise check and the bounds above, it proves an exact tiling.
                    EXPECT_EQ(sum, int64_t(s.w) * s.h) << what;
                    for (size_t i = 0; i < got.cells.size(); ++i) {
                        for (size_t j = i + 1; j < got.cells.size(); ++j) {
                            EXPECT_FALSE(overlap(got.cells[i], got.cells[j])) << what << " " << i << "/" << j;
                        }
                    }
                }
                // A big block of one grid unit (type 2 with n = 2) is only as large as a unit;
                // the edge cells with the division's remainder may exceed it.
                const int64_t unit = int64_t(s.w / n) * (s.h / n);
                // At 1003 x 701 with n = 2, the unit is 501 x 350, while the far corner cell is
                // 502 x 351, so "largest cell" would be false there.
                const bool oneUnit = got.big1 >= 0 && n > 1 && type <= 27 && area(got.cells[got.big1]) < 2 * unit;
                if (oneUnit) {
                    EXPECT_GE(area(got.cells[got.big1]), unit) << what;
                } else if (got.big1 >= 0 && !(n == 1 && type <= 4)) {
                    for (size_t i = 0; i < got.cells.size(); ++i) {
                        // The second half can be larger than the first because it takes the
                        // remainder, as 503 against 500 pixels for type 12 with n = 5 at width
                        // 1003.
                        if (int(i) == got.big2) continue;
                        EXPECT_GE(area(got.cells[got.big1]), area(got.cells[i])) << what << " cell " << i;
                    }
                }
            }
        }
    }
}

// Starts from Number 6 and lets normalisation lower it where the type demands, then uses the
// resulting Number in the expectations.
TEST(VideoLayoutGeometry, BigIndicesByFamily) {
    for (int type = 1; type <= 42; ++type) {
        tag_VIDEO_WINDOWS_LAYOUT rec{static_cast<WORD>(type), 6, 0, 0, 0};
        NormalVideoWindowsLayout(&rec);
        const Computed got = Compute(rec.Type, rec.Number, 1200, 900);
        const int n = rec.Number;
        const int last = int(got.cells.size()) - 1;
        int want1 = -1, want2 = -1;
        // The families whose single big block is numbered last.
        if ((type >= 2 && type <= 10) || (type >= 15 && type <= 27)) want1 = last;
        // Two halves after 2n small cells: 12 and 13 for n = 6.
        if (type >= 11 && type <= 14) want1 = 2 * n, want2 = 2 * n + 1;
        if (type == 36) want1 = 0, want2 = 1;
        EXPECT_EQ(got.big1, want1) << type;
        EXPECT_EQ(got.big2, want2) << type;
    }
}

// The count comes straight from the stored type and Number. Types with a fixed arrangement ignore
// the Number, so type 35 with 9 still has 2 cells, and a type without an arrangement has 0.
TEST(VideoLayoutCount, CellsColumnAsStored) {
    struct Case {
        WORD type, number;
        int cells;
    };
    // 46340 squared is 2147395600 and still fits in an int; 46341 squared is 2147488281 and does
    // not. Type 40 doubles the square, so 40000 is already too much.
    const Case cases[] = {
        {1, 3, 9}, {2, 3, 6}, {5, 3, 6}, {6, 4, 13}, {10, 4, 13}, {11, 4, 10}, {14, 4, 10},
        {15, 4, 11}, {18, 4, 11}, {19, 3, 4}, {22, 3, 4}, {23, 5, 11}, {27, 5, 11},
        {28, 1, 12}, {29, 1, 9}, {30, 1, 6}, {31, 1, 9}, {32, 1, 9}, {33, 1, 4}, {34, 1, 4},
        {35, 9, 2}, {36, 9, 2}, {37, 9, 2}, {38, 9, 2}, {39, 9, 6}, {40, 3, 18}, {41, 3, 10},
        {42, 3, 10}, {43, 3, 0}, {100, 4, 0}, {0, 3, 0}, {44, 3, 0}, {9999, 3, 0},
        // Not normalised: counted as stored.
        {1, 9, 81}, {2, 40, 80},
        // Negative counts of a zero Number, and counts beyond an int, give 0.
        {6, 0, 0}, {15, 0, 0}, {1, 46340, 2147395600}, {1, 46341, 0}, {40, 40000, 0}, {1, 65535, 0},
    };
    for (const Case& c : cases) {
        const tag_VIDEO_WINDOWS_LAYOUT rec{c.type, c.number, 0, 0, 0};
        EXPECT_EQ(GetMaxVideoNumberFromVWL(&rec), c.cells) << c.type << "/" << c.number;
    }
    // A null record counts as no cells.
    EXPECT_EQ(GetMaxVideoNumberFromVWL(nullptr), 0);
}

TEST(VideoLayoutNormalise, StepsInOrder) {
    struct Case {
        tag_VIDEO_WINDOWS_LAYOUT in, out;
    };
    // Fields are Type, Number, PINP, Screen, Reserved. The first row changes three at once: type 0
    // becomes 1, Number 9 is cut to 6, and the negative screen becomes 0.
    const Case cases[] = {
        {{0, 9, 0, -2, 0}, {1, 6, 0, 0, 0}},
        {{26, 3, 0, 0, 0}, {26, 5, 0, 0, 0}},
        {{36, 5, 0, 0, 0}, {36, 2, 0, 0, 0}},
        {{41, 6, 0, 0, 0}, {41, 6, 0, 0, 0}},
        // The type is fixed before the Number rules: 44 becomes 1, whose Number stays 1.
        {{44, 0, 0, 0, 0}, {1, 1, 0, 0, 0}},
        // Number 0 becomes 1 first, then the type's minimum applies.
        {{26, 0, 0, 0, 0}, {26, 5, 0, 0, 0}},
        {{9, 0, 0, 0, 0}, {9, 4, 0, 0, 0}},
        {{20, 0, 0, 0, 0}, {20, 2, 0, 0, 0}},
        {{5, 1, 0, 0, 0}, {5, 3, 0, 0, 0}},
        {{4, 1, 0, 0, 0}, {4, 1, 0, 0, 0}},
        {{24, 9, 0, 0, 0}, {24, 6, 0, 0, 0}},
        {{30, 6, 0, 0, 0}, {30, 4, 0, 0, 0}},
        {{35, 0, 0, 0, 0}, {35, 2, 0, 0, 0}},
        {{43, 7, 0, 3, 0}, {43, 6, 0, 3, 0}},
        // PINP and Reserved are left alone; a screen of 0..127 too.
        {{2, 3, 7, 9, 0xBEEF}, {2, 3, 7, 9, 0xBEEF}},
        {{1, 2, 1, -128, 0}, {1, 2, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        // Normalisation writes in place, so it works on a copy and the input stays available for
        // the messages.
        tag_VIDEO_WINDOWS_LAYOUT rec = c.in;
        NormalVideoWindowsLayout(&rec);
        EXPECT_EQ(rec.Type, c.out.Type) << c.in.Type << "/" << c.in.Number;
        EXPECT_EQ(rec.Number, c.out.Number) << c.in.Type << "/" << c.in.Number;
        EXPECT_EQ(rec.PINP, c.out.PINP);
        EXPECT_EQ(rec.Screen, c.out.Screen);
        EXPECT_EQ(rec.Reserved, c.out.Reserved);
    }
    // A null pointer has to be accepted; returning from the call is the whole check.
    NormalVideoWindowsLayout(nullptr);
}

// Follows a layout from construction through a calculation that yields nothing to a real one, and
// probes GetRect at and beyond its bounds.
TEST(VideoLayoutRect, NewObjectAndBounds) {
    VideoLayout layout;
    EXPECT_EQ(layout.LayoutRecord().Type, 10000);
    EXPECT_EQ(layout.LayoutRecord().Number, 10000);
    EXPECT_EQ(layout.LayoutRecord().PINP, 0);
    EXPECT_EQ(layout.LayoutRecord().Screen, 0);
    EXPECT_EQ(layout.GetCount(), 0);
    EXPECT_EQ(layout.GetBigIndex1(), 0);
    EXPECT_EQ(layout.GetBigIndex2(), 0);
    EXPECT_EQ(layout.GetRect(0), nullptr);
    // The placeholder record has no geometry either.
    layout.CalcLayout(1200, 900);
    // Null rather than an empty rectangle is the answer for an index without a cell.
    EXPECT_EQ(layout.GetRect(0), nullptr);

    // 3 x 3 gives valid indices 0 to 8; the last cell starts at 2 x 400 and 2 x 300.
    layout.LayoutRecord() = {1, 3, 0, 0, 0};
    layout.CalcLayout(1200, 900);
    EXPECT_EQ(layout.GetRect(-1), nullptr);
    EXPECT_EQ(layout.GetRect(9), nullptr);
    EXPECT_EQ(layout.GetRect(INT_MIN), nullptr);
    ASSERT_NE(layout.GetRect(8), nullptr);
    EXPECT_EQ(*layout.GetRect(8), (RECT{800, 600, 1200, 900}));
}

// Records from the INI file or a meeting peer that were never normalised: no division by
// zero, no huge array, and the previous cells stay.
TEST(VideoLayoutRect, HostileRecordsKeepThePreviousCells) {
    // Several rows are just over the 81 cells that still work below: type 1 with 10 needs 100,
    // type 40 with 7 needs 98, type 2 with 41 needs 82. The others have a zero Number or a type
    // without an arrangement.
    const tag_VIDEO_WINDOWS_LAYOUT hostile[] = {
        {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {40, 0, 0, 0, 0}, {1, 10, 0, 0, 0}, {1, 65535, 0, 0, 0},
        {40, 7, 0, 0, 0}, {2, 41, 0, 0, 0}, {43, 3, 0, 0, 0}, {0, 3, 0, 0, 0}, {9999, 3, 0, 0, 0},
        {100, 10, 0, 0, 0}, {10000, 10000, 0, 0, 0},
    };
    for (const tag_VIDEO_WINDOWS_LAYOUT& rec : hostile) {
        // With no earlier cells to keep, the layout stays empty.
        VideoLayout fresh;
        fresh.LayoutRecord() = rec;
        fresh.CalcLayout(1200, 900);
        EXPECT_EQ(fresh.GetRect(0), nullptr) << rec.Type << "/" << rec.Number;
        EXPECT_EQ(fresh.GetCount(), 0);

        // Type 20 with 3 gives three small cells and the big one at index 3, a state easy to
        // recognise afterwards.
        VideoLayout used;
        used.LayoutRecord() = {20, 3, 0, 0, 0};
        used.CalcLayout(1200, 900);
        // The address is kept as well as the values: the stored array itself must stay in place,
        // not be rebuilt with equal contents.
        const RECT* before = used.GetRect(0);
        const std::vector<RECT> cells = Cells(used);
        used.LayoutRecord() = rec;
        // A different screen size, so a recalculation of the old arrangement would show up as
        // changed cells.
        used.CalcLayout(1003, 701);
        EXPECT_EQ(used.GetRect(0), before) << rec.Type << "/" << rec.Number;
        EXPECT_EQ(used.GetCount(), 4);
        EXPECT_EQ(used.GetBigIndex1(), 3);
        EXPECT_EQ(Cells(used), cells);
    }
    // Degenerate sizes compute without fault.
    for (const Size s : {Size{0, 0}, Size{-5, -7}, Size{1, 1}, Size{INT_MAX, INT_MAX}, Size{INT_MIN, INT_MIN}}) {
        // The results are dropped; the check is that each calculation, and the copying of its
        // cells, finishes.
        for (int type = 1; type <= 42; ++type) {
            Compute(static_cast<WORD>(type), 6, s.w, s.h);
        }
    }
    // The largest grid that fits: 9 x 9 = 81 cells.
    EXPECT_EQ(Compute(1, 9, 900, 900).cells.size(), 81u);
}

// Looks the two functions up by their plain names in the running program, which works only while
// they have C linkage and are visible to the dynamic linker.
TEST(VideoLayoutExports, FoundByName) {
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    using CountFn = int (*)(const tag_VIDEO_WINDOWS_LAYOUT*);
    using NormalFn = void (*)(tag_VIDEO_WINDOWS_LAYOUT*);
    // dlsym returns an untyped pointer, so nothing checks these signatures; they have to be kept
    // in step with the real declarations by hand.
    auto count = reinterpret_cast<CountFn>(dlsym(self, "GetMaxVideoNumberFromVWL"));
    auto normal = reinterpret_cast<NormalFn>(dlsym(self, "NormalVideoWindowsLayout"));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(normal, nullptr);
    // Type 0 becomes 1 and Number 9 becomes 6, so the count is 6 x 6 = 36. That proves both
    // pointers lead to working functions.
    tag_VIDEO_WINDOWS_LAYOUT rec{0, 9, 0, -1, 0};
    normal(&rec);
    EXPECT_EQ(count(&rec), 36);
    dlclose(self);
}

}  // namespace
