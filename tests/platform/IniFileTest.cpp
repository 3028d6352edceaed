/*
 * Checks how settings files are read and written, on real files in a temporary folder. Reads are
 * tolerant: names match without regard to case or outer blanks, and what is not found gives the
 * caller's default. Writes touch the entry or section they name and keep the other lines, so the
 * tests compare the whole file and often read the entry back. The last two tests put the writer
 * under eight threads and under a kill in the middle of its work, where a reader must still find
 * complete values.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/TestTempDir.h"

namespace {

// Goes past the writer under test, so a case can start from any line ends, duplicates or unended
// last line.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class IniFileTest : public ::testing::Test {
protected:
    TestTempDir m_dir;
    // Built from m_dir, which must therefore be declared first. The path alone creates no file.
    std::string m_ini = m_dir.File("nuvro.ini");
};

TEST_F(IniFileTest, ReadsFollowProfileRules) {
    WriteFile(m_ini,
              "; a comment line\r\n"
              "[Generic]\r\n"
              "Count=12abc\r\n"
              "Word=abc\r\n"
              "Empty=\r\n"
              "Blanks=   \r\n"
              "EmptyQuoted=\"\"\r\n"
              "Neg=-42\r\n"
              "Plus=+7\r\n"
              "Big=4294967295\r\n"
              "Quoted=\"  padded  \"\r\n"
              "Single='x'\r\n"
              "Mismatched=\"x'\r\n"
              "  Spaced Key  =   two words   \r\n"
              ";Commented=1\r\n"
              "Dup=first\r\n"
              "Dup=second\r\n"
              "[ generic ]\r\n"
              "Later=1\r\n"
              "[network]\r\n"
              "Host=10.0.0.1\r\n");
    const struct {
        const char* section;
        const char* key;
        const char* wantString;  // with default "DEF"
        int wantInt;             // with default -1
    } cases[] = {
        {"Generic", "Count", "12abc", 12},
        {"GENERIC", "count", "12abc", 12},
        {"Generic", "Word", "abc", 0},
        {"Generic", "Empty", "", -1},  // an empty value reads as the default integer
        {"Generic", "Blanks", "", -1},
        {"Generic", "EmptyQuoted", "", -1},
        {"Generic", "Neg", "-42", -42},
        {"Generic", "Plus", "+7", 7},
        {"Generic", "Big", "4294967295", -1},
        {"Generic", "Quoted", "  padded  ", 0},
        {"Generic", "Single", "x", 0},
        {"Generic", "Mismatched", "\"x'", 0},
        {"Generic", "spaced key", "two words", 0},
        {"Generic", "Commented", "DEF", -1},
        {"Generic", "Dup", "first", 0},
        {"Generic", "Later", "DEF", -1},  // only the first of two same-named sections
        {"Generic", "Missing", "DEF", -1},
        {"Network", "host", "10.0.0.1", 10},
        {"Absent", "Host", "DEF", -1},
        // Names passed with blanks around them are trimmed; a name of blanks finds nothing.
        {" Generic ", "  Count\t", "12abc", 12},
        {"\tnetwork", "Host ", "10.0.0.1", 10},
        {"Generic", "   ", "DEF", -1},
        {"  ", "Count", "DEF", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // One matching pair of quotes is taken off and the blanks inside it stay; a value with two
        // different quotes is given back whole.
        EXPECT_EQ(IniReadString(m_ini, c.section, c.key, "DEF"), c.wantString);
        EXPECT_EQ(IniReadInt(m_ini, c.section, c.key, -1), c.wantInt);
    }
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
    std::string none = m_dir.File("none.ini");
    EXPECT_EQ(IniReadInt(none, "Generic", "Count", 5), 5);
    EXPECT_EQ(IniReadString(none, "Generic", "Count", "d"), "d");
    // A null default reads as an empty string.
    EXPECT_EQ(IniReadString(none, "Generic", "Count", nullptr), "");
}

// The capacity counts the closing null and the result does not: 4 bytes hold "abc" and the null,
// and 3 is returned. With capacity 0 not even the null is written.
TEST_F(IniFileTest, ReadIntoBufferCutsToCapacity) {
    WriteFile(m_ini, "[a]\nk=abcdef\n");
    char out[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(IniReadString(m_ini, "a", "k", "", out, sizeof out), 3u);
    EXPECT_STREQ(out, "abc");
    char untouched = '#';
    EXPECT_EQ(IniReadString(m_ini, "a", "k", "", &untouched, 0), 0u);
    EXPECT_EQ(untouched, '#');
}

TEST_F(IniFileTest, WritesCreateFileAndFolders) {
    // Nothing in the test makes the data folder, so the first write has to.
    std::string nested = m_dir.File("data/login.ini");
    ASSERT_TRUE(IniWriteString(nested, "connect", "Server", "10.0.0.5:9901"));
    EXPECT_EQ(ReadFile(nested), "[connect]\nServer=10.0.0.5:9901\n");
    struct stat st;
    ASSERT_EQ(stat(nested.c_str(), &st), 0);
    // Only the owner may read or write the settings.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(IniWriteInt(nested, "network", "Port", -3));
    EXPECT_EQ(ReadFile(nested), "[connect]\nServer=10.0.0.5:9901\n[network]\nPort=-3\n");
}

// An existing entry is replaced in its place, a new key goes behind the last entry of its section
// but before the blank line, and a new section goes to the end. Added lines take the CRLF of the
// file, and the unended "x=y" gets one before "z=w" follows.
TEST_F(IniFileTest, WritesKeepEveryOtherByteOfTheFile) {
    WriteFile(m_ini,
              "; keep me\r\n"
              "[Generic]\r\n"
              "  ShowMainTree = 1 \r\n"
              "Volume=5\r\n"
              "\r\n"
              "[Other]\r\n"
              "x=y");  // last line without a line ending
    ASSERT_TRUE(IniWriteInt(m_ini, "generic", "showmaintree", 0));  // spelling of the file kept
    ASSERT_TRUE(IniWriteString(m_ini, "Generic", "New", "v"));     // after the last entry
    ASSERT_TRUE(IniWriteString(m_ini, "other", "z", "w"));
    ASSERT_TRUE(IniWriteString(m_ini, "Meeting", "Last", "room"));
    EXPECT_EQ(ReadFile(m_ini),
              "; keep me\r\n"
              "[Generic]\r\n"
              "ShowMainTree=0\r\n"  // the entry's line is rewritten as key=value
              "Volume=5\r\n"
              "New=v\r\n"
              "\r\n"
              "[Other]\r\n"
              "x=y\r\n"
              "z=w\r\n"
              "[Meeting]\r\n"
              "Last=room\r\n");
}

// Trimming comes before both the lookup and the write: " generic " finds [Generic] instead of
// adding a second section, and the new header is stored as [Network] without blanks.
TEST_F(IniFileTest, WriteTrimsTheNamesItIsGiven) {
    WriteFile(m_ini, "[Generic]\nVolume=5\n");
    ASSERT_TRUE(IniWriteString(m_ini, " generic ", "\tVolume  ", "6"));
    ASSERT_TRUE(IniWriteInt(m_ini, " Network ", " Port ", 9901));
    EXPECT_EQ(ReadFile(m_ini), "[Generic]\nVolume=6\n[Network]\nPort=9901\n");
}

// before and after are whole file contents, compared byte for byte. Where they are equal, the call
// must succeed and change nothing.
struct RemoveCase {
    const char* name;
    const char* section;
    const char* key;  // null: the whole section
    const char* before;
    const char* after;
};
// googletest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

// Inheriting both keeps m_ini and its folder and adds GetParam, which TEST_P needs.
class IniRemove : public IniFileTest, public ::testing::WithParamInterface<RemoveCase> {};

// A null value deletes the key, a null key the section; what remains reads as before and the
// deleted names read as their defaults.
TEST_P(IniRemove, NullValueDeletesTheKeyAndNullKeyTheSection) {
    const RemoveCase& c = GetParam();
    WriteFile(m_ini, c.before);
    ASSERT_TRUE(IniWriteString(m_ini, c.section, c.key, nullptr));
    EXPECT_EQ(ReadFile(m_ini), c.after);
    // A removed section leaves no key to ask for, so "A" is read. In kTwoSections both sections of
    // that name hold an A, 1 and 5, and a survivor would show up here.
    EXPECT_EQ(IniReadString(m_ini, c.section, c.key ? c.key : "A", "DEF"), "DEF");
    EXPECT_EQ(IniReadInt(m_ini, c.section, c.key ? c.key : "A", -1), -1);
}

// [Generic] occurs twice in different case, and its first occurrence has A twice, the second time
// as " a = 3". Removing the key takes both of those lines and leaves the A=5 of the later section,
// which reads do not reach. Removing the section takes both sections, down to the blank line after
// the first.
constexpr const char* kTwoSections =
    "; head\n[Generic]\nA=1\nB=2\n a = 3\n\n[Other]\nA=9\n[generic]\nA=5\n";

// The name field becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRemove,
    ::testing::Values(
        // Every entry of the key in the section reads see, so no duplicate shows up instead.
        RemoveCase{"Key", "Generic", "A", kTwoSections,
                   "; head\n[Generic]\nB=2\n\n[Other]\nA=9\n[generic]\nA=5\n"},
        RemoveCase{"KeyByPaddedNames", " GENERIC ", " b ", kTwoSections,
                   "; head\n[Generic]\nA=1\n a = 3\n\n[Other]\nA=9\n[generic]\nA=5\n"},
        RemoveCase{"AbsentKey", "Generic", "Z", kTwoSections, kTwoSections},
        RemoveCase{"KeyOfAbsentSection", "None", "A", kTwoSections, kTwoSections},
        // Every section of the name with all its lines, so a later one cannot take its place.
        RemoveCase{"Section", "generic", nullptr, kTwoSections, "; head\n[Other]\nA=9\n"},
        RemoveCase{"AbsentSection", "None", nullptr, kTwoSections, kTwoSections},
        RemoveCase{"LastLineWithoutLineEnd", "Other", "B", "[Other]\r\nA=1\r\nB=2",
                   "[Other]\r\nA=1\r\n"},
        RemoveCase{"SectionKeepsCrLf", "b", nullptr, "[a]\r\nx=1\r\n[b]\r\ny=2\r\n[c]\r\nz=3\r\n",
                   "[a]\r\nx=1\r\n[c]\r\nz=3\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Having nothing to delete counts as success, for a key as for a section, and must not leave an
// empty file behind.
TEST_F(IniFileTest, DeletingFromAMissingFileCreatesNothing) {
    const std::string none = m_dir.File("none.ini");
    EXPECT_TRUE(IniWriteString(none, "Generic", "A", nullptr));
    EXPECT_TRUE(IniWriteString(none, "Generic", nullptr, nullptr));
    struct stat st;
    EXPECT_NE(stat(none.c_str(), &st), 0);
}

TEST_F(IniFileTest, RefusesLineBreaksInNamesAndValues) {
    const std::string before = "[a]\nk=1\n";
    WriteFile(m_ini, before);
    // Written as they are, these would change the structure of the file: the first value would
    // bring a section [evil] of its own, "k=x" would read back as key "k", and a ']' would end the
    // header early. The same name rules hold for deletes, as the rows with a null value show.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"a", "k", "2\n[evil]\nx=1"},
        {"a", "k", "2\r"},
        {"a", "k\nx", "2"},
        {"a\r\n[b]", "k", "2"},
        {"", "k", "2"},
        {"a", "", "2"},
        {"  ", "k", "2"},
        {"a", " \t", "2"},
        {nullptr, "k", "2"},
        // Names a read could never find again.
        {"a", ";k", "2"},
        {"a", " ;k", "2"},
        {"a", "[k", "2"},
        {"a", "[k]", "2"},
        {"a", "k=x", "2"},
        {"a", "=k", "2"},
        {"a]", "k", "2"},
        {"a]b", "k", "2"},
        {"a]", "k", nullptr},
        {"a]", nullptr, nullptr},
        {"a", "k=x", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + "/" +
                     (c.key ? c.key : "(null)"));
        EXPECT_FALSE(IniWriteString(m_ini, c.section, c.key, c.value));
    }
    // One comparison at the end covers all the rows, since none of them may have touched the file.
    EXPECT_EQ(ReadFile(m_ini), before);
}

// Names that only look close to the refused ones are written and read back.
TEST_F(IniFileTest, NamesWithMarksInsideReadBack) {
    // A mark counts only where a line is parsed for it. ';' and '[' matter at the start of a line,
    // so they are harmless inside a key, and in a section name they come after the header's own
    // bracket.
    const struct {
        const char* section;
        const char* key;
    } cases[] = {{"a", "k;x"}, {"a", "k[x]"}, {"[a", "k"}, {";a", "k"}, {"a=b", "k"}, {"a[b", "k"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        ASSERT_TRUE(IniWriteString(m_ini, c.section, c.key, "v"));
        EXPECT_EQ(IniReadString(m_ini, c.section, c.key, "DEF"), "v");
    }
}

// A last line without LF is ended before an entry goes after it, so that neither the old
// value nor the new entry runs into the other.
TEST_F(IniFileTest, AppendingAfterAnUnendedLastLineKeepsBothEntries) {
    // A lone CR at the end is taken as half a CRLF and completed with LF, even in a file that
    // otherwise uses LF. A line with no ending at all gets the file's own kind, which the new
    // entry uses as well.
    const struct {
        const char* name;
        const char* before;
        const char* section;
        const char* after;
    } cases[] = {
        {"LoneCr", "[s]\na=1\r", "s", "[s]\na=1\r\nb=2\n"},
        {"LoneCrNewSection", "[s]\na=1\r", "t", "[s]\na=1\r\n[t]\nb=2\n"},
        {"LoneCrInCrLfFile", "[s]\r\na=1\r", "s", "[s]\r\na=1\r\nb=2\r\n"},
        {"NoLineEnd", "[s]\na=1", "s", "[s]\na=1\nb=2\n"},
        {"NoLineEndCrLf", "[s]\r\na=1", "s", "[s]\r\na=1\r\nb=2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(m_ini, c.before);
        ASSERT_TRUE(IniWriteString(m_ini, c.section, "b", "2"));
        EXPECT_EQ(ReadFile(m_ini), c.after);
        // Had the two lines run together, the unended case would read "1b=2" here.
        EXPECT_EQ(IniReadString(m_ini, "s", "a", "DEF"), "1");
        EXPECT_EQ(IniReadInt(m_ini, c.section, "b", -1), 2);
    }
}

// The threads share two sections with four keys each, and all of them rewrite the same file. A
// write based on a copy read before another thread's write would put that thread's old value back.
TEST_F(IniFileTest, EightThreadsLoseNoUpdateAndLeaveAParseableFile) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            std::string key = "thread_" + std::to_string(t);
            for (int i = 0; i <= kRounds; ++i) {
                IniWriteInt(m_ini, t % 2 ? "Odd" : "Even", key.c_str(), i);
                // Readers see a whole file at every moment: a missing key reads -1 only
                // before this thread's first write.
                int seen = IniReadInt(m_ini, t % 2 ? "Odd" : "Even", key.c_str(), -1);
                // No other thread writes this key, so anything but the value just written means a
                // lost update or an incomplete file.
                if (seen != i) ADD_FAILURE() << key << " read " << seen << " after writing " << i;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        std::string key = "thread_" + std::to_string(t);
        EXPECT_EQ(IniReadInt(m_ini, t % 2 ? "Odd" : "Even", key.c_str(), -1), kRounds) << key;
    }
    // No temporary file is left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(m_dir.Path())) {
        (void)e;
        ++files;
    }
    // That one is nuvro.ini itself.
    EXPECT_EQ(files, 1);
}

TEST_F(IniFileTest, KilledWriterLeavesOldOrNewFileNeverATruncatedOne) {
    // Large values make each write take long enough to be killed in the middle of one.
    const std::string big(256 * 1024, 'v');
    // A value is one digit and 262144 times 'v', 262145 bytes in all. The digit changes with the
    // generation, while length and tail tell a whole value from a cut one.
    ASSERT_TRUE(IniWriteString(m_ini, "s", "a", ("0" + big).c_str()));
    // The file is carried over from attempt to attempt, so each child also starts from whatever
    // the killed one left.
    for (int attempt = 0; attempt < 12; ++attempt) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child loops until it is killed. It must not return, or it would run the rest of the
        // tests a second time.
        if (child == 0) {
            for (int gen = 1;; ++gen) {
                std::string v = std::to_string(gen % 10) + big;
                IniWriteString(m_ini, "s", "a", v.c_str());
                IniWriteString(m_ini, "s", "b", v.c_str());
            }
        }
        // The delay grows from 1000 to 1000 + 11 * 1500 = 17500 microseconds, so the kills fall at
        // different points of the child's work.
        usleep(static_cast<useconds_t>(1000 + attempt * 1500));
        kill(child, SIGKILL);
        int status = 0;
        // Once the child is reaped, nothing writes to the file during the reads below.
        waitpid(child, &status, 0);
        std::string a = IniReadString(m_ini, "s", "a", "");
        ASSERT_EQ(a.size(), big.size() + 1) << "attempt " << attempt;
        EXPECT_EQ(a.substr(1), big);
        std::string b = IniReadString(m_ini, "s", "b", "");
        // The kill can come before b was first written, so it may be missing, but it may not be
        // cut short.
        EXPECT_TRUE(b.empty() || b.size() == big.size() + 1);
    }
}

}  // namespace
