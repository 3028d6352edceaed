/*
 * Turns a layout type and number into cell rectangles for a screen. CalcLayout first gets the cell
 * count, allocates that many rectangles, and lets one of three generators fill them through a
 * CellWriter, whose call order decides the cell indices. Only then does it replace the stored
 * results and note which indices are the big cells. The count formulas and the generators describe
 * the same arrangements twice, so a change to one needs the same change in the other. Normalising
 * a record is a separate step that CalcLayout does not perform.
 */
#include "app/layout/VideoLayout.h"

#include <algorithm>
#include <climits>

namespace {

// Cell count of an arrangement by its family, in 64 bits so that no stored Number can
// overflow it; -1 for a type without geometry. Type 100 counts its n x n thumbnails here.
int64_t CellCount(WORD type, WORD number) {
    const int64_t n = number;
    if (type == VWL_TYPE_GRID || type == VWL_TYPE_PINP_GRID) return n * n;
    // One row and one column share a corner, giving 2n - 1 small cells plus the big one: n = 3
    // gives 5 + 1 = 6.
    if (type >= 2 && type <= 5) return 2 * n;
    // Two nested corners, or the full ring of type 10, plus the big cell: n = 4 gives 7 + 5 + 1,
    // or 12 + 1, so 13 either way.
    if (type >= 6 && type <= 10) return 4 * n - 3;
    // Two full lines of n cells and two big halves.
    if (type >= 11 && type <= 14) return 2 * n + 2;
    // Three sides of the frame share two corners, so 3n - 2 small cells and the big one.
    if (type >= 15 && type <= 18) return 3 * n - 1;
    if (type >= 19 && type <= 22) return n + 1;
    if (type >= 23 && type <= 27) return 2 * n + 1;
    switch (type) {
    case 28: return 12;
    case 29: case 31: case 32: return 9;
    case 30: case VWL_TYPE_2X3: return 6;
    case 33: case 34: return 4;
    case VWL_TYPE_TWO_4_3: case VWL_TYPE_TWO_16_9: case VWL_TYPE_INSET: case VWL_TYPE_INSET_16_9:
        return 2;
    case VWL_TYPE_NXN_NXN: return 2 * n * n;
    case VWL_TYPE_1_NXN: case VWL_TYPE_NXN_1: return n * n + 1;
    default: return -1;
    }
}

// Saturates instead of wrapping when a coordinate does not fit 32 bits.
LONG ClampLong(int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Writes the cells of one computation in index order. Cells past the count are dropped, so a
// record below its type's normalised minimum still yields exactly the counted cells.
class CellWriter {
public:
    CellWriter(RECT* cells, int count, int64_t width, int64_t height)
        : m_cells(cells), m_count(count), m_w(width), m_h(height) {}

    // The grid of cols x rows: line k at k * (W div cols), the last line at the edge.
    void SetGrid(int cols, int rows) {
        m_cols = cols;
        m_rows = rows;
        m_cw = m_w / cols;
        m_ch = m_h / rows;
    }
    int64_t CellWidth() const { return m_cw; }
    int64_t CellHeight() const { return m_ch; }
    // Width 1000 in 3 columns puts the lines at 0, 333, 666 and 1000, so the last column takes the
    // leftover pixel. Clamping k puts a line outside the grid on an edge: with a small n a block
    // becomes empty instead of leaving the screen.
    int64_t X(int k) const {
        k = std::clamp(k, 0, m_cols);
        return k == m_cols ? m_w : k * m_cw;
    }
    int64_t Y(int r) const {
        r = std::clamp(r, 0, m_rows);
        return r == m_rows ? m_h : r * m_ch;
    }

    // The call order is the index order; the generators rely on this to put their big cells at the
    // indices CalcLayout reports.
    void Pixels(int64_t left, int64_t top, int64_t right, int64_t bottom) {
        if (m_next < m_count) {
            m_cells[m_next] = {ClampLong(left), ClampLong(top), ClampLong(right), ClampLong(bottom)};
        }
        ++m_next;
    }
    // [a,b) x [c,d) in grid lines.
    void Block(int a, int b, int c, int d) { Pixels(X(a), Y(c), X(b), Y(d)); }
    // Column k, rows from..to, downward (empty when from > to) or upward.
    void ColumnDown(int k, int from, int to) {
        for (int r = from; r <= to; ++r) Block(k, k + 1, r, r + 1);
    }
    void ColumnUp(int k, int from, int to) {
        // Counting upward lets the indices run on round a frame instead of jumping back to the
        // top.
        for (int r = from; r >= to; --r) Block(k, k + 1, r, r + 1);
    }
    void RowRight(int r, int from, int to) {
        for (int c = from; c <= to; ++c) Block(c, c + 1, r, r + 1);
    }
    void RowLeft(int r, int from, int to) {
        for (int c = from; c >= to; --c) Block(c, c + 1, r, r + 1);
    }

    int64_t W() const { return m_w; }
    int64_t H() const { return m_h; }

private:
    RECT* m_cells;
    int m_count;
    int m_next = 0;
    int64_t m_w;
    int64_t m_h;
    int m_cols = 1;
    int m_rows = 1;
    int64_t m_cw = 0;
    int64_t m_ch = 0;
};

// The n x n grid with its 30-pixel middle gap (type 1, n = 4).
void GappedGrid(CellWriter& out) {
    // Width 1930 gives columns of 475: 0 to 475, 475 to 950, 980 to 1455 and 1455 to 1930. The
    // strip from 950 to 980 belongs to no cell. The rows come from the 4 x 4 grid that GridCells
    // has already set.
    const int64_t cw = (out.W() - 30) / 4;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int64_t shift = c >= 2 ? 30 : 0;
            const int64_t right = c == 3 ? out.W() : (c + 1) * cw + shift;
            out.Pixels(c * cw + shift, out.Y(r), right, out.Y(r + 1));
        }
    }
}

