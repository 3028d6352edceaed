// Language strings: lookup, fallback, the format check and the language choice.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "libs/uxora/Language.h"
#include "platform/CodePage.h"
#include "platform/PathResolver.h"

namespace fs = std::filesystem;

namespace {

std::string Utf8(const char* ansi) { return AnsiToUtf8String(ansi); }

const char* const kLocaleVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// Sets (or, for null, unsets) the locale variables a first start reads, in the order of
// kLocaleVars.
void SetLocaleVars(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* values[] = {lcAll, lcMessages, lang};
    for (int i = 0; i < 3; ++i) {
        if (values[i]) {
            setenv(kLocaleVars[i], values[i], 1);
        } else {
            unsetenv(kLocaleVars[i]);
        }
    }
}

// Each test works on its own data root (and, where it needs one, its own asset root), under
// a mainland Chinese locale unless it sets another.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(kLocaleVars[i]);
            m_savedLocale[i] = v ? std::optional<std::string>(v) : std::nullopt;
        }
        SetLocaleVars(nullptr, nullptr, "zh_CN.UTF-8");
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
        for (int i = 0; i < 3; ++i) {
            if (m_savedLocale[i]) {
                setenv(kLocaleVars[i], m_savedLocale[i]->c_str(), 1);
            } else {
                unsetenv(kLocaleVars[i]);
            }
        }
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
    // A fresh data folder whose uxora.ini holds `contents` (none for null), read anew.
    void UseSettings(const char* contents) {
        fs::remove_all(m_root / "data");
        fs::create_directories(m_root / "data/data");
        if (contents) {
            std::ofstream(m_root / "data/data/uxora.ini") << contents;
        }
        ReloadLanguage();
    }
    std::string StoredIndex() const {
        std::ifstream in(m_root / "data/data/uxora.ini");
        std::string line, index;
        while (std::getline(in, line)) {
            if (line.rfind("index=", 0) == 0) {
                index = line.substr(6);
            }
        }
        return index;
    }
    fs::path m_root;
    std::optional<std::string> m_savedLocale[3];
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

TEST_F(LanguageTest, FirstStartTakesTheLanguageFromTheLocaleAndStoresIt) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        int language;
    };
    const Case cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", 0},
        {nullptr, nullptr, "zh_SG", 0},
        {nullptr, nullptr, "zh_CN.GB18030@stroke", 0},
        {nullptr, nullptr, "zh_TW.UTF-8", 1},
        {nullptr, nullptr, "zh_HK.Big5", 1},
        {nullptr, nullptr, "zh_MO", 1},
        {nullptr, nullptr, "en_US.UTF-8", 2},
        {nullptr, nullptr, "C.UTF-8", 2},
        {nullptr, nullptr, "zh", 2},          // a language without a territory
        {nullptr, nullptr, "zh_CNX.UTF-8", 2},
        {nullptr, nullptr, nullptr, 2},       // no locale at all
        {"zh_TW.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8", 1},  // LC_ALL first
        {nullptr, "zh_HK.UTF-8", "zh_CN.UTF-8", 1},        // then LC_MESSAGES
        {"", "", "zh_TW.UTF-8", 1},                        // empty ones count as unset
        {"C", nullptr, "zh_CN.UTF-8", 2},
    };
    for (const Case& c : cases) {
        SetLocaleVars(c.lcAll, c.lcMessages, c.lang);
        UseSettings(nullptr);
        EXPECT_EQ(GetLanguage(), c.language) << (c.lcAll ? c.lcAll : "-") << " "
                                             << (c.lcMessages ? c.lcMessages : "-") << " "
                                             << (c.lang ? c.lang : "-");
        EXPECT_EQ(StoredIndex(), std::to_string(c.language)) << (c.lang ? c.lang : "-");
    }
}

TEST_F(LanguageTest, StoredIndexWinsOverTheLocale) {
    struct Case {
        const char* settings;
        const char* lang;
        int language;
    };
    const Case cases[] = {
        {"[Language]\nindex=1\n", "zh_CN.UTF-8", 1},
        {"[Language]\nindex=2\n", "zh_TW.UTF-8", 2},
        {"[Language]\nindex=0\n", "en_US.UTF-8", 0},
        {"[Language]\nindex=9\n", "en_US.UTF-8", 0},  // out of range: the first language
        {"[Language]\nindex=\n", "zh_TW.UTF-8", 1},   // an empty value is no index
        {"[Other]\nindex=2\n", "zh_HK.UTF-8", 1},
    };
    for (const Case& c : cases) {
        SetLocaleVars(nullptr, nullptr, c.lang);
        UseSettings(c.settings);
        EXPECT_EQ(GetLanguage(), c.language) << c.settings;
    }
    // The index a first start stored holds when the locale changes later.
    SetLocaleVars(nullptr, nullptr, "zh_TW.UTF-8");
    UseSettings(nullptr);
    ASSERT_EQ(GetLanguage(), 1);
    SetLocaleVars(nullptr, nullptr, "en_US.UTF-8");
    ReloadLanguage();
    EXPECT_EQ(GetLanguage(), 1);
    EXPECT_EQ(Utf8(GetLanguageString("NUVRO", "main_bottom_btn_video_manager")), "視頻管理");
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
