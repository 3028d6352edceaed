// Reads of settings files through the parsed copies: a file is parsed once while it stays
// the same, and every change another writer makes is seen by the next read.

#include "platform/IniCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/IniFile.h"
#include "platform/TestTempDir.h"

namespace {

void WriteInPlace(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

class IniCacheTest : public ::testing::Test {
protected:
    // Reads until a read no longer parses the file: its copy is kept from then on. The file's
    // stamps must first be older than one step of the file system's clock.
    [[nodiscard]] bool Settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            (void)IniReadString(m_ini, "s", "k", "");
            const size_t parsed = IniParsedCopiesMade();
            (void)IniReadString(m_ini, "s", "k", "");
            if (IniParsedCopiesMade() == parsed) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TestTempDir m_dir;
    std::string m_ini = m_dir.File("nuvro.ini");
};

TEST_F(IniCacheTest, LargeFileIsParsedOnceForManyReads) {
    std::string text = "[s]\nk=A\n";
    for (int i = 0; i < 20000; ++i) text += "[sec" + std::to_string(i) + "]\nkey=value\n";
    text += "[Last]\nCount=7\n";
    WriteInPlace(m_ini, text);
    ASSERT_TRUE(Settle());
    const size_t before = IniParsedCopiesMade();
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(IniReadInt(m_ini, "last", "count", -1), 7);
        EXPECT_EQ(IniReadString(m_ini, "SEC19999", "KEY", ""), "value");
    }
    EXPECT_EQ(IniParsedCopiesMade(), before);
}

// Each change is made after the file's copy was kept, so a read that trusted a stale copy
// would give the old value.
TEST_F(IniCacheTest, EveryChangeByAnotherWriterIsSeen) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> change;
        const char* key;
        const char* want;  // with default "DEF"
    } cases[] = {
        {"ReplacedByRenameSameSize",
         [](const std::string& path) {
             const std::string tmp = path + ".new";
             WriteInPlace(tmp, "[s]\nk=B\n");
             ASSERT_EQ(rename(tmp.c_str(), path.c_str()), 0);
         },
         "k", "B"},
        // Same inode, same size, the old modification time put back: only the change time
        // tells.
        {"RewrittenInPlaceWithOldModificationTime",
         [](const std::string& path) {
             struct stat st;
             ASSERT_EQ(stat(path.c_str(), &st), 0);
             int fd = open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, "B", 1, 6), 1);
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(futimens(fd, times), 0);
             close(fd);
         },
         "k", "B"},
        {"GrownInPlace",
         [](const std::string& path) {
             std::ofstream f(path, std::ios::binary | std::ios::app);
             f << "j=2\n";
         },
         "j", "2"},
        {"Deleted", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }, "k",
         "DEF"},
        {"WrittenThroughTheWriter",
         [](const std::string& path) { ASSERT_TRUE(IniWriteString(path, "s", "k", "C")); }, "k",
         "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteInPlace(m_ini, "[s]\nk=A\n");
        ASSERT_TRUE(Settle());
        ASSERT_EQ(IniReadString(m_ini, "s", "k", "DEF"), "A");
        c.change(m_ini);
        EXPECT_EQ(IniReadString(m_ini, "s", c.key, "DEF"), c.want);
    }
}

// Two writes within one tick of the file system's clock leave the same stamps and size
// (kernels that stamp files from a coarse clock), so the copy of a file that changed just now
// is not kept: each read of it parses it anew.
TEST_F(IniCacheTest, SameSizeRewriteWithinOneClockTickIsSeen) {
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        WriteInPlace(m_ini, "[s]\nk=A\n");
        const auto written = std::chrono::steady_clock::now();
        const size_t parsed = IniParsedCopiesMade();
        ASSERT_EQ(IniReadString(m_ini, "s", "k", ""), "A");
        ASSERT_EQ(IniReadString(m_ini, "s", "k", ""), "A");
        // Only meaningful while the file is younger than the 100-ms step.
        if (std::chrono::steady_clock::now() - written < std::chrono::milliseconds(50)) {
            EXPECT_EQ(IniParsedCopiesMade(), parsed + 2);
        }
        WriteInPlace(m_ini, "[s]\nk=B\n");
        ASSERT_EQ(IniReadString(m_ini, "s", "k", ""), "B");
    }
}

}  // namespace
