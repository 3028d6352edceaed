// The QFont <-> 60-byte LOGFONT converter and the font dialog's entry point: records written
// by hand at explicit offsets read as the font they describe, a font written into a record
// changes only its own fields (the character set and the other bytes stay), the face goes in
// the ANSI code page cut on a character boundary, and a cancelled choice changes nothing.

#include <gtest/gtest.h>

#include <QFont>

#include <array>
#include <cstring>

#include "platform/window/FontColorDialog.h"
#include "platform/window/LogFontConvert.h"
#include "support/QtTestEnvironment.h"

namespace {

using Record = std::array<BYTE, 60>;

void Put32(Record& r, int at, int32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * i));
}
int32_t Get32(const Record& r, int at) {
    return static_cast<int32_t>(r[at] | r[at + 1] << 8 | r[at + 2] << 16 |
                                static_cast<uint32_t>(r[at + 3]) << 24);
}

// "宋体" in GBK, the default ANSI code page.
constexpr char kSongTiGbk[] = "\xCB\xCE\xCC\xE5";

TEST(LogFontConvert, RecordReadsAsItsFont) {
    Record r{};
    Put32(r, 0, -20);
    Put32(r, 16, 700);
    r[20] = 1;
    r[21] = 1;
    r[23] = 134;
    memcpy(&r[28], kSongTiGbk, 4);
    const QFont f = LogFontToQFont(r.data());
    EXPECT_EQ(f.pixelSize(), 20);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_TRUE(f.italic());
    EXPECT_TRUE(f.underline());
    EXPECT_FALSE(f.strikeOut());
    EXPECT_EQ(f.family(), QString::fromUtf8("宋体"));

    // A face filling all 32 bytes without a terminator is read within them; height 0 and
    // weight 0 keep Qt's size and a normal weight.
    Record full{};
    memset(&full[28], 'F', 32);
    const QFont g = LogFontToQFont(full.data());
    EXPECT_EQ(g.family(), QString(32, QLatin1Char('F')));
    EXPECT_EQ(g.weight(), QFont::Normal);
    EXPECT_EQ(g.pixelSize(), QFont().pixelSize());
}

TEST(LogFontConvert, FontWritesOnlyItsOwnFields) {
    Record r;
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<BYTE>(0xA0 + i);
    const Record before = r;
    QFont f(QStringLiteral("Sans"));
    f.setPointSize(12);  // 16 pixels at 96 dots per inch
    f.setWeight(QFont::Light);
    f.setStrikeOut(true);
    QFontToLogFont(f, r.data());
    EXPECT_EQ(Get32(r, 0), -16);
    EXPECT_EQ(Get32(r, 16), 300);
    EXPECT_EQ(r[20], 0);
    EXPECT_EQ(r[21], 0);
    EXPECT_EQ(r[22], 1);
    for (int at : {4, 5, 8, 12, 15, 23, 24, 25, 26, 27}) {
        EXPECT_EQ(r[at], before[at]) << "byte " << at;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[28])), "Sans");
    for (int at = 32; at < 60; ++at) EXPECT_EQ(r[at], 0) << "byte " << at;
}

TEST(LogFontConvert, LongFaceIsCutOnACharacterBoundary) {
    Record r{};
    QFont f;
    f.setFamily(
        QString::fromUtf8("宋体宋体宋体宋体宋体宋体宋体宋体"));  // 16 characters, 32 bytes of GBK
    f.setPixelSize(9);
    QFontToLogFont(f, r.data());
    EXPECT_EQ(Get32(r, 0), -9);
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(&r[28]), 32), 30u) << "15 whole characters";
    EXPECT_EQ(memcmp(&r[28 + 28], kSongTiGbk, 2), 0);
    EXPECT_EQ(r[58], 0);
    EXPECT_EQ(r[59], 0);
}

class AnsweringChooser : public IFontColorChooser {
public:
    bool Choose(CWnd*, QFont* font, COLORREF* color) override {
        shown = *font;
        if (!accept) return false;
        *font = answer;
        *color = 0xFF00FF00;  // a high byte that is no colour
        return true;
    }
    bool accept = false;
    QFont answer;
    QFont shown;
};

TEST(FontColorDialog, CancelKeepsRecordAndColourOkTakesBoth) {
    AnsweringChooser chooser;
    SetFontColorChooser(&chooser);
    Record r{};
    Put32(r, 0, -20);
    Put32(r, 16, 700);
    r[23] = 134;
    memcpy(&r[28], kSongTiGbk, 4);
    const Record before = r;
    COLORREF color = 0x123456;
    EXPECT_FALSE(ChooseFontAndColor(nullptr, r.data(), &color));
    EXPECT_EQ(r, before);
    EXPECT_EQ(color, 0x123456u);
    EXPECT_EQ(chooser.shown.pixelSize(), 20) << "the chooser starts from the record";

    chooser.accept = true;
    chooser.answer = QFont(QStringLiteral("Serif"));
    chooser.answer.setPixelSize(33);
    chooser.answer.setUnderline(true);
    EXPECT_TRUE(ChooseFontAndColor(nullptr, r.data(), &color));
    EXPECT_EQ(Get32(r, 0), -33);
    EXPECT_EQ(r[21], 1);
    EXPECT_EQ(r[23], 134) << "the character set is kept";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[28])), "Serif");
    EXPECT_EQ(color, 0x00FF00u);
    SetFontColorChooser(nullptr);
}

}  // namespace