// The cells of types 1..27 and 100 on the n x n grid.
void GridCells(WORD type, int n, CellWriter& out) {
    // Needed before any block or line helper, which read the column and row counts and cell sizes
    // set here.
    out.SetGrid(n, n);
    // Halving the whole cells, not the height, sends the remainder to the second half: height 1083
    // with n = 4 has cells of 270, so the halves are 0 to 540 and 540 to 1083.
    const int64_t h = (n * out.CellHeight()) / 2;  // split of the two big halves, 11 and 13
    const int64_t v = (n * out.CellWidth()) / 2;   // 12 and 14
    switch (type) {
    case VWL_TYPE_GRID:
        // Only the 4 x 4 grid has the gap; other sizes tile the full width.
        if (n == 4) {
            GappedGrid(out);
            return;
        }
        for (int r = 0; r < n; ++r) out.RowRight(r, 0, n - 1);
        return;
    // For n = 3, type 2 numbers the right column 0 to 2, the bottom row leftward 3 and 4, and the
    // big cell 5. Type 6 repeats the corner one step further in before its big cell.
    case 2: case 6:
        out.ColumnDown(n - 1, 0, n - 1);
        out.RowLeft(n - 1, n - 2, 0);
        if (type == 2) return out.Block(0, n - 1, 0, n - 1);
        out.ColumnDown(n - 2, 0, n - 2);
        out.RowLeft(n - 2, n - 3, 0);
        return out.Block(0, n - 2, 0, n - 2);
    case 3: case 7:
        out.ColumnDown(0, 0, n - 1);
        out.RowRight(n - 1, 1, n - 1);
        if (type == 3) return out.Block(1, n, 0, n - 1);
        out.ColumnDown(1, 0, n - 2);
        out.RowRight(n - 2, 2, n - 1);
        return out.Block(2, n, 0, n - 2);
    case 4: case 8:
        out.RowLeft(0, n - 1, 0);
        out.ColumnDown(0, 1, n - 1);
        if (type == 4) return out.Block(1, n, 1, n);
        out.RowLeft(1, n - 1, 1);
        out.ColumnDown(1, 2, n - 1);
        return out.Block(2, n, 2, n);
    case 5: case 9:
        out.RowRight(0, 0, n - 1);
        out.ColumnDown(n - 1, 1, n - 1);
        if (type == 5) return out.Block(0, n - 1, 1, n);
        out.RowRight(1, 0, n - 2);
        out.ColumnDown(n - 2, 2, n - 1);
        return out.Block(0, n - 2, 2, n);
    // Clockwise ring from the top right. Each side stops one cell short of the next corner, so no
    // corner is written twice: n = 4 gives 0 to 2 right, 3 to 5 bottom, 6 to 8 left, 9 to 11 top,
    // and 12 in the middle.
    case 10:
        out.ColumnDown(n - 1, 0, n - 2);
        out.RowLeft(n - 1, n - 1, 1);
        out.ColumnUp(0, n - 1, 1);
        out.RowRight(0, 0, n - 2);
        return out.Block(1, n - 1, 1, n - 1);
    // The outermost column comes first, then the inner one, then the two halves. With n = 4 the
    // halves are cells 8 and 9.
    case 11:
        out.ColumnDown(n - 1, 0, n - 1);
        out.ColumnDown(n - 2, 0, n - 1);
        out.Pixels(0, 0, out.X(n - 2), h);
        return out.Pixels(0, h, out.X(n - 2), out.H());
    case 12:
        out.RowRight(n - 1, 0, n - 1);
        out.RowRight(n - 2, 0, n - 1);
        out.Pixels(0, 0, v, out.Y(n - 2));
        return out.Pixels(v, 0, out.W(), out.Y(n - 2));
    case 13:
        out.ColumnDown(0, 0, n - 1);
        out.ColumnDown(1, 0, n - 1);
        out.Pixels(out.X(2), 0, out.W(), h);
        return out.Pixels(out.X(2), h, out.W(), out.H());
    case 14:
        out.RowRight(0, 0, n - 1);
        out.RowRight(1, 0, n - 1);
        out.Pixels(0, out.Y(2), v, out.H());
        return out.Pixels(v, out.Y(2), out.W(), out.H());
    // Types 15 to 18 frame three sides in one continuous walk and leave one side open for the big
    // cell; here the top is open.
    case 15:
        out.ColumnDown(n - 1, 0, n - 1);
        out.RowLeft(n - 1, n - 2, 0);
        out.ColumnUp(0, n - 2, 0);
        return out.Block(1, n - 1, 0, n - 1);
    case 16:
        out.RowLeft(n - 1, n - 1, 0);
        out.ColumnUp(0, n - 2, 0);
        out.RowRight(0, 1, n - 1);
        return out.Block(1, n, 1, n - 1);
    case 17:
        out.ColumnUp(0, n - 1, 0);
        out.RowRight(0, 1, n - 1);
        out.ColumnDown(n - 1, 1, n - 1);
        return out.Block(1, n - 1, 1, n);
    case 18:
        out.RowRight(0, 0, n - 1);
        out.ColumnDown(n - 1, 1, n - 1);
        out.RowLeft(n - 1, n - 2, 0);
        return out.Block(0, n - 1, 1, n - 1);
    case 19:
        out.RowRight(0, 0, n - 1);
        return out.Block(0, n, 1, n);
    case 20:
        out.ColumnDown(n - 1, 0, n - 1);
        return out.Block(0, n - 1, 0, n);
    case 21:
        out.RowRight(n - 1, 0, n - 1);
        return out.Block(0, n, 0, n - 1);
    case 22:
        out.ColumnDown(0, 0, n - 1);
        return out.Block(1, n, 0, n);
    // Both types give the same rectangles here; they differ in the smallest Number that
    // normalising allows, 4 for type 23 and 5 for type 27.
    case 23: case 27:
        out.RowRight(0, 0, n - 1);
        out.RowRight(1, 0, n - 1);
        return out.Block(0, n, 2, n);
    case 24:
        out.ColumnDown(n - 1, 0, n - 1);
        out.ColumnDown(n - 2, 0, n - 1);
        return out.Block(0, n - 2, 0, n);
    case 25:
        out.RowRight(n - 1, 0, n - 1);
        out.RowRight(n - 2, 0, n - 1);
        return out.Block(0, n, 0, n - 2);
    case 26:
        out.ColumnDown(0, 0, n - 1);
        out.ColumnDown(1, 0, n - 1);
        return out.Block(2, n, 0, n);
    case VWL_TYPE_PINP_GRID:
        // Columns run from right to left, each downward: with n = 3, cell 0 is the top right, 3
        // the top of the middle column and 8 the bottom left.
        for (int k = 0; k < n; ++k) out.ColumnDown(n - 1 - k, 0, n - 1);
        return;
    }
}

