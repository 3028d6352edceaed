// The shared block format as a peer sees it: fixtures written byte by byte at explicit
// offsets, and every way a block from the room can be broken.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/boardcast/BoardData.h"

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A stroke op of `n` points at `at`: the points are (1000 + i, 2000 + i).
size_t PutStroke(std::vector<uint8_t>& b, size_t at, uint32_t id, uint8_t width, uint16_t n, uint16_t declared) {
    b.resize(at + 11 + n * 4u);
    b[at + 0] = 1;
    b[at + 1] = static_cast<uint8_t>(id);
    b[at + 2] = static_cast<uint8_t>(id >> 8);
    b[at + 3] = static_cast<uint8_t>(id >> 16);
    b[at + 4] = static_cast<uint8_t>(id >> 24);
    b[at + 5] = 0x11;  // R
    b[at + 6] = 0x22;  // G
    b[at + 7] = 0x33;  // B
    b[at + 8] = width;
    Put16(b, at + 9, declared);
    for (uint16_t i = 0; i < n; ++i) {
        Put16(b, at + 11 + i * 4u, static_cast<uint16_t>(1000 + i));
        Put16(b, at + 13 + i * 4u, static_cast<uint16_t>(2000 + i));
    }
    return at + 11 + n * 4u;
}

// What a reader visited, as text: "S<id>/w<width>/<n>:<x>,<y>;..." and "C".
struct Recorder final : IBoardOpVisitor {
    void OnStroke(const BoardStrokeView& s) override {
        std::string line = "S" + std::to_string(s.id) + "/w" + std::to_string(s.width) + "/" +
                           std::to_string(s.count) + ":";
        if (s.r != 0x11 || s.g != 0x22 || s.b != 0x33) line += "badcolour";
        for (size_t i = 0; i < s.count; ++i) {
            const BoardPoint p = s.PointAt(i);
            line += std::to_string(p.x) + "," + std::to_string(p.y) + ";";
        }
        ops.push_back(line);
    }
    void OnClear() override { ops.push_back("C"); }
    std::vector<std::string> ops;
};

std::vector<std::string> Read(const std::vector<uint8_t>& b, size_t size) {
    Recorder r;
    const size_t n = ReadBoardBlock(b.data(), size, r);
    EXPECT_EQ(n, r.ops.size());
    return r.ops;
}

const std::string kTwoPoints = "S258/w5/2:1000,2000;1001,2001;";

TEST(BoardData, WriterLaysOutAStrokeAtItsOffsets) {
    const BoardPoint points[2] = {{1000, 2000}, {1001, 2001}};
    const std::vector<uint8_t> block = EncodeBoardStroke(258, 0x11, 0x22, 0x33, 5, points, 2);
    std::vector<uint8_t> expected{1};
    PutStroke(expected, 1, 258, 5, 2, 2);
    EXPECT_EQ(block, expected);
    EXPECT_EQ(EncodeBoardClear(), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(Read(block, block.size()), std::vector<std::string>{kTwoPoints});
}

TEST(BoardData, WriterClampsTheWidth) {
    const BoardPoint p{};
    EXPECT_EQ(EncodeBoardStroke(1, 0, 0, 0, 0, &p, 1)[9], 1);
    EXPECT_EQ(EncodeBoardStroke(1, 0, 0, 0, 200, &p, 1)[9], 16);
}

// A stroke then a clear, cut at every offset: each cut yields only the ops that fit whole.
TEST(BoardData, CutBlockYieldsOnlyWholeOps) {
    std::vector<uint8_t> b{1};
    const size_t strokeEnd = PutStroke(b, 1, 258, 5, 2, 2);
    b.push_back(2);
    for (size_t cut = 0; cut <= b.size(); ++cut) {
        std::vector<std::string> expected;
        if (cut >= strokeEnd) expected.push_back(kTwoPoints);
        if (cut == b.size()) expected.push_back("C");
        // A copy of exactly `cut` bytes, so that a read past it is caught by ASan.
        std::vector<uint8_t> part(b.begin(), b.begin() + static_cast<long>(cut));
        Recorder r;
        ReadBoardBlock(part.empty() ? nullptr : part.data(), part.size(), r);
        EXPECT_EQ(r.ops, expected) << "cut at " << cut;
    }
}

TEST(BoardData, BrokenBlocksAreSkippedOrClamped) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        std::vector<std::string> ops;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b{1};
        PutStroke(b, 1, 258, 5, 2, 3);  // three points declared, two present
        cases.push_back({"count past the end", b, {}});
    }
    {
        std::vector<uint8_t> b{1};
        PutStroke(b, 1, 258, 5, 2, 0xFFFF);
        cases.push_back({"count of 65535", b, {}});
    }
    {
        std::vector<uint8_t> b{1};
        PutStroke(b, 1, 7, 0, 1, 1);
        cases.push_back({"width 0", b, {"S7/w1/1:1000,2000;"}});
    }
    {
        std::vector<uint8_t> b{1};
        PutStroke(b, 1, 7, 200, 1, 1);
        cases.push_back({"width 200", b, {"S7/w16/1:1000,2000;"}});
    }
    {
        std::vector<uint8_t> b{2};
        PutStroke(b, 1, 258, 5, 2, 2);
        cases.push_back({"version 2", b, {}});
    }
    {
        std::vector<uint8_t> b{0};
        b.push_back(2);
        cases.push_back({"version 0", b, {}});
    }
    {
        std::vector<uint8_t> b{1};
        const size_t end = PutStroke(b, 1, 258, 5, 2, 2);
        b.resize(end + 3);
        b[end] = 9;  // unknown op: nothing after it can be framed
        b[end + 1] = 2;
        b[end + 2] = 2;
        cases.push_back({"unknown op", b, {kTwoPoints}});
    }
    {
        std::vector<uint8_t> b{1};
        const size_t end = PutStroke(b, 1, 5, 5, 0, 0);
        b.push_back(2);
        (void)end;
        cases.push_back({"stroke of no points", b, {"C"}});
    }
    cases.push_back({"version byte alone", {1}, {}});
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.block, c.block.size()), c.ops) << c.name;
    }
}

}  // namespace
