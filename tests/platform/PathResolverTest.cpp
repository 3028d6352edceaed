/*
 * Checks where the data and asset roots lie, how a relative name with backslashes ends up under
 * one of them, and how parent folders are made. The roots depend on environment variables and on
 * overrides, and both belong to the whole process. ScopedEnv puts variables back at the end of its
 * scope, while an override stays until it is set to an empty string. A test that leaves one behind
 * would change the root seen by the tests after it.
 */
#include "platform/PathResolver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/TestTempDir.h"

namespace {

// Sets or clears an environment variable for one scope, and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied because the pointer from getenv may not outlive a later setenv. The
    // name is kept as a bare pointer, so it must live as long as the object; the tests pass
    // literals. A null value removes the variable, which is not the same as setting it to "".
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // An empty m_old means the variable did not exist before, so it is removed and not set to an
    // empty string.
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(PathResolver, DataRootFollowsEnvironmentInOrder) {
    // NUVRO_HOME is taken as it is, while the other two get a folder of their own appended. An
    // empty variable counts as missing, a relative XDG_DATA_HOME is passed over in favour of HOME,
    // and a trailing slash is dropped.
    const struct {
        const char* nuvroHome;
        const char* xdgDataHome;
        const char* home;
        std::string want;
    } cases[] = {
        {"/n/home/", "/x/data", "/h", "/n/home"},
        {nullptr, "/x/data", "/h", "/x/data/nuvro"},
        {"", "/x/data/", "/h", "/x/data/nuvro"},
        {nullptr, "relative/ignored", "/h", "/h/.local/share/nuvro"},
        {nullptr, nullptr, "/h", "/h/.local/share/nuvro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        ScopedEnv a("NUVRO_HOME", c.nuvroHome);
        ScopedEnv b("XDG_DATA_HOME", c.xdgDataHome);
        ScopedEnv h("HOME", c.home);
        EXPECT_EQ(GetDataRoot(), c.want);
    }
}

TEST(PathResolver, RelativeNamesMapToDataOrAssetRoot) {
    SetDataRootOverride("/data-root/");
    SetAssetRootOverride("/asset-root");
    // The first component picks the root, whatever its case, and keeps its spelling:
    // "Skin\\logo.bmp" becomes /asset-root/Skin/logo.bmp. A leading ".\\" and doubled separators
    // vanish, so ".\\data\\\\lmp.dat" becomes /data-root/data/lmp.dat. An absolute path only has
    // its backslashes turned.
    const struct {
        const char* name;
        std::string want;
    } cases[] = {
        {"data\\nuvro.ini", "/data-root/data/nuvro.ini"},
        {"data\\login.ini", "/data-root/data/login.ini"},
        {".\\data\\\\lmp.dat", "/data-root/data/lmp.dat"},
        {"capture_bmp\\channel_1.bmp", "/data-root/capture_bmp/channel_1.bmp"},
        {"skin\\kwo\\black\\x.bmp", "/asset-root/skin/kwo/black/x.bmp"},
        {"Skin\\logo.bmp", "/asset-root/Skin/logo.bmp"},
        {"wav\\ring.wav", "/asset-root/wav/ring.wav"},
        {"lang/zh.ini", "/asset-root/lang/zh.ini"},
        {"skins\\x", "/data-root/skins/x"},  // only the whole first component counts
        {"/var/rec\\Meeting1.con", "/var/rec/Meeting1.con"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolvePath(c.name), c.want);
    }
    // These two calls fix the root themselves, so here wav goes under data and data under assets,
    // the reverse of what ResolvePath would choose.
    EXPECT_EQ(ResolveDataPath("wav\\mine.wav"), "/data-root/wav/mine.wav");
    EXPECT_EQ(ResolveAssetPath("data\\x"), "/asset-root/data/x");
    SetDataRootOverride("");
    SetAssetRootOverride("");
}

TEST(PathResolver, OverrideWinsOverEnvironmentUntilCleared) {
    ScopedEnv a("NUVRO_HOME", "/from-env");
    SetDataRootOverride("/from-test");
    EXPECT_EQ(GetDataRoot(), "/from-test");
    EXPECT_EQ(GetDataRootOverride(), "/from-test");
    SetDataRootOverride("");
    EXPECT_EQ(GetDataRoot(), "/from-env");
}

TEST(PathResolver, AssetRootIsTheSourceTreeResFolder) {
    TestTempDir dir;
    std::filesystem::create_directories(dir.File("res"));
    {
        ScopedEnv src("NUVRO_SOURCE_DIR", dir.Path().c_str());
        EXPECT_EQ(GetAssetRoot(), dir.File("res"));
    }
    {
        // Without the variable: the tree this build came from.
        ScopedEnv src("NUVRO_SOURCE_DIR", nullptr);
        std::string root = GetAssetRoot();
        ASSERT_GT(root.size(), 4u);
        EXPECT_EQ(root.substr(root.size() - 4), "/res");
        // Taking off the four characters of "/res" leaves the source tree, which is recognised by
        // a header it must contain.
        EXPECT_TRUE(std::filesystem::exists(root.substr(0, root.size() - 4) +
                                            "/platform/PathResolver.h"));
    }
}

TEST(PathResolver, CreateParentDirsMakesPrivateFolders) {
    TestTempDir dir;
    std::string file = dir.File("a/b/c/file.ini");
    ASSERT_TRUE(CreateParentDirs(file));
    struct stat st;
    ASSERT_EQ(stat(dir.File("a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 0077 keeps the group and other bits; none may be set.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_TRUE(CreateParentDirs(file)) << "existing folders are fine";
    // A plain file stands where a folder is needed, so the path below it cannot be made.
    std::filesystem::path blocker = dir.File("plain");
    { std::ofstream(blocker.string()) << "x"; }
    EXPECT_FALSE(CreateParentDirs(dir.File("plain/sub/file")));
}

TEST(PathResolver, ExecutableDirHoldsThisTest) {
    std::string dir = GetExecutableDir();
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_EQ(dir.find('\\'), std::string::npos);
}

}  // namespace
