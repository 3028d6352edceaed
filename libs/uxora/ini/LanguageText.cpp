#include "libs/uxora/ini/LanguageText.h"

#include <cctype>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/IniFile.h"

namespace {

// Marks a key the language file does not hold.
const char* const kMissing = "\x01";

// Language files keep "\n" for line breaks inside one value.
std::string Unescape(const std::string& v) {
    std::string r;
    r.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size() && (v[i + 1] == 'n' || v[i + 1] == '\\')) {
            r += v[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            r += v[i];
        }
    }
    return r;
}

// A width or precision: '*' takes an int argument, digits take none.
void SkipCount(const char*& p, std::string& takes) {
    if (*p == '*') {
        takes += 'd';
        ++p;
        return;
    }
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        ++p;
    }
}

// One conversion of a printf format: the argument letters it takes, or false when it is
// one the program never passes safely (%n, wide strings, unknown letters).
bool ParseConversion(const char*& p, std::string& takes) {
    // p points after '%'.
    while (*p && std::strchr("-+ #0", *p)) {
        ++p;
    }
    SkipCount(p, takes);  // the width
    if (*p == '.') {
        ++p;
        SkipCount(p, takes);  // the precision
    }
    // Only the length modifiers the C library knows (h, hh, l, ll): another run of them (hl,
    // lll, hhh) is printed as text and takes no argument, and "I64" is a flag and a width to
    // it, not a 64-bit size; either would hand the following conversions the wrong arguments.
    int shorts = 0;
    int longs = 0;
    while (*p == 'h') {
        ++shorts;
        ++p;
    }
    while (*p == 'l') {
        ++longs;
        ++p;
    }
    if (shorts > 2 || longs > 2 || (shorts > 0 && longs > 0)) {
        return false;
    }
    char c = *p;
    if (!c) {
        return false;
    }
    ++p;
    switch (c) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        takes += longs >= 1 ? 'D' : 'd';
        return true;
    case 'c':
        if (longs) {
            return false;
        }
        takes += 'd';
        return true;
    case 's':
        if (longs) {
            return false;
        }
        takes += 's';
        return true;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
        if (longs > 1) {
            return false;  // "ll" makes it a long double
        }
        takes += 'f';
        return true;
    case 'p':
        takes += 'p';
        return true;
    default:
        return false;
    }
}

}  // namespace

bool ReadLanguageText(const std::string& path, const char* section, const char* key,
                      std::string* ansi) {
    const std::string v =
        IniReadString(path, section ? section : LANGUAGE_DEFAULT_SECTION, key, kMissing);
    if (v == kMissing) {
        return false;
    }
    *ansi = Utf8ToAnsiString(Unescape(v));
    return true;
}

bool LanguageFormatMatches(const char* format, const char* args) {
    if (!format) {
        return false;
    }
    std::string takes;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            ++p;
            continue;
        }
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        if (!ParseConversion(p, takes)) {
            return false;
        }
    }
    return takes == (args ? args : "");
}
