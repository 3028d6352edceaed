/*
 * Checks the conversions between the ANSI code page, UTF-8 and UTF-16 against fixed byte fixtures.
 * The buffer forms take a source length and a destination capacity and return how many units they
 * wrote, so the tests compare just that prefix and then look at what lies behind it. The code page
 * is state shared by the conversions: the GBK expectations hold for CP936, and the test that
 * switches it sets it back.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fixtures as raw bytes, so that nothing of the converter under test builds them.
const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";              // 中文
const std::string kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";     // 中文
const std::u16string kZhongWenUtf16 = {0x4E2D, 0x6587};           // 中文
const std::string kZhangSanLiSiGbk = "\xD5\xC5\xC8\xFD\xC0\xEE\xCB\xC4";  // 张三李四
const std::string kZhangSanLiSiUtf8 =
    "\xE5\xBC\xA0\xE4\xB8\x89\xE6\x9D\x8E\xE5\x9B\x9B";  // 张三李四
const std::string kGrinUtf8 = "\xF0\x9F\x98\x80";          // U+1F600, outside GBK
const std::u16string kGrinUtf16 = {0xD83D, 0xDE00};

struct AnsiCase {
    const char* name;
    std::string ansi;
    size_t cap;            // destination capacity in bytes
    std::string wantUtf8;  // what fits
};

// Each character of 中文 takes 2 bytes in GBK but 3 in UTF-8. With capacity 5 the first one ends at
// 3 and the second would end at 6, so 3 bytes come back. In the mixed case 'A' and one character
// make 4, and the next would reach 7.
TEST(CodePage, AnsiToUtf8CutsOnCharacterBoundary) {
    const AnsiCase cases[] = {
        {"ascii", "Camera 1", 64, "Camera 1"},
        {"chinese", kZhongWenGbk, 64, kZhongWenUtf8},
        {"exact fit", kZhongWenGbk, 6, kZhongWenUtf8},
        {"one byte short keeps first char", kZhongWenGbk, 5, kZhongWenUtf8.substr(0, 3)},
        {"room for no char", kZhongWenGbk, 2, ""},
        {"mixed", "A" + kZhongWenGbk + "b", 5, "A" + kZhongWenUtf8.substr(0, 3)},
        {"zero capacity", "abc", 0, ""},
    };
    for (const AnsiCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Four guard bytes lie behind the capacity; with capacity 0 the buffer is nothing but
        // guard.
        std::string out(c.cap + 4, '#');
        size_t n = AnsiToUtf8Bytes(c.ansi.c_str(), c.ansi.size(), out.data(), c.cap);
        EXPECT_EQ(std::string(out.data(), n), c.wantUtf8);
        EXPECT_EQ(out.substr(c.cap), "####") << "wrote past the capacity";
    }
}

// At 2 bytes per Chinese character, capacity 5 ends at 4 and capacity 1 at 0. After "ab", capacity
// 3 has one byte over, too little for the next character. U+1F600 gives a single '?', not one for
// each of its four UTF-8 bytes.
TEST(CodePage, Utf8ToAnsiNeverWritesHalfAGbkCharacter) {
    const struct {
        const char* name;
        std::string utf8;
        size_t cap;
        std::string wantAnsi;
    } cases[] = {
        {"whole", kZhangSanLiSiUtf8, 16, kZhangSanLiSiGbk},
        {"odd capacity", kZhangSanLiSiUtf8, 5, kZhangSanLiSiGbk.substr(0, 4)},
        {"one byte", kZhangSanLiSiUtf8, 1, ""},
        {"ascii then chinese", "ab" + kZhongWenUtf8, 3, "ab"},
        {"unrepresentable becomes ?", "x" + kGrinUtf8 + "y", 16, "x?y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out(c.cap + 4, '#');
        size_t n = Utf8ToAnsiBytes(c.utf8.c_str(), c.utf8.size(), out.data(), c.cap);
        EXPECT_EQ(std::string(out.data(), n), c.wantAnsi);
        EXPECT_EQ(out.substr(c.cap), "####");
    }
}

TEST(CodePage, Utf16SurrogatePairIsNeverSplit) {
    char16_t out[4] = {0x1111, 0x1111, 0x1111, 0x1111};
    std::string src = "a" + kGrinUtf8;
    EXPECT_EQ(Utf8ToUtf16(src.c_str(), src.size(), out, 2), 1u);  // 'a', then no room for 2
    EXPECT_EQ(out[0], u'a');
    // The slot keeps its old value, so no lone high surrogate is left behind.
    EXPECT_EQ(out[1], 0x1111);
    EXPECT_EQ(Utf8ToUtf16(src.c_str(), src.size(), out, 3), 3u);
    EXPECT_EQ(std::u16string(out + 1, 2), kGrinUtf16);
    char back[8] = {};
    EXPECT_EQ(Utf16ToUtf8(out, 3, back, 4), 1u);  // the 4-byte character does not fit
    // 'a' takes 1 byte and the pair 4: the two surrogates are joined into one character before
    // encoding, not written as 3 bytes each.
    EXPECT_EQ(Utf16ToUtf8(out, 3, back, 5), 5u);
    EXPECT_EQ(std::string(back, 5), src);
}

TEST(CodePage, UnterminatedSourceFieldIsNotReadPast) {
    // A fixed field filled to the brim, followed by bytes that must not be read; the
    // sanitizer build catches a read past the heap block too.
    std::vector<char> field(kZhongWenGbk.begin(), kZhongWenGbk.end());
    std::string out(32, '\0');
    size_t n = AnsiToUtf8Bytes(field.data(), field.size(), out.data(), out.size());
    EXPECT_EQ(out.substr(0, n), kZhongWenUtf8);

    // In the other directions too the length alone ends the source. It counts units, so the UTF-16
    // field passes 2 and gives 4 GBK bytes.
    std::vector<char> utf8(kZhongWenUtf8.begin(), kZhongWenUtf8.end());
    char16_t wide[8];
    EXPECT_EQ(Utf8ToUtf16(utf8.data(), utf8.size(), wide, 8), 2u);
    std::vector<char16_t> wfield(kZhongWenUtf16.begin(), kZhongWenUtf16.end());
    EXPECT_EQ(Utf16ToAnsi(wfield.data(), wfield.size(), out.data(), out.size()), 4u);
    EXPECT_EQ(out.substr(0, 4), kZhongWenGbk);
}

// The length is only an upper bound: sizeof src is 6, yet the conversion ends at the null after
// "ab".
TEST(CodePage, SourceEndsAtItsTerminator) {
    const char src[] = "ab\0cd";
    char out[8] = {};
    EXPECT_EQ(AnsiToUtf8Bytes(src, sizeof src, out, sizeof out), 2u);
    EXPECT_EQ(std::string(out, 2), "ab");
}

// Malformed UTF-8 gives one U+FFFD for each bad byte, so the cut-off E4 B8 gives two and ED A0 80
// three. Valid characters next to it are kept, like the 'z' after the stray 80.
TEST(CodePage, InvalidInputHasADefinedResult) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string want;
    } cases[] = {
        {"lone continuation byte", "a\x80z", {u'a', 0xFFFD, u'z'}},
        {"truncated sequence at the end", "a\xE4\xB8", {u'a', 0xFFFD, 0xFFFD}},
        {"overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToUtf16String(c.utf8), c.want);
    }
    // A GBK lead byte with no trail byte, and one with an invalid trail byte.
    EXPECT_EQ(AnsiToUtf8String("A\xD6"), "A\xEF\xBF\xBD");
    // The literal is in two parts because 'b' would otherwise be read as one more hex digit. Only
    // the two ends of the result are checked, so the fate of the 7F is left open.
    std::string bad = AnsiToUtf8String("\xD6\x7F" "b");
    EXPECT_EQ(bad.substr(bad.size() - 1), "b");
    EXPECT_EQ(bad.substr(0, 3), "\xEF\xBF\xBD");
    // A lone surrogate cannot become ANSI.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    char out[8] = {};
    EXPECT_EQ(Utf16ToAnsi(lone, 3, out, sizeof out), 3u);
    EXPECT_STREQ(out, "x?y");
}

TEST(CodePage, AnsiLiteralGivesGbkOfUtf8SourceText) {
    const char* a = AnsiLiteral("中文");
    EXPECT_EQ(std::string(a), kZhongWenGbk);
    EXPECT_EQ(AnsiLiteral("中文"), a) << "the same text is converted once and kept";
    EXPECT_STREQ(AnsiLiteral("plain"), "plain");
}

// A refused name leaves the current page in force. With UTF-8 as the ANSI page the text passes
// through unchanged, which shows that the conversions follow the switch.
TEST(CodePage, UnknownCodePageIsRefusedAndAnotherCanBeChosen) {
    EXPECT_EQ(GetAnsiCodePage(), "CP936");
    EXPECT_FALSE(SetAnsiCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_EQ(GetAnsiCodePage(), "CP936");
    ASSERT_TRUE(SetAnsiCodePage("UTF-8"));
    EXPECT_EQ(Utf8ToAnsiString(kZhongWenUtf8), kZhongWenUtf8);
    ASSERT_TRUE(SetAnsiCodePage("CP936"));
    EXPECT_EQ(Utf8ToAnsiString(kZhongWenUtf8), kZhongWenGbk);
}

TEST(CodePage, ConvertersRunOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so plain ints need no lock; they are read after the
    // joins.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 500; ++i) {
                if (Utf8ToAnsiString(kZhangSanLiSiUtf8) != kZhangSanLiSiGbk) ++failures[t];
                if (AnsiToUtf8String(kZhangSanLiSiGbk) != kZhangSanLiSiUtf8) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
