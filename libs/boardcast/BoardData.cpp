/*
 * Reads and writes whiteboard blocks byte by byte, independent of the machine's byte order and
 * alignment. ReadBoardBlock walks the ops and passes each clear or non-empty stroke to the
 * visitor, whose stroke view points into the caller's buffer. The encoders build one-op blocks in
 * the same layout.
 */
#include "libs/boardcast/BoardData.h"

#include <algorithm>

namespace {

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const uint8_t* p) {
    // Widening before the shift keeps a high top byte out of the sign bit of an int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

BoardPoint BoardStrokeView::PointAt(size_t i) const {
    // No bounds check here: i must be below count, and the block's bytes must still be alive.
    const uint8_t* p = points + i * 4;
    return BoardPoint{ReadU16(p), ReadU16(p + 2)};
}

size_t ReadBoardBlock(const uint8_t* data, size_t size, IBoardOpVisitor& visitor) {
    if (!data || size < 1 || data[0] != kBoardDataVersion) return 0;
    size_t visited = 0;
    size_t off = 1;
    while (off < size) {
        const size_t left = size - off;
        const uint8_t* op = data + off;
        if (op[0] == kBoardOpClear) {
            visitor.OnClear();
            ++visited;
            off += 1;
            continue;
        }
        // The head must fit before the count at offset 9 is read.
        if (op[0] != kBoardOpStroke || left < kBoardStrokeHead) break;
        const size_t count = ReadU16(op + 9);
        // In size_t: 65535 points of 4 bytes cannot wrap, and the check precedes every read.
        if (count * 4 > left - kBoardStrokeHead) break;
        BoardStrokeView stroke;
        stroke.id = ReadU32(op + 1);
        stroke.r = op[5];
        stroke.g = op[6];
        stroke.b = op[7];
        stroke.width = std::clamp<int>(op[8], kBoardMinWidth, kBoardMaxWidth);
        stroke.count = count;
        stroke.points = op + kBoardStrokeHead;
        // An empty stroke is not reported or counted, yet its head is still skipped so the next op
        // is found.
        if (count > 0) {
            visitor.OnStroke(stroke);
            ++visited;
        }
        // A stroke of 2 points advances by 11 + 8 = 19 bytes.
        off += kBoardStrokeHead + count * 4;
    }
    return visited;
}

std::vector<uint8_t> EncodeBoardStroke(uint32_t id, uint8_t r, uint8_t g, uint8_t b, int width,
                                       const BoardPoint* points, size_t count) {
    // Capping here keeps the 16-bit count written below equal to the number of points that follow;
    // points past the cap are dropped.
    count = std::min<size_t>(count, 65535);
    std::vector<uint8_t> out;
    out.reserve(1 + kBoardStrokeHead + count * 4);
    out.push_back(kBoardDataVersion);
    out.push_back(kBoardOpStroke);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(id >> shift));
    out.push_back(r);
    out.push_back(g);
    out.push_back(b);
    out.push_back(static_cast<uint8_t>(std::clamp(width, kBoardMinWidth, kBoardMaxWidth)));
    PutU16(out, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        PutU16(out, points[i].x);
        PutU16(out, points[i].y);
    }
    return out;
}

std::vector<uint8_t> EncodeBoardClear() { return {kBoardDataVersion, kBoardOpClear}; }