// Types 28..34 on the 4-column, 3-row grid.
void FixedGridCells(WORD type, CellWriter& out) {
    // The grid is fixed, so Number does not affect these types. Some cells span several grid
    // squares, yet CalcLayout reports no big index for them.
    out.SetGrid(4, 3);
    switch (type) {
    case 28:
        for (int c = 0; c < 4; ++c) out.ColumnDown(c, 0, 2);
        return;
    // The 2 x 2 cell is written first, so it is cell 0; the left column is 1 to 3, the rest of the
    // bottom row 4 to 6, and the right column 7 and 8.
    case 29:
        out.Block(1, 3, 0, 2);
        out.ColumnDown(0, 0, 2);
        out.RowRight(2, 1, 3);
        return out.ColumnDown(3, 0, 1);
    case 30:
        out.Block(0, 2, 0, 2);
        out.Block(2, 4, 0, 2);
        return out.RowRight(2, 0, 3);
    case 31:
        out.Block(0, 2, 0, 2);
        out.RowRight(2, 0, 1);
        out.ColumnDown(2, 0, 2);
        return out.ColumnDown(3, 0, 2);
    case 32:
        out.ColumnDown(0, 0, 2);
        out.ColumnDown(1, 0, 2);
        out.Block(2, 4, 0, 2);
        return out.RowRight(2, 2, 3);
    case 33:
        out.ColumnDown(0, 0, 2);
        return out.Block(1, 4, 0, 3);
    case 34:
        out.Block(0, 3, 0, 3);
        return out.ColumnDown(3, 0, 2);
    }
}

