#pragma once
// Where recordings go. The drive letters of the original become record roots: the folders
// listed in "data\nuvro.ini" [Record] Roots, separated by ';' (default: the data root alone).
// The first root with at least 2048 MB available gives "<root>/meeting_record".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Size of the caller's buffer for GetRecordFolder.
constexpr size_t kRecordFolderSize = 260;
// Space a root needs, in MB.
constexpr uint64_t kRecordMinFreeMB = 2048;

// MB available to the user on the file system of `root`; 0 when it cannot be read.
typedef std::function<uint64_t(const std::string& root)> RecordSpaceQuery;

// Any thread. statvfs: f_bavail x f_frsize >> 20; 0 when statvfs fails.
uint64_t QueryRecordFreeMB(const std::string& root);
// Any thread. The record roots in order, from the setting or the default.
std::vector<std::string> GetRecordRoots();

// Any thread. The folder of the first root with room into out (kRecordFolderSize bytes);
// false, with out untouched, when none qualifies. The folder is not created here.
bool GetRecordFolder(char* out);
// The same with another space query (tests).
bool GetRecordFolder(char* out, const RecordSpaceQuery& query);
