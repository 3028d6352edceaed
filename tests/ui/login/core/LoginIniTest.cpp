// The login form's settings file: the fall-back to the program's file, the flags without
// one, and the password kept only in protected form.

#include "ui/login/core/LoginIni.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/ProtectedStore.h"
#include "platform/TestTempDir.h"

namespace {

// Gives each test its own data root and key directory inside a temporary directory, so files and
// keys of one test cannot reach another.
class LoginIniFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so nothing is read or written
        // below an empty root.
        ASSERT_FALSE(m_dir.Path().empty());
        SetDataRootOverride(m_dir.Path());
        SetProtectedStoreKeyDir(m_dir.File("config"));
    }
    void TearDown() override {
        // Both overrides outlive the fixture object, so they are cleared before the temporary
        // directory goes away with m_dir.
        SetProtectedStoreKeyDir("");
        SetDataRootOverride("");
    }
    std::string LoginFile() const { return m_dir.File("data/login.ini"); }
    std::string ProgramFile() const { return m_dir.File("data/nuvro.ini"); }
    // Reads the file past the settings functions to show what is really on disk. A file that
    // cannot be opened gives an empty string.
    std::string Raw(const std::string& path) const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Read(DWORD (*reader)(char*, DWORD)) const {
        // Filled beforehand, so a reader that leaves the buffer untouched returns "stale" and
        // cannot pass for an empty value.
        char buf[256] = "stale";
        const DWORD n = reader(buf, sizeof(buf));
        // Readers return the length without the terminator, such as 8 for "own:7000".
        EXPECT_EQ(n, strlen(buf));
        return buf;
    }

    TestTempDir m_dir;
};

// The three string settings share these signatures, so one test body can cover them all.
struct FallbackCase {
    const char* key;
    DWORD (*reader)(char*, DWORD);
    BOOL (*writer)(const char*);
};

const FallbackCase kStrings[] = {
    {"ServerIPAddress", ReadLoginServer, WriteLoginServer},
    {"LoginAccount", ReadLoginAccount, WriteLoginAccount},
    {"LoginPassword", ReadLoginPassword, WriteLoginPassword},
};

// The steps build on each other for each key: no value anywhere, a value in the program's file
// only, an empty entry in login.ini, and finally an own value that wins.
TEST_F(LoginIniFixture, EmptyStringsFallBackToTheProgramFile) {
    for (const FallbackCase& c : kStrings) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Read(c.reader), "");
        ASSERT_TRUE(IniWriteString(ProgramFile(), "network", c.key, "from-nuvro"));
        EXPECT_EQ(Read(c.reader), "from-nuvro");  // missing in login.ini
        ASSERT_TRUE(IniWriteString(LoginFile(), "network", c.key, ""));
        EXPECT_EQ(Read(c.reader), "from-nuvro");  // present but empty
        ASSERT_TRUE(c.writer("own:7000"));
        EXPECT_EQ(Read(c.reader), "own:7000");
    }
}

TEST_F(LoginIniFixture, FlagsHaveNoFallBack) {
    ASSERT_TRUE(IniWriteInt(ProgramFile(), "network", "AutoLoginServer", 1));
    ASSERT_TRUE(IniWriteInt(ProgramFile(), "connect", "IsMD5Password", 1));
    // Both flags are 1 in the program's file, yet they read as off, because only login.ini counts
    // for them.
    EXPECT_EQ(ReadAutoLoginServer(), 0);
    EXPECT_FALSE(ReadIsMD5Password());
    ASSERT_TRUE(WriteAutoLoginServer(1));
    ASSERT_TRUE(WriteIsMD5Password(true));
    EXPECT_EQ(ReadAutoLoginServer(), 1);
    EXPECT_TRUE(ReadIsMD5Password());
    // The default of -1 would expose a key that was never written or went to another section.
    EXPECT_EQ(IniReadInt(LoginFile(), "network", "AutoLoginServer", -1), 1);
    EXPECT_EQ(IniReadInt(LoginFile(), "connect", "IsMD5Password", -1), 1);
    // A 1 is stored by now, so switching off has to overwrite it and cannot rely on the default
    // for a missing key.
    ASSERT_TRUE(WriteIsMD5Password(false));
    EXPECT_FALSE(ReadIsMD5Password());
}