// One n x n half of types 40..42: left edge, right edge of the last column.
void HalfGrid(CellWriter& out, int n, int64_t left, int64_t lastRight) {
    // Integer columns leave a remainder that the last column takes through lastRight: width 1001
    // with n = 2 gives columns of 250, and the right half runs 500 to 750 and 750 to 1001.
    const int64_t cw = out.W() / (2 * n);
    const int64_t ch = out.H() / n;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int64_t l = left + c * cw;
            const int64_t t = r * ch;
            out.Pixels(l, t, c == n - 1 ? lastRight : l + cw, r == n - 1 ? out.H() : t + ch);
        }
    }
}

void FreeCells(WORD type, int n, CellWriter& out) {
    const int64_t W = out.W();
    const int64_t H = out.H();
    const int64_t half = W / 2;
    switch (type) {
    case VWL_TYPE_TWO_4_3: {
        // The 40 pixels are 10 at each side and 20 between the frames: width 1000 gives frames 10
        // to 490 and 510 to 990, each 360 high and centred vertically.
        const int64_t w = (W - 40) / 2;
        const int64_t h = static_cast<int64_t>(w * 0.75);
        const int64_t top = (H - h) / 2;
        out.Pixels(10, top, 10 + w, top + h);
        return out.Pixels(30 + w, top, 30 + 2 * w, top + h);
    }
    case VWL_TYPE_TWO_16_9:
        out.Pixels(0, 0, half, H);
        return out.Pixels(half, 0, W, H);
    case VWL_TYPE_INSET: case VWL_TYPE_INSET_16_9: {
        // The inset overlaps cell 0, with its top left corner at the screen's centre. At 1280 x
        // 720 it is 320 wide and 240 high for type 37, or 180 high for type 38.
        const int64_t q = W / 4;
        const int64_t insetH = type == VWL_TYPE_INSET ? static_cast<int64_t>(q * 0.75) : (9 * q) / 16;
        out.Pixels(0, 0, W, H);
        return out.Pixels(half, H / 2, half + q, H / 2 + insetH);
    }
    case VWL_TYPE_2X3: {
        int64_t w = (W - 20) / 3;
        int64_t h = static_cast<int64_t>(w * 0.75);
        int64_t top = (H - 2 * h - 10) / 2;
        // Two rows need 30 pixels of margins and gap. Width 1280 gives cells of 420 x 315, needing
        // 660: height 720 has room and top is 40, while height 600 does not, so the cells shrink
        // to 380 x 285 with top 10.
        if (2 * h + 30 >= H) {
            h = (H - 30) / 2;
            top = 10;
            w = (4 * h) / 3;
        }
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                const int64_t t = top + r * (h + 10);
                out.Pixels(10 + c * w, t, 10 + (c + 1) * w, t + h);
            }
        }
        return;
    }
    case VWL_TYPE_NXN_NXN:
        // The left half is numbered completely before the right one, so the right half starts at
        // index n * n.
        HalfGrid(out, n, 0, half);
        return HalfGrid(out, n, half, W);
    case VWL_TYPE_1_NXN:
        out.Pixels(0, 0, half, H);
        return HalfGrid(out, n, half, W);
    case VWL_TYPE_NXN_1:
        HalfGrid(out, n, 0, half);
        return out.Pixels(half, 0, W, H);
    }
}

}  // namespace

