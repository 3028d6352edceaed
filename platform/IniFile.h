#pragma once
// Settings files with the semantics of Win32 private profiles.
//
// `path` is a file-system path (resolve the program's relative names such as
// "data\nuvro.ini" with ResolvePath in PathResolver.h first; the INI fronts of the UI and
// media libraries do that for their callers).
//
// Reading: each read checks the file's identity, size and time stamps and uses the parsed
// copy of it while they are unchanged (platform/IniCache.h), so a value written by anyone,
// in this process or another, is seen by the next read, and a large file is parsed once.
// Section and key names compare without regard to ASCII case; names (in the file and as
// passed by callers) and values are trimmed of blanks, and one pair of matching quotes
// ('...' or "...") around a value is stripped. Lines whose first non-blank character is ';'
// are comments. The first of duplicate sections or keys wins. A missing file, section or
// key gives the default.
//
// Integers: an optional sign and the leading decimal digits; "12abc" is 12, "abc" is 0; an
// empty value gives the default, as a missing key does. Values wrap modulo 2^32 as 32-bit
// profile integers do, so an unsigned value written as "4294967295" reads back as -1 and
// converts to 0xFFFFFFFF.
//
// Writing: creates the file (mode 0600, and any missing parent folders), the section (at the
// end of the file) and the key (after the last entry of its section); every other byte of
// the file is kept, and the file's line ending (CRLF or LF) is kept. The new contents go to
// a temporary file in the same folder that is flushed to disk and then renamed over the old
// one, so a reader or a crash sees either the old file or the new one, never a truncated
// one. Writers of one file in this process take one lock per file, so concurrent writes
// lose no update. A section, key or value containing CR or LF is refused (false, file
// untouched), as is an empty section or key name and a name that reads could never find: a
// section name holding ']', a key beginning with ';' or '[' or holding '='. An entry
// appended after a last line without LF first ends that line (a lone CR there becomes CR LF).
//
// Deleting: a null value removes the key's entries from the section that reads see; a null
// key removes every section of that name with all its lines. Removing what is not there
// succeeds and leaves the file as it is (a missing file is not created).
//
// Every function may be called from any thread.

#include <cstddef>
#include <string>

int IniReadInt(const std::string& path, const char* section, const char* key, int def);

// Copies the value (or `def`, which may be null for "") into out, cut to outSize - 1 bytes
// and terminated; returns the number of bytes copied without the terminator. Writes
// nothing when outSize is 0.
size_t IniReadString(const std::string& path, const char* section, const char* key,
                     const char* def, char* out, size_t outSize);
std::string IniReadString(const std::string& path, const char* section, const char* key,
                          const char* def);

// Returns false when the name or value is refused or the file cannot be written. value null:
// delete the key; key null: delete the section (see above).
bool IniWriteString(const std::string& path, const char* section, const char* key,
                    const char* value);
bool IniWriteInt(const std::string& path, const char* section, const char* key, int value);
