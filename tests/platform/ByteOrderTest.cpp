/*
 * Pins the byte layout of the little-endian helpers and how the bounded reader and writer behave
 * once a value no longer fits.
 */
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteOrder, LittleEndianAtExplicitOffsets) {
    uint8_t b[6] = {};
    PutU16LE(b, 0x1234);
    PutU32LE(b + 2, 0x646101BB);
    const uint8_t want[6] = {0x34, 0x12, 0xBB, 0x01, 0x61, 0x64};
    EXPECT_EQ(memcmp(b, want, 6), 0);
    EXPECT_EQ(GetU16LE(b), 0x1234);
    EXPECT_EQ(GetU32LE(b + 2), 0x646101BBu);
}

TEST(ByteReader, ShortReadFailsAndStaysFailed) {
    const uint8_t b[5] = {1, 2, 3, 4, 5};
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.U32(), 0x04030201u);
    EXPECT_EQ(r.U16(), 0u);  // one byte left
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.U8(), 0u);  // a failed reader reads nothing more
    EXPECT_EQ(r.Remaining(), 0u);
}

// The U32 fills bytes 0 to 3. The U16 would need bytes 4 and 5 of a 5-byte buffer, so it is
// refused whole and the last 9 survives.
TEST(ByteWriter, WriteThatDoesNotFitWritesNothing) {
    uint8_t b[5] = {9, 9, 9, 9, 9};
    ByteWriter w(b, sizeof b);
    w.U32(0xAABBCCDD);
    w.U16(0x1122);
    EXPECT_TRUE(w.Failed());
    EXPECT_EQ(w.Position(), 4u);
    EXPECT_EQ(b[4], 9);
}

}  // namespace
