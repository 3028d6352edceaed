// The whiteboard block reader over any block a room can send: every op it visits lies whole
// inside the block, widths are within 1..16, and a stroke it accepts encodes back to the same
// bytes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "libs/boardcast/BoardData.h"

namespace {

struct Checker final : IBoardOpVisitor {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    void OnStroke(const BoardStrokeView& s) override {
        if (s.count == 0 || s.width < kBoardMinWidth || s.width > kBoardMaxWidth) abort();
        if (s.points < begin || s.points + s.count * 4 > end) abort();
        std::vector<BoardPoint> points;
        for (size_t i = 0; i < s.count; ++i) points.push_back(s.PointAt(i));
        const auto again = EncodeBoardStroke(s.id, s.r, s.g, s.b, s.width, points.data(), points.size());
        // The op's own bytes, except the width, which the reader clamped.
        const uint8_t* op = s.points - kBoardStrokeHead;
        if (memcmp(again.data() + 1, op, 8) != 0 || memcmp(again.data() + 10, op + 9, 2 + s.count * 4) != 0) abort();
    }
    void OnClear() override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string stroke = "\x01\x01" + FuzzLe16(7) + FuzzLe16(0) + "\x10\x20\x30\x05" + FuzzLe16(2) + FuzzLe16(0) +
                         FuzzLe16(0) + FuzzLe16(65535) + FuzzLe16(65535);
    WriteFuzzSeeds(argc, argv, {stroke, stroke + "\x02", std::string("\x01\x02\x02", 3)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that a read past the block is caught.
    std::vector<uint8_t> block(data, data + size);
    Checker checker;
    checker.begin = block.data();
    checker.end = block.data() + block.size();
    ReadBoardBlock(block.empty() ? nullptr : block.data(), block.size(), checker);
    return 0;
}
