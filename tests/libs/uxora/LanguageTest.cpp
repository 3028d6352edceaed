// Language strings: lookup, fallback, the format check and the language choice.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "libs/uxora/Language.h"
#include "platform/CodePage.h"
#include "platform/PathResolver.h"

namespace fs = std::filesystem;

namespace {

std::string Utf8(const char* ansi) { return AnsiToUtf8String(ansi); }

// Each test works on its own data root (and, where it needs one, its own asset root).
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("NUVRO_TEST_TMP");
        m_root = fs::path(tmp ? tmp : "/tmp") /
                 ("lang-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "data");
        SetDataRootOverride((m_root / "data").string());
        SetAssetRootOverride("");
        ReloadLanguage();
    }
    void TearDown() override {
        SetDataRootOverride("");
        SetAssetRootOverride("");
        ReloadLanguage();
    }
    void UseAssetFixture(const std::string& chineseFile) {
        fs::create_directories(m_root / "assets/lang");
        std::ofstream(m_root / "assets/lang/chinese_prc.ini") << chineseFile;
        SetAssetRootOverride((m_root / "assets").string());
        ReloadLanguage();
    }
    fs::path m_root;
};

TEST_F(LanguageTest, LooksUpEachLanguageAndFallsBackToTheKey) {
    struct Case {
        int language;
        const char* section;
        const char* key;
        const char* utf8;
    };
    const Case cases[] = {
        {0, "NUVRO", "main_bottom_btn_call", "呼叫"},
        {0, "nuvro", "MAIN_BOTTOM_BTN_CALL", "呼叫"},  // names ignore case
        {1, "NUVRO", "main_bottom_btn_video_manager", "視頻管理"},
        {2, "NUVRO", "main_bottom_btn_call", "Call"},
        {2, "VMControl", "user_already_calling_message", "%s is in a call"},
        {0, "NUVRO", "no_such_key_anywhere", "no_such_key_anywhere"},
        {0, "NoSuchSection", "main_bottom_btn_call", "main_bottom_btn_call"},
        {2, "NUVRO", "camera", "Camera "},  // quoted to keep its blank
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetLanguage(c.language));
        EXPECT_EQ(Utf8(GetLanguageString(c.section, c.key)), c.utf8)
            << c.language << " " << c.key;
    }
}

TEST_F(LanguageTest, TextsComeInTheAnsiCodePage) {
    ASSERT_TRUE(SetLanguage(0));
    EXPECT_EQ(std::string(GetLanguageString("NUVRO", "system_name")),
              Utf8ToAnsiString("XELT视频会议"));
}

TEST_F(LanguageTest, LanguageChoiceIsKeptAndBadIndicesRefused) {
    EXPECT_EQ(GetLanguage(), 0);
    EXPECT_TRUE(SetLanguage(2));
    EXPECT_FALSE(SetLanguage(3));
    EXPECT_FALSE(SetLanguage(-1));
    EXPECT_EQ(GetLanguage(), 2);
    // A later run reads the choice back from the data folder.
    ReloadLanguage();
    EXPECT_EQ(GetLanguage(), 2);
    EXPECT_TRUE(fs::exists(m_root / "data/data/uxora.ini"));
    EXPECT_STREQ(GetLanguageFileName(1), "chinese_big5.ini");
    EXPECT_EQ(GetLanguageFileName(3), nullptr);
}

TEST_F(LanguageTest, PointersStayValidAcrossALanguageChange) {
    ASSERT_TRUE(SetLanguage(0));
    const char* zh = GetLanguageString("NUVRO", "main_bottom_btn_exit");
    const std::string copy = zh;
    ASSERT_TRUE(SetLanguage(2));
    EXPECT_EQ(std::string(zh), copy);
    EXPECT_STREQ(GetLanguageString("NUVRO", "main_bottom_btn_exit"), "Exit");
}

TEST(LanguageFormat, ConversionsMustTakeExactlyTheCallersArguments) {
    struct Case {
        const char* format;
        const char* args;
        bool matches;
    };
    const Case cases[] = {
        {"plain", "", true},
        {"100%% done", "", true},
        {"%s is calling", "s", true},
        {"%s: %s left", "ss", true},
        {"channel %d error %d", "dd", true},
        {"%u#%d", "dd", true},
        {"%02d:%02d", "dd", true},
        {"%-8s|%5.2f", "sf", true},
        {"%*d", "dd", true},
        {"%lld", "D", true},
        {"%d", "s", false},         // a string where the caller passes an int
        {"%s", "d", false},         // would read an int as a pointer
        {"%s %s", "s", false},      // one argument too few
        {"%s", "ss", false},        // one too many
        {"%d%n", "d", false},       // %n is never accepted
        {"%ls", "s", false},        // wide strings are not ANSI
        {"%", "", false},           // dangling percent
        {"%y", "d", false},         // unknown conversion
        {"%hhx %hd %lu %lf", "ddDf", true},
        // Runs of length modifiers the C library does not know take no argument there, so
        // the next conversion would read this one's.
        {"%hld %s", "Ds", false},
        {"%llld %s", "Ds", false},
        {"%hhhd %s", "ds", false},
        {"%I64d", "D", false},      // a flag and a width to the C library: it reads an int
        {"%llf %s", "fs", false},   // a long double
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageFormatMatches(c.format, c.args), c.matches) << c.format << " / " << c.args;
    }
}

TEST_F(LanguageTest, MismatchedFormatFallsBackToTheKey) {
    UseAssetFixture(
        "[NUVRO]\n"
        "good=%s 呼叫 %d\n"
        "wrong=%d is calling\n"
        "percent=%s\n");
    EXPECT_EQ(Utf8(GetLanguageFormat("NUVRO", "good", "sd")), "%s 呼叫 %d");
    EXPECT_STREQ(GetLanguageFormat("NUVRO", "wrong", "s"), "wrong");
    EXPECT_STREQ(GetLanguageFormat("NUVRO", "missing", "s"), "missing");
    EXPECT_EQ(Utf8(FormatLanguageString("NUVRO", "good", "sd", "Li", 3).c_str()), "Li 呼叫 3");
    // The fallback has no conversions, so the arguments are never read.
    EXPECT_EQ(FormatLanguageString("NUVRO", "wrong", "s", "Li"), "wrong");
    EXPECT_EQ(FormatLanguageString("NUVRO", "percent", "s", "a%nb"), "a%nb");
}

}  // namespace
