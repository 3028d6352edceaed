#pragma once
// The line syntax of settings files (platform/IniFile.h), shared by the reader's parsed
// copies and the writer, which edits the text in place. Pure functions over a text; any
// thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct IniLine {
    size_t begin;  // first byte of the line
    size_t end;    // one past its last byte, line ending (LF or CR LF) excluded
    size_t next;   // first byte of the following line
};

// The lines of a text split at LF; a last line without LF is a line too.
std::vector<IniLine> IniSplitLines(const std::string& text);

// `s` without blanks (space, tab, CR, VT, FF) at either end.
std::string_view IniTrim(std::string_view s);

// Compares names without regard to ASCII case.
bool IniSameName(std::string_view a, std::string_view b);

// The name of a "[name]" line, or false when the line is no section header.
bool IniSectionName(std::string_view line, std::string_view* name);

// Splits a "key=value" line, both trimmed; false for comments and lines without '='.
bool IniKeyValue(std::string_view line, std::string_view* key, std::string_view* value);

// A value without one pair of matching quotes ('...' or "...") around it.
std::string_view IniStripQuotes(std::string_view v);

// Where a section and a key stand in a text: the first section of the name, the first entry
// of the key inside it (the ones reads see).
struct IniLocation {
    bool sectionFound = false;
    size_t sectionLine = 0;    // index of the header line
    size_t lastEntryLine = 0;  // last non-blank line of the section (the header if none)
    bool keyFound = false;
    size_t keyLine = 0;
    std::string_view key;    // as spelt in the file
    std::string_view value;  // trimmed, quotes not yet stripped
};
IniLocation IniFind(const std::string& text, const std::vector<IniLine>& lines,
                    std::string_view section, std::string_view key);

// Reads the whole file; false (errno set) when it cannot be opened or read.
bool IniReadWholeFile(const std::string& path, std::string* out);
// Reads an open descriptor to its end; false (errno set) on a read error. Does not close it.
bool IniReadToEnd(int fd, std::string* out);
