/*
 * Turns the program's relative names into file-system paths: it normalises the name, picks a root
 * and joins the two. Both roots are worked out anew on each call, an override coming first, so a
 * changed override or environment variable takes effect at once. The two overrides are the only
 * changing state, and one mutex guards them. Nothing here makes folders except CreateParentDirs,
 * which is needed before a file is written to a new place.
 */
#include "platform/PathResolver.h"

#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_overrideMutex;
// guarded by g_overrideMutex
std::string g_dataRootOverride;
std::string g_assetRootOverride;

// An unset variable and an empty one look the same to the callers, which then go on to their next
// choice.
std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? std::string(v) : std::string();
}

// A lone "/" is kept, since stripping it would leave an empty root.
std::string StripTrailingSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string HomeDir() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    // pw_dir points into buf, so it is copied into the returned string before buf goes out of
    // scope.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

bool IsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The source tree this file was compiled from. The build names it; __FILE__ is the fallback,
// and is the absolute path of <top>/platform/PathResolver.cpp only where the compiler was
// handed one (ccache with a base directory hands it a relative one).
std::string BuiltFromSourceTree() {
#ifdef NUVRO_SOURCE_TREE
    return NUVRO_SOURCE_TREE;
#else
    std::string file = __FILE__;
    const std::string tail = "/platform/PathResolver.cpp";
    // The tail must leave something in front of it, so a bare relative "platform/PathResolver.cpp"
    // yields "" and GetAssetRoot moves on.
    if (file.size() > tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0)
        return file.substr(0, file.size() - tail.size());
    return std::string();
#endif
}

// Backslashes become slashes, repeated slashes and "./" steps are dropped.
std::string Normalise(const char* name) {
    std::string out;
    for (const char* p = name ? name : ""; *p; ++p) {
        char c = *p == '\\' ? '/' : *p;
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    // Only leading "./" steps go: ".\data\\nuvro.ini" first becomes "./data/nuvro.ini", then
    // "data/nuvro.ini". Inner "./" steps and ".." stay as given.
    bool absolute = !out.empty() && out[0] == '/';
    while (!absolute && out.compare(0, 2, "./") == 0) out.erase(0, 2);
    return out;
}

bool IsAssetName(const std::string& rel) {
    static const char* const kAssetFolders[] = {"skin", "wav", "lang"};
    size_t slash = rel.find('/');
    // Without a slash, npos makes the whole name the first component, so "wav" alone counts as an
    // asset while "wave/x" does not.
    std::string first = rel.substr(0, slash);
    for (const char* folder : kAssetFolders)
        if (strcasecmp(first.c_str(), folder) == 0) return true;
    return false;
}

std::string Join(const std::string& root, const std::string& rel) {
    if (rel.empty()) return root;
    return root + "/" + rel;
}

}  // namespace

std::string GetDataRoot() {
    {
        // The lock covers only the override; the environment is read after it is released.
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (!g_dataRootOverride.empty()) return g_dataRootOverride;
    }
    std::string home = Env("NUVRO_HOME");
    if (!home.empty()) return StripTrailingSlashes(home);
    std::string xdg = Env("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the result would depend on the working directory.
    if (!xdg.empty() && xdg[0] == '/') return StripTrailingSlashes(xdg) + "/nuvro";
    return StripTrailingSlashes(HomeDir()) + "/.local/share/nuvro";
}

std::string GetExecutableDir() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = '\0';
    std::string exe(buf);
    size_t slash = exe.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string GetAssetRoot() {
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (!g_assetRootOverride.empty()) return g_assetRootOverride;
    }
    // Installed: <prefix>/bin/nuvro and <prefix>/share/nuvro.
    std::string installed = GetExecutableDir() + "/../share/nuvro";
    if (IsDir(installed)) {
        char real[PATH_MAX];
        // Resolves the "bin/.." step: /opt/x/bin/../share/nuvro becomes /opt/x/share/nuvro.
        if (realpath(installed.c_str(), real)) return real;
        return installed;
    }
    std::string source = Env("NUVRO_SOURCE_DIR");
    if (!source.empty() && IsDir(source + "/res")) return StripTrailingSlashes(source) + "/res";
    std::string built = BuiltFromSourceTree();
    if (!built.empty()) return built + "/res";
    return GetExecutableDir() + "/res";
}

std::string ResolveDataPath(const char* relative) {
    std::string rel = Normalise(relative);
    if (!rel.empty() && rel[0] == '/') return rel;
    return Join(GetDataRoot(), rel);
}

std::string ResolveAssetPath(const char* relative) {
    std::string rel = Normalise(relative);
    if (!rel.empty() && rel[0] == '/') return rel;
    return Join(GetAssetRoot(), rel);
}

std::string ResolvePath(const char* relative) {
    std::string rel = Normalise(relative);
    if (!rel.empty() && rel[0] == '/') return rel;
    return Join(IsAssetName(rel) ? GetAssetRoot() : GetDataRoot(), rel);
}

bool CreateParentDirs(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    std::string dir = path.substr(0, slash);
    // Makes each folder from the top down. For "/a/b/f" dir is "/a/b", and the steps are "/a" at
    // pos 2 and "/a/b" at pos 4; starting at 1 skips the root slash.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        std::string step = dir.substr(0, pos);
        if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what a plain file in the way gives, so the last step is checked to be a
    // folder.
    return IsDir(dir);
}

void SetDataRootOverride(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_dataRootOverride = root.empty() ? root : StripTrailingSlashes(root);
}

void SetAssetRootOverride(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_assetRootOverride = root.empty() ? root : StripTrailingSlashes(root);
}

std::string GetDataRootOverride() {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    // Gives the bare override without the fallbacks of GetDataRoot, so the protected store can
    // tell whether one is set.
    return g_dataRootOverride;
}
