// The device tree's status dots as a table of the pure function, and their rectangles.

#include "ui/navigation/core/TreeStatusDots.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks which dots TreeStatusDots gives an item and where TreeDotRect places them. Small builders
// make the input for a channel, a station or a device; a station also points into a status block
// filled by Status. The three colours of a row run from top to bottom, and 0 stands for no dot.
struct DotRow {
    const char* what;
    tag_TREE_DOT_INPUT in;
    uint32_t rows[3];
};

// A status block with the three words the dots read, written at their offsets; each row
// keeps its own.
uint8_t* Status(uint32_t at28, uint32_t at36, uint32_t at44) {
    // The inputs keep the pointer until the table is evaluated, so the blocks have to be static.
    // The 33rd call would reuse the first block, which limits a table to 32 status blocks alive at
    // once.
    static uint8_t blocks[32][56];
    static int next = 0;
    uint8_t* b = blocks[next++ % 32];
    memset(b, 0, 56);
    // Writes the lowest byte first whatever the machine's own byte order: 300 becomes 2C 01 00 00.
    auto put = [b](size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[off + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    put(28, at28);
    put(36, at36);
    put(44, at44);
    return b;
}

tag_TREE_DOT_INPUT Channel(uint32_t state) {
    tag_TREE_DOT_INPUT in;
    in.item = TDI_CHANNEL;
    in.channelState = state;
    return in;
}
tag_TREE_DOT_INPUT Station(int item, uint32_t id, const uint8_t* status) {
    tag_TREE_DOT_INPUT in;
    in.item = item;
    in.id = id;
    in.status = status;
    // Keeps pointer and size in agreement: no block means a size of 0.
    in.statusSize = status ? 56 : 0;
    return in;
}
tag_TREE_DOT_INPUT Device(bool online) {
    tag_TREE_DOT_INPUT in;
    in.item = TDI_DEVICE;
    in.online = online;
    return in;
}

TEST(TreeStatusDots, Table) {
    // Bits 0 and 1 of a channel compete for the middle dot and bit 0 wins, so 0x3 gives cyan
    // alone. For a talk group the word at 36 wins over the one at 28, and the word at 44 does not
    // count. The rows without a block use id 0, which would match a block of zeros, so they prove
    // that a missing block is not read as one.
    const DotRow rows[] = {
        {"channel, no bits", Channel(0), {0, 0, 0}},
        {"channel bit 3", Channel(0x8), {kDotMagenta, 0, 0}},
        {"channel bit 0 wins over bit 1", Channel(0x3), {0, kDotCyan, 0}},
        {"channel bit 1", Channel(0x2), {0, kDotRed, 0}},
        {"channel bit 2", Channel(0x4), {0, 0, kDotBlue}},
        {"channel all bits", Channel(0xF), {kDotMagenta, kDotCyan, kDotBlue}},
        {"talk group at 28", Station(TDI_TALK_GROUP, 40, Status(40, 0, 0)), {0, kDotRed, 0}},
        {"talk group at 36", Station(TDI_TALK_GROUP, 40, Status(0, 40, 0)), {0, kDotCyan, 0}},
        {"talk group at both", Station(TDI_TALK_GROUP, 40, Status(40, 40, 40)), {0, kDotCyan, 0}},
        {"talk group of another id", Station(TDI_TALK_GROUP, 41, Status(40, 40, 41)), {0, 0, 0}},
        {"talk group without a status block", Station(TDI_TALK_GROUP, 0, nullptr), {0, 0, 0}},
        {"radio terminal at 44", Station(TDI_RADIO_TERMINAL, 50, Status(0, 0, 50)),
         {kDotGreen, 0, 0}},
        {"radio terminal at 28 only", Station(TDI_RADIO_TERMINAL, 50, Status(50, 50, 0)),
         {0, 0, 0}},
        {"radio terminal without a status block", Station(TDI_RADIO_TERMINAL, 0, nullptr),
         {0, 0, 0}},
        {"device online", Device(true), {kDotGreen, 0, 0}},
        {"device offline", Device(false), {0, 0, 0}},
    };
    for (const DotRow& r : rows) {
        const tag_TREE_DOTS d = TreeStatusDots(r.in);
        EXPECT_EQ(d.row[0], r.rows[0]) << r.what;
        EXPECT_EQ(d.row[1], r.rows[1]) << r.what;
        EXPECT_EQ(d.row[2], r.rows[2]) << r.what;
    }
}

TEST(TreeStatusDots, ShortStatusBlockReadsNothingPastItsEnd) {
    tag_TREE_DOT_INPUT in = Station(TDI_RADIO_TERMINAL, 50, Status(0, 0, 50));
    // The word at 44 takes bytes 44 to 47 and needs a size of at least 48. The memory behind still
    // holds the matching id 50, so ignoring the size would light the dot and fail the test.
    in.statusSize = 46;  // byte 44's word runs past the end
    EXPECT_FALSE(TreeStatusDots(in).Any());
}

TEST(TreeStatusDots, RowsStartAtTopFortyAndEightyPercent) {
    // Offsets are cut to whole pixels: with top 10 and height 16, 40 percent is 6.4 and gives 16,
    // and 80 percent is 12.8 and gives 22.
    const int tops[] = {10, 16, 22};
    for (int row = 0; row < 3; ++row) {
        const tag_TREE_DOT_RECT r = TreeDotRect(100, 10, 16, 16, row);
        EXPECT_EQ(r.top, tops[row]);
        EXPECT_EQ(r.right - r.left, 6);
        EXPECT_EQ(r.bottom - r.top, 6);
        // A dot 6 wide centred in a width of 16 leaves 5 on each side, hence 100 + 5.
        EXPECT_EQ(r.left, 105);
    }
}

}  // namespace
