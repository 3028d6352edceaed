/*
 * Picks the folder for recordings from an ordered list of roots. GetRecordRoots parses the
 * setting, and GetRecordFolder takes the first root whose path fits the buffer and whose free
 * space suffices. The space query is a parameter, so the choice can run without a real disk.
 */
#include "media/record/RecordFolder.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <cstring>

#include "platform/IniFile.h"
#include "platform/PathResolver.h"

namespace {
constexpr const char kFolderName[] = "/meeting_record";

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return std::string();
    }
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}
}  // namespace

uint64_t QueryRecordFreeMB(const std::string& root) {
    struct statvfs st;
    if (root.empty() || statvfs(root.c_str(), &st) != 0) {
        return 0;
    }
    // Widened before multiplying to avoid 32-bit overflow; 1048576 blocks of 4096 bytes give 4096
    // MB.
    return (static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize)) >> 20;
}

std::vector<std::string> GetRecordRoots() {
    const std::string setting =
        IniReadString(ResolvePath("data\\nuvro.ini"), "Record", "Roots", "");
    std::vector<std::string> roots;
    size_t pos = 0;
    // Empty pieces are skipped: " /a/ ;;/b" yields "/a" and "/b". The last piece sets pos to size
    // + 1, which ends the loop.
    while (pos <= setting.size()) {
        size_t end = setting.find(';', pos);
        if (end == std::string::npos) {
            end = setting.size();
        }
        std::string root = Trim(setting.substr(pos, end - pos));
        // The length test keeps a bare "/" from being stripped to nothing.
        while (root.size() > 1 && root.back() == '/') {
            root.pop_back();
        }
        if (!root.empty()) {
            roots.push_back(root);
        }
        pos = end + 1;
    }
    if (roots.empty()) {
        roots.push_back(GetDataRoot());
    }
    return roots;
}

bool GetRecordFolder(char* out) { return GetRecordFolder(out, QueryRecordFreeMB); }

bool GetRecordFolder(char* out, const RecordSpaceQuery& query) {
    if (out == nullptr) {
        return false;
    }
    for (const std::string& root : GetRecordRoots()) {
        // "/" is a root too; its folder is "/meeting_record".
        const std::string folder = (root == "/" ? std::string() : root) + kFolderName;
        // The terminator needs a byte too, so the longest path accepted is 259 characters.
        if (folder.size() >= kRecordFolderSize || query(root) < kRecordMinFreeMB) {
            continue;
        }
        memcpy(out, folder.c_str(), folder.size() + 1);
        return true;
    }
    return false;
}
