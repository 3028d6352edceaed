/*
 * Checks that ini values written under a relative name land below the data root and read back as
 * numbers or as text. The fixture points the root at a temporary directory for each test and
 * clears it afterwards.
 */
#include "libs/uxora/ini/UxoraIni.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"

namespace {

class UxoraIniTest : public ::testing::Test {
protected:
    void SetUp() override { SetDataRootOverride(m_dir.Path()); }
    void TearDown() override { SetDataRootOverride(""); }
    TestTempDir m_dir;
};

TEST_F(UxoraIniTest, RelativeFileLivesUnderTheDataRoot) {
    EXPECT_EQ(ReadIniInt2("Generic", "ShowMainTree", 1, "data\\nuvro.ini"), 1);
    ASSERT_TRUE(WriteIniInt2("Generic", "ShowMainTree", 0, "data\\nuvro.ini"));
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("data/nuvro.ini")));
    // The default is 1, so 0 can only come from the file, found despite the different case.
    EXPECT_EQ(ReadIniInt2("generic", "showmaintree", 1, "data\\nuvro.ini"), 0);
    EXPECT_EQ(ReadIniInt2("Generic", "ShowMainTree", 1, "data\\login.ini"), 1)
        << "another file";
}

TEST_F(UxoraIniTest, StringReaderTakesTheCapacity) {
    ASSERT_TRUE(WriteIniInt2("connect", "Port", 9901, "data\\login.ini"));
    char out[3] = {'#', '#', '#'};
    // The capacity includes the terminator: "9901" is cut to two characters, and 2 is returned.
    EXPECT_EQ(ReadIniString2("connect", "Port", "", out, sizeof out, "data\\login.ini"), 2u);
    EXPECT_STREQ(out, "99");
    char def[16];
    EXPECT_EQ(ReadIniString2("connect", "Host", "127.0.0.1", def, sizeof def, "data\\login.ini"),
              9u);
    EXPECT_STREQ(def, "127.0.0.1");
    EXPECT_FALSE(WriteIniInt2("connect", "Po\nrt", 1, "data\\login.ini"));
}

}  // namespace
