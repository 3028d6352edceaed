/*
 * Checks conversions between GBK, UTF-8 and UTF-16 text, above all where they cut and whether they
 * terminate. The same four characters serve as source and expected result, so one direction checks
 * the other. The functions differ in their contract: some end the output with a zero, some write
 * only the converted bytes, and some leave the output alone when there is nothing to convert.
 * Buffers are therefore filled with a marker first, and the tests look at what is left of it.
 */
#include "framework/runtime/ZRCodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Two bytes a character here and three in the UTF-8 form, so 8 bytes become 12.
const char kZhangSanLiSiGbk[] = "\xD5\xC5\xC8\xFD\xC0\xEE\xCB\xC4";  // 张三李四
const char kZhangSanLiSiUtf8[] =
    "\xE5\xBC\xA0\xE4\xB8\x89\xE6\x9D\x8E\xE5\x9B\x9B";  // 张三李四

TEST(ZRCodePage, AnsiToUtf8TakesTheFirstNUnitsWithoutTerminator) {
    const struct {
        // Counts characters, not GBK bytes: 2 gives two characters, which are 6 bytes of UTF-8.
        // Zero and negative counts give nothing.
        int32_t n;
        size_t cap;
        int wantBytes;
    } cases[] = {
        {4, 32, 12},   // four Chinese characters: 12 bytes, no terminator
        {8, 32, 12},   // n as the field size: the whole text
        {2, 32, 6},
        {0, 32, 0},
        {-1, 32, 0},
        {4, 11, 9},    // cut to a field of 11 bytes on a character boundary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        char out[40];
        memset(out, '#', sizeof out);
        int n = AnsiToUtf8(out, c.cap, kZhangSanLiSiGbk, c.n);
        EXPECT_EQ(n, c.wantBytes);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)),
                  std::string(kZhangSanLiSiUtf8, static_cast<size_t>(c.wantBytes)));
        // The marker right behind the result must survive. out is larger than the largest cap, so
        // this index stays inside it.
        EXPECT_EQ(out[n], '#') << "not terminated";
    }
    // An unterminated 4-byte source field yields its two characters only.
    char out[16] = {};
    // The last argument bounds the source in bytes: 4 bytes hold two characters, though up to four
    // were asked for.
    EXPECT_EQ(AnsiToUtf8(out, sizeof out, kZhangSanLiSiGbk, 4, 4), 6);
}

TEST(ZRCodePage, Utf8ToAnsiLeavesOutputUntouchedForNothing) {
    const struct {
        const char* name;
        const char* utf8;
        uint32_t n;
    } cases[] = {
        {"empty text", "", 100},
        {"null text", nullptr, 100},
        {"n of 0", "abc", 0},
        {"n at the limit", "abc", 1024001},
        {"n above the limit", "abc", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[8] = "keepme";
        EXPECT_EQ(Utf8ToAnsi(out, sizeof out, c.utf8, c.n), 0);
        EXPECT_STREQ(out, "keepme");
    }
    char out[8] = "keepme";
    // 1024000 is still accepted and 1024001 is not. With a count far beyond the text, reading has
    // to stop at the terminator.
    EXPECT_EQ(Utf8ToAnsi(out, sizeof out, "abc", 1024000), 3);
    EXPECT_STREQ(out, "abc");
}

TEST(ZRCodePage, Utf8ToAnsiFillsAFieldTerminatedAndWhole) {
    char field[6];
    memset(field, '#', sizeof field);
    // Room for two GBK characters and the terminator: the third is left out whole.
    EXPECT_EQ(Utf8ToAnsi(field, sizeof field, kZhangSanLiSiUtf8, sizeof kZhangSanLiSiUtf8), 4);
    // Two characters and the terminator take 5 of the 6 bytes; a third character would need 7.
    EXPECT_EQ(std::string(field), std::string(kZhangSanLiSiGbk, 4));
    // A source field without terminator, read no further than its size.
    const char unterminated[3] = {'a', 'b', 'c'};
    char out[8];
    EXPECT_EQ(Utf8ToAnsi(out, sizeof out, unterminated, sizeof unterminated), 3);
    EXPECT_STREQ(out, "abc");
}

TEST(ZRCodePage, Utf16FunctionsTerminateAsDocumented) {
    char16_t wide[16];
    EXPECT_EQ(AnsiToUnicode(kZhangSanLiSiGbk, wide, 16), 4);
    EXPECT_EQ(wide[0], 0x5F20);
    EXPECT_EQ(wide[4], 0);
    EXPECT_EQ(AnsiToUnicode(kZhangSanLiSiGbk, wide, 3), 2);  // cut, still terminated
    EXPECT_EQ(wide[2], 0);
    EXPECT_EQ(AnsiToUnicode("", wide, 16), 0);
    // Unlike the two functions tested next, AnsiToUnicode writes a terminator even for an empty
    // text.
    EXPECT_EQ(wide[0], 0);

    const char16_t text[] = {0x5F20, 0x4E09, 0};
    char ansi[8] = "keep";
    EXPECT_EQ(UnicodeToAnsi(u"", ansi, sizeof ansi), 0);
    EXPECT_STREQ(ansi, "keep") << "nothing is written for an empty text";
    EXPECT_EQ(UnicodeToAnsi(text, ansi, sizeof ansi), 4);
    EXPECT_EQ(std::string(ansi), std::string(kZhangSanLiSiGbk, 4));
    // A second character would need 4 bytes plus the terminator, one more than the field has.
    EXPECT_EQ(UnicodeToAnsi(text, ansi, 4), 2) << "room for one character and the terminator";

    char16_t units[4] = {0x7777, 0x7777, 0x7777, 0x7777};
    EXPECT_EQ(Utf8ToUnicode(units, "", 4), 0);
    EXPECT_EQ(units[0], 0x7777) << "not terminated when nothing was converted";
    // Capacity 4 holds three characters and the terminator, so the fourth character is cut.
    EXPECT_EQ(Utf8ToUnicode(units, kZhangSanLiSiUtf8, 4), 3);
    EXPECT_EQ(units[3], 0);

    char utf8[16];
    memset(utf8, '#', sizeof utf8);
    EXPECT_EQ(UnicodeToUtf8(utf8, sizeof utf8, text, 1), 3);
    EXPECT_EQ(utf8[3], '#');
    // One unit for the letter and two for a surrogate pair, which becomes 4 bytes of UTF-8: 1 + 4
    // = 5 for all three.
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, 0};
    EXPECT_EQ(UnicodeToUtf8(utf8, sizeof utf8, pair, 2), 1) << "half a pair is dropped";
    EXPECT_EQ(UnicodeToUtf8(utf8, sizeof utf8, pair, 3), 5);
    // A negative count converts nothing; it does not mean "up to the terminator".
    EXPECT_EQ(UnicodeToUtf8(utf8, sizeof utf8, pair, -1), 0);
}

}  // namespace
