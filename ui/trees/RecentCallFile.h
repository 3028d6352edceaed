#pragma once
// "data\recent_call.dat", the recent-call list kept across runs. Little-endian:
//   u32 count (at most RECENT_CALL_MAX entries are read), then count entries oldest first,
//   each {u32 Type, u32 ID, u32 NameLength (0..254), NameLength name bytes, no terminator}.
// Names are bytes of the program's ANSI code page.
//
// Reading keeps the entries read whole before the first bad one: a NameLength above 254 or
// a file cut inside an entry ends the reading there (a cut entry adds nothing). Writing goes
// to a temporary file beside the list and replaces the list by a rename, so a failed or cut
// write leaves the previous list as it was.
//
// Any thread (no shared state, apart from the test hook below).

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Win32Types.h"

constexpr size_t RECENT_CALL_MAX = 20;
constexpr DWORD RECENT_CALL_NAME_MAX = 254;

struct tag_RECENT_CALL_ENTRY {
    DWORD Type = 0;
    DWORD ID = 0;
    std::string Name;  // ANSI
    bool operator==(const tag_RECENT_CALL_ENTRY&) const = default;
};

// The entries of the file, oldest first; empty when it is missing.
std::vector<tag_RECENT_CALL_ENTRY> ReadRecentCallFile(const std::string& path);
// Writes `entries` (oldest first, at most RECENT_CALL_MAX of them; names cut to 254 bytes);
// false when the file could not be written whole (the old one is then unchanged).
bool WriteRecentCallFile(const std::string& path, const std::vector<tag_RECENT_CALL_ENTRY>& entries);

// Tests: every write after this many bytes fails (SIZE_MAX: no limit).
void SetRecentCallWriteLimitForTest(size_t bytes);
