#pragma once
// The media library's settings-file access. `file` is one of the program's relative names
// ("data\nuvro.ini"), resolved by platform/PathResolver.h; the semantics are those of
// platform/IniFile.h (read at the point of use, case-insensitive names, writes replace the
// file atomically). Any thread.

#include "platform/Win32Types.h"

// The integer value, or def when the key is missing.
int ReadIniInt(const char* section, const char* key, int def, const char* file);
// The value (or def) into out, cut to size - 1 bytes and terminated; returns its length.
DWORD ReadIniString(const char* section, const char* key, const char* def, char* out,
                    DWORD size, const char* file);
// FALSE when the write is refused (a line break in a name or value) or fails.
BOOL WriteIniInt(const char* section, const char* key, int value, const char* file);
// A null value deletes the key, a null key the section (platform/IniFile.h).
BOOL WriteIniString(const char* section, const char* key, const char* value, const char* file);
