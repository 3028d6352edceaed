// "data\recent_call.dat" read from and written to real files; fixtures written byte by byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/trees/RecentCallFile.h"

namespace {

// Little-endian byte writer for fixtures.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& U32(uint32_t v) {
        // Shifts of 0, 8, 16 and 24 put the lowest byte first whatever the host's byte order: 300
        // becomes 2C 01 00 00.
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    Bytes& Text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // The length field is taken from the name itself, so an entry whose length disagrees with its
    // text has to be put together from U32 and Text.
    Bytes& Entry(uint32_t type, uint32_t id, const std::string& name) {
        return U32(type).U32(id).U32(static_cast<uint32_t>(name.size())).Text(name);
    }
};

class RecentCallFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/nuvro-recent-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_path = m_dir + "/recent_call.dat";
    }
    void TearDown() override {
        // TearDown also runs when a failed assertion has ended the test body early, so a small
        // limit set there does not reach the next test.
        SetRecentCallWriteLimitForTest(SIZE_MAX);
        std::filesystem::remove_all(m_dir);
    }
    void Write(const std::vector<uint8_t>& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the code under test opens it. Opening also truncates, so a longer earlier fixture
        // leaves no tail behind.
        std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> ReadBack() {
        std::ifstream in(m_path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string m_dir;
    std::string m_path;
};

TEST_F(RecentCallFile, NoFileIsAnEmptyList) { EXPECT_TRUE(ReadRecentCallFile(m_path).empty()); }

TEST_F(RecentCallFile, ReadsAtMostTwentyOfACountOfFifty) {
    Bytes f;
    f.U32(50);
    // All fifty entries are really present, so it is the limit of twenty and not the end of the
    // file that stops the reader. The first twenty in file order are kept, ids 1000 to 1019.
    for (uint32_t i = 0; i < 50; ++i) {
        f.Entry(4, 1000 + i, "ch" + std::to_string(i));
    }
    Write(f.b);
    const auto rows = ReadRecentCallFile(m_path);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front(), (tag_RECENT_CALL_ENTRY{4, 1000, "ch0"}));
    EXPECT_EQ(rows.back(), (tag_RECENT_CALL_ENTRY{4, 1019, "ch19"}));
}

TEST_F(RecentCallFile, BadOrCutEntryEndsTheReadingKeepingEarlierRows) {
    // The count promises three rows and only two are complete. Each tail below stands in the third
    // place, so the reader has to look at it and cannot stop on the count alone.
    const Bytes two = Bytes().U32(3).Entry(4, 1, "a").Entry(2, 7, "bob");
    const struct {
        const char* what;
        std::vector<uint8_t> tail;
    } cases[] = {
        {"name length 300", Bytes().U32(4).U32(3).U32(300).Text(std::string(300, 'x')).b},
        {"name length 255", Bytes().U32(4).U32(3).U32(255).Text(std::string(255, 'x')).b},
        {"cut inside the name", Bytes().U32(4).U32(3).U32(10).Text("abc").b},
        {"cut inside the length", {4, 0, 0, 0, 3, 0, 0, 0, 10, 0}},
        {"cut after the type", {4, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = two.b;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        Write(bytes);
        const auto rows = ReadRecentCallFile(m_path);
        // Fatal on purpose: rows[1] below must not be indexed when fewer rows came back.
        ASSERT_EQ(rows.size(), 2u) << c.what;
        EXPECT_EQ(rows[1], (tag_RECENT_CALL_ENTRY{2, 7, "bob"})) << c.what;
    }
}

// The longest accepted name. One byte more is refused in the case above even though all of its 255
// bytes are in the file.
TEST_F(RecentCallFile, ANameOf254BytesIsRead) {
    Write(Bytes().U32(1).Entry(4, 9, std::string(254, 'n')).b);
    const auto rows = ReadRecentCallFile(m_path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name.size(), 254u);
}

TEST_F(RecentCallFile, WritesTheNewestTwentyOldestFirstAtTheirOffsets) {
    std::vector<tag_RECENT_CALL_ENTRY> rows;
    for (uint32_t i = 0; i < 25; ++i) {
        rows.push_back({4, 500 + i, "c" + std::to_string(i)});
    }
    ASSERT_TRUE(WriteRecentCallFile(m_path, rows));
    const std::vector<uint8_t> got = ReadBack();
    Bytes want;
    want.U32(20);
    // Of ids 500 to 524 the first five are dropped, so the file starts with 505 and its count says
    // 20, not 25.
    for (uint32_t i = 5; i < 25; ++i) {
        want.Entry(4, 500 + i, "c" + std::to_string(i));
    }
    EXPECT_EQ(got, want.b);
    const std::vector<tag_RECENT_CALL_ENTRY> newest(rows.begin() + 5, rows.end());
    EXPECT_EQ(ReadRecentCallFile(m_path), newest);
}

TEST_F(RecentCallFile, FailedWriteLeavesTheOldFileAsItWas) {
    const std::vector<uint8_t> old = Bytes().U32(1).Entry(4, 42, "old").b;
    Write(old);
    const std::vector<tag_RECENT_CALL_ENTRY> rows = {{4, 1, "first"}, {4, 2, "second"}};
    // The whole file would take 39 bytes: 4 for the count, 17 for the first entry and 18 for the
    // second. The limits stop the write before anything, right after the count, and one byte into
    // the name "first" (4 + 12 + 1).
    for (size_t limit : {size_t{0}, size_t{4}, size_t{17}}) {
        SetRecentCallWriteLimitForTest(limit);
        EXPECT_FALSE(WriteRecentCallFile(m_path, rows)) << limit;
        EXPECT_EQ(ReadBack(), old) << "cut after " << limit << " bytes";
    }
    SetRecentCallWriteLimitForTest(SIZE_MAX);
    // With the limit lifted the same rows replace the old file, which shows that the failures
    // above came from the limit and left nothing that blocks a later write.
    EXPECT_TRUE(WriteRecentCallFile(m_path, rows));
    EXPECT_EQ(ReadRecentCallFile(m_path), rows);
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
}

}  // namespace
