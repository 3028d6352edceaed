/*
 * Checks which recording folder is chosen from the configured roots and their free space. The
 * fixture points the data root at a temporary folder, and SetRoots writes the setting into the ini
 * file below it. GetRecordFolder then runs with a query that answers from fixed numbers and notes
 * the roots it was asked about. The last test uses the real query and compares it with statvfs.
 */
#include "media/record/RecordFolder.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstring>
#include <map>

#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"

namespace {

class RecordFolderTest : public ::testing::Test {
protected:
    // The override must be in place before SetRoots resolves the ini path, or the setting would
    // land outside the temporary folder.
    void SetUp() override { SetDataRootOverride(m_dir.Path()); }
    void TearDown() override { SetDataRootOverride(""); }
    void SetRoots(const char* roots) {
        ASSERT_TRUE(IniWriteString(ResolvePath("data\\nuvro.ini"), "Record", "Roots", roots));
    }
    TestTempDir m_dir;
};

struct FolderCase {
    const char* name;
    const char* roots;  // null: no setting
    // Megabytes by root: 2047 is one short of the minimum, 2048 just enough, and a root not listed
    // counts as 0.
    std::map<std::string, uint64_t> freeMB;
    const char* want;  // null: no folder
};

TEST_F(RecordFolderTest, FirstRootWithRoomGivesTheFolder) {
    const FolderCase cases[] = {
        {"FirstTooSmallSecondTaken", "/rec/a;/rec/b", {{"/rec/a", 2047}, {"/rec/b", 5000}},
         "/rec/b/meeting_record"},
        {"ExactlyTheMinimum", "/rec/a", {{"/rec/a", 2048}}, "/rec/a/meeting_record"},
        {"NoneQualifies", "/rec/a;/rec/b", {{"/rec/a", 100}, {"/rec/b", 0}}, nullptr},
        {"UnreadableCountsZero", "/rec/gone;/rec/b", {{"/rec/b", 3000}},
         "/rec/b/meeting_record"},
        {"BlanksEmptyEntriesAndTrailingSlash", " ; /rec/a/ ;;", {{"/rec/a", 9000}},
         "/rec/a/meeting_record"},
        {"FileSystemRoot", "/", {{"/", 9000}}, "/meeting_record"},
    };
    for (const FolderCase& c : cases) {
        SetRoots(c.roots);
        std::vector<std::string> asked;
        const RecordSpaceQuery query = [&](const std::string& root) -> uint64_t {
            asked.push_back(root);
            // The lookup needs the exact name, so " /rec/a/ " finds its 9000 only once blanks and
            // the trailing slash are gone.
            auto it = c.freeMB.find(root);
            return it == c.freeMB.end() ? 0 : it->second;
        };
        char out[kRecordFolderSize];
        // A marker text, to show that a failed call leaves the caller's buffer as it was.
        strcpy(out, "untouched");
        const bool got = GetRecordFolder(out, query);
        EXPECT_EQ(got, c.want != nullptr) << c.name;
        EXPECT_STREQ(out, c.want ? c.want : "untouched") << c.name;
        EXPECT_FALSE(asked.empty()) << c.name;
    }
}

TEST_F(RecordFolderTest, WithoutASettingTheDataRootIsTheOnlyRoot) {
    std::vector<std::string> asked;
    char out[kRecordFolderSize];
    ASSERT_TRUE(GetRecordFolder(out, [&](const std::string& root) -> uint64_t {
        asked.push_back(root);
        return 4096;
    }));
    EXPECT_EQ(asked, std::vector<std::string>{m_dir.Path()});
    EXPECT_EQ(std::string(out), m_dir.Path() + "/meeting_record");
}

TEST_F(RecordFolderTest, RealSpaceQueryReadsTheFileSystem) {
    EXPECT_EQ(QueryRecordFreeMB(m_dir.File("no/such/folder")), 0u);
    struct statvfs st;
    ASSERT_EQ(statvfs(m_dir.Path().c_str(), &st), 0);
    // Widened before multiplying, then cut down to whole megabytes: 262144 blocks of 4096 bytes
    // give 1024.
    const uint64_t want = (uint64_t(st.f_bavail) * st.f_frsize) >> 20;
    const uint64_t got = QueryRecordFreeMB(m_dir.Path());
    // Other builds write to the same disk meanwhile.
    EXPECT_LE(got > want ? got - want : want - got, 512u);

    SetRoots(m_dir.Path().c_str());
    char out[kRecordFolderSize] = "untouched";
    const bool found = GetRecordFolder(out);
    // The machine's own disk decides whether a folder is found, so the expected answer follows
    // from the measured space.
    EXPECT_EQ(found, got >= kRecordMinFreeMB);
    if (found) {
        EXPECT_EQ(std::string(out), m_dir.Path() + "/meeting_record");
    }
}

}  // namespace
