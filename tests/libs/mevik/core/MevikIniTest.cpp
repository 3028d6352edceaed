/*
 * Checks reading and writing of ini settings and the mapping of program-relative names to real
 * paths. The fixture points the data root at a temporary folder and the asset root at a fixed
 * path, so the tests write no real settings and can compare whole paths.
 */
#include "libs/mevik/core/MevikIni.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/mevik/core/MevikPath.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"

namespace {

class MevikIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataRootOverride(m_dir.Path());
        SetAssetRootOverride("/assets");
    }
    void TearDown() override {
        SetDataRootOverride("");
        SetAssetRootOverride("");
    }
    TestTempDir m_dir;
};

TEST_F(MevikIniTest, CaptureSettingsRoundTripThroughTheMainFile) {
    const char* file = "data\\nuvro.ini";
    ASSERT_TRUE(WriteIniString("video_0", "Name", "USB camera", file));
    ASSERT_TRUE(WriteIniInt("video_0", "Bitrate", 512, file));
    // Section and key are found whatever their case, and the number returned for a string is its
    // length without the terminator.
    EXPECT_EQ(ReadIniInt("VIDEO_0", "bitrate", 0, file), 512);
    char name[32];
    EXPECT_EQ(ReadIniString("video_0", "name", "", name, sizeof name, file), 10u);
    EXPECT_STREQ(name, "USB camera");
    // A value with a line break is refused, and the earlier value must survive, so the read still
    // gives 10.
    EXPECT_FALSE(WriteIniString("video_0", "Name", "two\r\nlines", file));
    EXPECT_EQ(ReadIniString("video_0", "name", "", name, sizeof name, file), 10u);
}

TEST_F(MevikIniTest, FileNameFromExePathMapsAndRefusesACutPath) {
    char out[256];
    ASSERT_TRUE(GetFileNameFromExePath("data\\nuvro.ini", out, sizeof out));
    EXPECT_EQ(std::string(out), m_dir.File("data/nuvro.ini"));
    ASSERT_TRUE(GetFileNameFromExePath("skin\\logo.bmp", out, sizeof out));
    EXPECT_STREQ(out, "/assets/skin/logo.bmp");
    // The buffer starts filled so that the empty string afterwards proves the failed call cleared
    // it.
    char tiny[8] = "keep";
    EXPECT_FALSE(GetFileNameFromExePath("skin\\logo.bmp", tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
    char exact[22];  // "/assets/skin/logo.bmp" is 21 characters
    EXPECT_TRUE(GetFileNameFromExePath("skin\\logo.bmp", exact, sizeof exact));
    // With 21 bytes the characters would fit but not the terminator, so the call must fail.
    EXPECT_FALSE(GetFileNameFromExePath("skin\\logo.bmp", exact, sizeof exact - 1));
}

}  // namespace
