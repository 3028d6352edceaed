#pragma once
// Parsed copies of settings files for the readers of platform/IniFile.h.
//
// A file is parsed once into a table of its sections and keys (the first of duplicates, as
// reads see them) and the copy is used until the file changes. Before every use the file is
// stat'ed and its device, inode, size, modification time and change time (nanoseconds) are
// compared with the copy's, so a replaced file (a writer's rename), an edited one, a grown
// or cut one, and a deleted one are all read anew.
//
// Time stamps come from a clock that ticks in steps (a few milliseconds on Linux file
// systems, whole seconds on some), so two writes within one step can leave the same stamps
// and the same size. A copy is therefore kept only when the file's times were already
// older than the moment its reading began by more than that step (100 ms for stamps with
// nanoseconds, 2 s for whole-second stamps); a file that changed just now is read again at
// every use until it has been quiet that long. The change time cannot be set back by a
// writer, so any later change shows up in it.
//
// Every function may be called from any thread; one mutex guards the table of copies, and
// parsing happens outside it.

#include <cstddef>
#include <string>
#include <string_view>

// The value (quotes stripped) of the key in the first section of that name; false when the
// file, section or key is missing. Names are compared without regard to ASCII case and must
// already be trimmed.
bool IniCachedLookUp(const std::string& path, std::string_view section, std::string_view key,
                     std::string* value);

// How many times a file has been read and parsed for lookups since the program started (for
// tests and diagnostics).
size_t IniParsedCopiesMade();
