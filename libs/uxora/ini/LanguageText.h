#pragma once
// Language-file texts without the language table: one text looked up in one language file,
// and the check of a text that callers use as a printf format. No Qt and no state; any
// thread.
//
// A language file is a settings file (platform/IniFile.h semantics) in UTF-8, with sections
// such as "NUVRO"; a value keeps "\n" for a line break and "\\" for a backslash.

#include <string>

// The section a lookup without one uses.
constexpr const char* LANGUAGE_DEFAULT_SECTION = "NUVRO";

// The text of `key` in `section` (null: "NUVRO") of the language file at `path`, unescaped
// and converted to the ANSI code page, into *ansi. False, *ansi untouched, when the file
// (or the section, or the key) is missing.
bool ReadLanguageText(const std::string& path, const char* section, const char* key,
                      std::string* ansi);

// Whether a printf format takes exactly `args`: one letter per argument in order, 'd' for an
// int (also %u, %x, %c), 'D' for a 64-bit integer, 's' for a string, 'f' for a double, 'p'
// for a pointer; e.g. "sd". "%%" takes none; %n and wide conversions never match.
bool LanguageFormatMatches(const char* format, const char* args);