VideoLayout::VideoLayout() : m_Layout{10000, 10000, 0, 0, 0} {}

VideoLayout::~VideoLayout() = default;

void VideoLayout::CalcLayout(int width, int height) {
    const WORD type = m_Layout.Type;
    const WORD number = m_Layout.Number;
    // Also keeps zero out of the divisions by n in SetGrid and HalfGrid.
    if (number < 1) return;
    const int64_t count = CellCount(type, number);
    // A 9 x 9 grid has exactly 81 cells and passes; 10 x 10 is refused before any member changes.
    if (count < 1 || count > VWL_MAX_CELLS) return;

    const int n = number;
    auto cells = std::make_unique<RECT[]>(static_cast<size_t>(count));
    CellWriter out(cells.get(), static_cast<int>(count), width, height);
    int big1 = -1;
    int big2 = -1;
    if (type <= 27 || type == VWL_TYPE_PINP_GRID) {
        GridCells(type, n, out);
        if ((type >= 2 && type <= 10) || (type >= 15 && type <= 27)) {
            // These generators write their single big cell last.
            big1 = static_cast<int>(count) - 1;
        } else if (type >= 11 && type <= 14) {
            big1 = 2 * n;
            big2 = 2 * n + 1;
        }
    } else if (type <= 34) {
        FixedGridCells(type, out);
        // Stored only now; neither the count nor the rectangles depended on it.
        m_Layout.Number = 4;
    } else {
        FreeCells(type, n, out);
        if (type == VWL_TYPE_TWO_16_9) {
            big1 = 0;
            big2 = 1;
        }
    }
    // This frees the previous array, so pointers obtained from GetRect before a successful
    // recalculation must not be used afterwards.
    m_pRects = std::move(cells);
    m_nCount = static_cast<int32_t>(count);
    m_nBigIndex1 = big1;
    m_nBigIndex2 = big2;
}

const RECT* VideoLayout::GetRect(int index) const {
    if (!m_pRects || index < 0 || index >= m_nCount) return nullptr;
    return &m_pRects[index];
}

extern "C" int GetMaxVideoNumberFromVWL(const tag_VIDEO_WINDOWS_LAYOUT* layout) {
    // Type 100 reports 0 here although CellCount gives it n * n. VWL_MAX_CELLS is not applied
    // either: a type 1 record with Number 10 reports 100, although CalcLayout refuses it.
    if (!layout || layout->Type == VWL_TYPE_PINP_GRID) return 0;
    const int64_t count = CellCount(layout->Type, layout->Number);
    return count < 0 || count > INT_MAX ? 0 : static_cast<int>(count);
}

extern "C" void NormalVideoWindowsLayout(tag_VIDEO_WINDOWS_LAYOUT* layout) {
    if (!layout) return;
    if (layout->Screen < 0) layout->Screen = 0;
    // Type 100 lies above the last accepted type, so normalising turns it into a plain grid.
    if (layout->Type == 0 || layout->Type > VWL_TYPE_LAST) layout->Type = VWL_TYPE_GRID;
    if (layout->Number == 0) layout->Number = 1;
    // The cap comes before the minimums, which are at most 5 and so cannot exceed it. At 6 the
    // largest arrangement is two 6 x 6 halves, 72 cells, within VWL_MAX_CELLS.
    if (layout->Number > 6) layout->Number = 6;
    const WORD t = layout->Type;
    WORD& n = layout->Number;
    // Types 1 to 4 and 39 to 43 match no branch and keep any Number from 1 to 6.
    if (t >= 5 && t <= 8) {
        n = std::max<WORD>(n, 3);
    } else if ((t >= 9 && t <= 18) || t == 23 || t == 24) {
        n = std::max<WORD>(n, 4);
    } else if (t >= 19 && t <= 22) {
        n = std::max<WORD>(n, 2);
    } else if (t >= 25 && t <= 27) {
        n = std::max<WORD>(n, 5);
    } else if (t >= 28 && t <= 34) {
        n = 4;
    } else if (t >= 35 && t <= 38) {
        n = 2;
    }
}