TEST_F(LoginIniFixture, PasswordIsNeverWrittenReadable) {
    ASSERT_TRUE(WriteLoginPassword("0123456789abcdef"));
    const std::string raw = Raw(LoginFile());
    // The whole file is searched, not just the password's key, so a readable copy elsewhere in it
    // would fail too.
    EXPECT_EQ(raw.find("0123456789abcdef"), std::string::npos) << raw;
    EXPECT_TRUE(IsProtected(IniReadString(LoginFile(), "network", "LoginPassword", "")));
    EXPECT_EQ(Read(ReadLoginPassword), "0123456789abcdef");
}

TEST_F(LoginIniFixture, ReadablePasswordOfAnOlderFileIsUsedAsItStands) {
    ASSERT_TRUE(IniWriteString(LoginFile(), "network", "LoginPassword", "legacy-pw"));
    EXPECT_EQ(Read(ReadLoginPassword), "legacy-pw");
    // The fall-back file's readable value too.
    ASSERT_TRUE(IniWriteString(LoginFile(), "network", "LoginPassword", ""));
    // login.ini was emptied first, since a value there would hide this one.
    ASSERT_TRUE(IniWriteString(ProgramFile(), "network", "LoginPassword", "old-nuvro"));
    EXPECT_EQ(Read(ReadLoginPassword), "old-nuvro");
}

TEST_F(LoginIniFixture, UndecryptablePasswordReadsEmptyNeverTheStoredText) {
    // A usable password waits in the fall-back file, so the empty results below show that a value
    // which cannot be decrypted does not fall back. Only a missing or empty entry does.
    ASSERT_TRUE(IniWriteString(ProgramFile(), "network", "LoginPassword", "from-nuvro"));
    // Made with another user's key: it carries the marker but does not authenticate here.
    SetProtectedStoreKeyDir(m_dir.File("other-user"));
    ASSERT_TRUE(WriteLoginPassword("secret"));
    const std::string stored = IniReadString(LoginFile(), "network", "LoginPassword", "");
    // Back to the first key directory, so the value just written was protected with a key that is
    // not in use when it is read.
    SetProtectedStoreKeyDir(m_dir.File("config"));
    EXPECT_EQ(Read(ReadLoginPassword), "");
    // A damaged value alike.
    ASSERT_TRUE(IniWriteString(LoginFile(), "network", "LoginPassword", "nvp1:AAAA"));
    EXPECT_EQ(Read(ReadLoginPassword), "");
    // Confirms that the first read met a stored value and not an empty entry.
    EXPECT_FALSE(stored.empty());
}

TEST_F(LoginIniFixture, LongValuesAreCutToTheBuffer) {
    const std::string longText(300, 'a');
    ASSERT_TRUE(WriteLoginServer(longText.c_str()));
    ASSERT_TRUE(WriteLoginPassword(longText.c_str()));
    char small[8] = {};
    // Eight bytes hold 7 characters and the terminator, and the return value counts what was
    // copied, not the 300 stored.
    EXPECT_EQ(ReadLoginServer(small, sizeof(small)), 7u);
    EXPECT_STREQ(small, "aaaaaaa");
    // The readable result shows that the password is decrypted in full and cut afterwards; cut
    // protected text could not be decrypted.
    EXPECT_EQ(ReadLoginPassword(small, sizeof(small)), 7u);
    EXPECT_STREQ(small, "aaaaaaa");
    // A size of 0 leaves no room even for the terminator, so the reader reports 0 characters.
    EXPECT_EQ(ReadLoginAccount(small, 0), 0u);
}

}  // namespace
