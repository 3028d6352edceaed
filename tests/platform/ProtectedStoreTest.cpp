/*
 * Checks that strings are protected with a key kept in a private file, that damaged values and
 * unusable keys are refused, and that values stored in the clear can still be read. The key folder
 * is a setting of the whole process: the fixture points it into a temporary folder before each
 * test, and some tests move it again to change keys. Outputs are often preset to "stale", so the
 * checks also show that a refusal clears them. The INI tests run the same protection through a
 * file on disk.
 */
#include "platform/ProtectedStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/IniFile.h"
#include "platform/TestTempDir.h"

namespace {

// The config folder does not exist at first, so the store has to make both the folder and the key.
// TearDown clears the setting while m_dir still exists, so no later code is pointed at a deleted
// folder.
class ProtectedStoreTest : public ::testing::Test {
protected:
    void SetUp() override { SetProtectedStoreKeyDir(m_dir.File("config")); }
    void TearDown() override { SetProtectedStoreKeyDir(""); }
    TestTempDir m_dir;
};

TEST_F(ProtectedStoreTest, RoundTripHidesTheTextBehindAPrivateKeyFile) {
    // The text holds multi-byte UTF-8 characters around a plain part; the search for "ss word"
    // below looks for that part in the stored form.
    const std::string secret = "p\xC3\xA4ss word \xE5\xAF\x86\xE7\xA0\x81";
    std::string stored, again;
    ASSERT_TRUE(ProtectString(secret, &stored));
    EXPECT_TRUE(IsProtected(stored));
    EXPECT_EQ(stored.find("ss word"), std::string::npos);
    ASSERT_TRUE(ProtectString(secret, &again));
    EXPECT_NE(stored, again) << "every value has its own nonce";

    std::string clear;
    // Starts as true so that the check below proves the call sets it to false.
    bool legacy = true;
    ASSERT_TRUE(UnprotectString(stored, &clear, &legacy));
    EXPECT_EQ(clear, secret);
    EXPECT_FALSE(legacy);

    struct stat st;
    ASSERT_EQ(stat(GetProtectedStoreKeyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(stat(m_dir.File("config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    std::string empty;
    // An empty text is a valid value: it is protected like any other and comes back empty.
    ASSERT_TRUE(ProtectString("", &empty));
    ASSERT_TRUE(UnprotectString(empty, &clear));
    EXPECT_EQ(clear, "");
}

TEST_F(ProtectedStoreTest, DamagedValueIsRefused) {
    std::string stored;
    ASSERT_TRUE(ProtectString("secret1234", &stored));
    // Swaps one character for a different one of the base64 alphabet. The value still decodes, so
    // the refusal has to come from the check of its contents.
    auto flip = [&](size_t pos) {
        std::string s = stored;
        s[pos] = s[pos] == 'A' ? 'B' : 'A';
        return s;
    };
    // The offsets count base64 characters, four for every three bytes: character 17 after the
    // marker carries bits of bytes 12 and 13, counted from 0. Cutting off four characters removes
    // one whole group, so the shortened value is still well-formed base64.
    const size_t body = 5;  // after the marker
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"nonce changed", flip(body + 1)},
        {"ciphertext changed", flip(body + 17)},
        {"tag changed", flip(stored.size() - 6)},
        {"cut short", stored.substr(0, stored.size() - 4)},
        {"marker only", "nvp1:"},
        {"not base64", "nvp1:!!!!"},
        {"padding in the middle", "nvp1:AA==AAAA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string clear = "stale";
        EXPECT_FALSE(UnprotectString(c.value, &clear));
        EXPECT_EQ(clear, "");
    }
}

TEST_F(ProtectedStoreTest, ValueOfAnotherKeyIsRefused) {
    std::string stored;
    ASSERT_TRUE(ProtectString("secret", &stored));
    SetProtectedStoreKeyDir(m_dir.File("other"));
    std::string clear;
    EXPECT_FALSE(UnprotectString(stored, &clear));
    // Going back to the first folder makes the value readable again, so the refusal came from the
    // key in use and the first key was kept.
    SetProtectedStoreKeyDir(m_dir.File("config"));
    EXPECT_TRUE(UnprotectString(stored, &clear));
    EXPECT_EQ(clear, "secret");
}

TEST_F(ProtectedStoreTest, LegacyClearValueIsReadAndProtectedAtTheNextWrite) {
    std::string ini = m_dir.File("data/login.ini");
    ASSERT_TRUE(IniWriteString(ini, "connect", "Password", "oldpass"));
    std::string clear;
    bool legacy = false;
    // A value without the marker is returned as it is and reported as legacy; that is not an
    // error.
    ASSERT_TRUE(UnprotectString("oldpass", &clear, &legacy));
    EXPECT_TRUE(legacy);
    ASSERT_TRUE(IniReadSecret(ini, "connect", "Password", &clear));
    EXPECT_EQ(clear, "oldpass");

    ASSERT_TRUE(IniWriteSecret(ini, "connect", "Password", clear));
    std::string onDisk = IniReadString(ini, "connect", "Password", "");
    EXPECT_TRUE(IsProtected(onDisk));
    EXPECT_EQ(onDisk.find("oldpass"), std::string::npos);
    ASSERT_TRUE(IniReadSecret(ini, "connect", "Password", &clear));
    EXPECT_EQ(clear, "oldpass");

    // A missing entry succeeds with an empty text, whereas one that has the marker but too little
    // behind it fails. Callers can thus tell "nothing saved" from "damaged".
    ASSERT_TRUE(IniReadSecret(ini, "connect", "Missing", &clear));
    EXPECT_EQ(clear, "");
    ASSERT_TRUE(IniWriteString(ini, "connect", "Broken", "nvp1:AAAA"));
    EXPECT_FALSE(IniReadSecret(ini, "connect", "Broken", &clear));
}

struct OpenKeyCase {
    const char* name;
    mode_t dirMode;
    mode_t fileMode;  // 0: no key file yet
};
// GoogleTest finds this by its name and argument types and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const OpenKeyCase& c, std::ostream* os) { *os << c.name; }

class ProtectedStoreOpenKey : public ProtectedStoreTest,
                              public ::testing::WithParamInterface<OpenKeyCase> {};

// A key file or folder that others could read or swap is made private before the key is
// used, and the key in it stays the one used.
TEST_P(ProtectedStoreOpenKey, IsMadePrivateBeforeUse) {
    const OpenKeyCase& c = GetParam();
    const std::string dir = m_dir.File("config");
    const std::string keyPath = dir + "/protect.key";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // A known key, so that its bytes can be compared at the end to show that it was tightened in
    // place and not replaced.
    const std::string key(32, 'K');
    if (c.fileMode != 0) {
        std::ofstream(keyPath, std::ios::binary) << key;
        // chmod sets the exact mode, while the mode of a newly created file or folder is reduced
        // by the umask. The folder is opened up last, once the key is in place.
        ASSERT_EQ(chmod(keyPath.c_str(), c.fileMode), 0);
    }
    ASSERT_EQ(chmod(dir.c_str(), c.dirMode), 0);

    std::string stored, clear;
    ASSERT_TRUE(ProtectString("secret", &stored));
    ASSERT_TRUE(UnprotectString(stored, &clear));
    EXPECT_EQ(clear, "secret");
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(keyPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The case with mode 0 had no key at the start, so there are no known bytes to compare; its
    // modes were still checked above.
    if (c.fileMode != 0) {
        std::ifstream f(keyPath, std::ios::binary);
        std::string onDisk((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(onDisk, key);
    }
    EXPECT_EQ(GetProtectedStoreError(), "");
}

// The lambda turns the case name into part of the test name, so names must be unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Modes, ProtectedStoreOpenKey,
                         ::testing::Values(OpenKeyCase{"FileReadableByAll", 0700, 0644},
                                           OpenKeyCase{"FileWritableByGroup", 0700, 0620},
                                           OpenKeyCase{"FolderOpen", 0755, 0600},
                                           OpenKeyCase{"BothOpenToAll", 0777, 0666},
                                           OpenKeyCase{"FolderOpenNoKeyYet", 0755, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder whose mode cannot be changed (the process folders refuse it to every user): no
// key is used, and the reason names the folder.
TEST_F(ProtectedStoreTest, OpenFolderThatCannotBeMadePrivateIsRefused) {
    const std::string dir = "/proc/self/task";
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || (st.st_mode & 077) == 0) {
        GTEST_SKIP() << "no process folder open to others";
    }
    std::string stored;
    // This value is sound and its key exists, so the later failure to read it can only come from
    // the change of folder.
    ASSERT_TRUE(ProtectString("secret", &stored));  // under the test's own key
    SetProtectedStoreKeyDir(dir);
    std::string again = "stale", clear = "stale";
    EXPECT_FALSE(ProtectString("secret", &again));
    EXPECT_EQ(again, "");
    EXPECT_FALSE(UnprotectString(stored, &clear));
    EXPECT_EQ(clear, "");
    const std::string why = GetProtectedStoreError();
    EXPECT_NE(why.find(dir), std::string::npos) << why;
    EXPECT_NE(why.find("open to other users"), std::string::npos) << why;
    // The reason may name the folder but must not contain the text that was to be protected.
    EXPECT_EQ(why.find("secret"), std::string::npos) << why;
}

// A key file of any size but 32 bytes is damaged: no key is used, nothing is protected with
// another one, and the reason names the file and its size, never its bytes.
TEST_F(ProtectedStoreTest, KeyFileOfTheWrongSizeIsRefusedWithItsReason) {
    struct Case {
        size_t size;
        const char* says;
    };
    // 31 and 33 lie on either side of the required 32, and 0 is an empty file, which must not be
    // treated as a missing key and filled.
    const Case cases[] = {{0, "holds 0 bytes"}, {31, "holds 31 bytes"}, {33, "holds 33 bytes"},
                          {4096, "holds 4096 bytes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string dir = m_dir.File("damaged-" + std::to_string(c.size));
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        const std::string keyPath = dir + "/protect.key";
        // The file holds one repeated letter, so a run of "SSSS" in the reason would show that key
        // bytes had got into it.
        std::ofstream(keyPath, std::ios::binary) << std::string(c.size, 'S');
        ASSERT_EQ(chmod(keyPath.c_str(), 0600), 0);
        SetProtectedStoreKeyDir(dir);
        std::string stored = "stale";
        EXPECT_FALSE(ProtectString("secret", &stored));
        EXPECT_EQ(stored, "");
        const std::string why = GetProtectedStoreError();
        EXPECT_NE(why.find(keyPath), std::string::npos) << why;
        EXPECT_NE(why.find("damaged"), std::string::npos) << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_EQ(why.find("SSSS"), std::string::npos) << why;
        struct stat st;
        ASSERT_EQ(stat(keyPath.c_str(), &st), 0);
        EXPECT_EQ(static_cast<size_t>(st.st_size), c.size) << "the damaged file is left as it was";
    }
}

TEST_F(ProtectedStoreTest, ThreadsRacingForTheFirstKeyShareOne) {
    // The vector has its full size before any thread starts, and each thread writes only its own
    // element, so no lock is needed and no element moves.
    std::vector<std::string> stored(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < stored.size(); ++i)
        threads.emplace_back([&stored, i] { ProtectString("x" + std::to_string(i), &stored[i]); });
    // Every thread must be done before the strings are read.
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < stored.size(); ++i) {
        std::string clear;
        // All values are read with the one key left on disk. Had two threads each used a key of
        // their own, the values made with the lost key would be refused here.
        ASSERT_TRUE(UnprotectString(stored[i], &clear)) << i;
        EXPECT_EQ(clear, "x" + std::to_string(i));
    }
}

}  // namespace
