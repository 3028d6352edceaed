#pragma once
// The whiteboard's shared data: the blocks one board sends and every other board of the room
// applies. The format is this library's own (README.md): a version byte, then whole ops.
//
//   block  = u8 version (1), op...
//   stroke = u8 1, u32 stroke id, u8 R, u8 G, u8 B, u8 width (1..16), u16 n,
//            n x {u16 x, u16 y}
//   clear  = u8 2
//
// Little-endian. Points are fractions of the board's width and height (0 = left/top edge,
// 65535 = right/bottom edge), so boards of different sizes agree. A stroke goes out in
// several blocks while it is drawn; each block after the first repeats the last point of the
// one before, so every block draws on its own. Qt-free, so the fuzz build takes it as it is.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint8_t kBoardDataVersion = 1;
inline constexpr uint8_t kBoardOpStroke = 1;
inline constexpr uint8_t kBoardOpClear = 2;
inline constexpr size_t kBoardStrokeHead = 11;  // op, id, R, G, B, width, n
inline constexpr int kBoardMinWidth = 1;
inline constexpr int kBoardMaxWidth = 16;

struct BoardPoint {
    uint16_t x = 0;
    uint16_t y = 0;
    bool operator==(const BoardPoint&) const = default;
};

// One stroke op as the reader found it. `points` borrows the block's bytes: `count` records
// of 4 bytes, each read with PointAt. The width is already clamped to 1..16.
struct BoardStrokeView {
    uint32_t id = 0;
    uint8_t r = 0, g = 0, b = 0;
    int width = 1;
    size_t count = 0;
    const uint8_t* points = nullptr;
    BoardPoint PointAt(size_t i) const;
};

// What a reader does with the ops of a block, in order.
class IBoardOpVisitor {
public:
    virtual void OnStroke(const BoardStrokeView& stroke) = 0;
    virtual void OnClear() = 0;

protected:
    ~IBoardOpVisitor() = default;
};

// Reads a block from a peer: every length is checked against the block before use and
// nothing is allocated. A block of another version is skipped whole; an op that does not fit
// whole in what is left, or an unknown op (whose length nobody knows), ends the block; the
// ops before it stay applied. A stroke of no points draws nothing. Returns the ops visited.
size_t ReadBoardBlock(const uint8_t* data, size_t size, IBoardOpVisitor& visitor);

// Writers of whole blocks (one op each). The width is clamped to 1..16; at most 65535
// points go into one block (the caller splits longer runs).
std::vector<uint8_t> EncodeBoardStroke(uint32_t id, uint8_t r, uint8_t g, uint8_t b, int width,
                                       const BoardPoint* points, size_t count);
std::vector<uint8_t> EncodeBoardClear();
