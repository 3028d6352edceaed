/*
 * Converts text between ANSI, UTF-8 and UTF-16 by wrapping the platform converters in argument
 * checks and terminators. Functions that terminate their output pass the converter one unit less
 * than the capacity, which keeps room for the terminator. ANSI reaches UTF-8 through a temporary
 * UTF-16 string.
 */
#include "framework/runtime/ZRCodePage.h"

#include <string>

#include "platform/CodePage.h"

namespace {

// The Win32 conversions this stands in for allowed a text of about a megabyte.
constexpr uint32_t kUtf8ToAnsiLimit = 1024001;

size_t Utf16Length(const char16_t* s, size_t max) {
    size_t n = 0;
    if (s)
        while (n < max && s[n]) ++n;
    return n;
}

}  // namespace

int AnsiToUnicode(const char* ansi, char16_t* out, size_t outCap, size_t srcMax) {
    if (!out || outCap == 0) return 0;
    size_t n = AnsiToUtf16(ansi, srcMax, out, outCap - 1);
    out[n] = 0;
    return static_cast<int>(n);
}

int UnicodeToAnsi(const char16_t* text, char* out, size_t outCap, size_t srcMax) {
    // An empty or null text returns before out is touched, so the field keeps its old content.
    if (!out || outCap == 0 || Utf16Length(text, srcMax) == 0) return 0;
    size_t n = Utf16ToAnsi(text, srcMax, out, outCap - 1);
    out[n] = 0;
    return static_cast<int>(n);
}

int Utf8ToUnicode(char16_t* out, const char* utf8, uint32_t maxUnits, size_t srcMax) {
    if (!out || maxUnits == 0) return 0;
    size_t n = Utf8ToUtf16(utf8, srcMax, out, maxUnits - 1);
    if (n > 0) out[n] = 0;
    return static_cast<int>(n);
}

int UnicodeToUtf8(char* out, size_t outCap, const char16_t* text, int32_t maxUnits) {
    if (maxUnits < 0) return 0;
    size_t n = Utf16Length(text, static_cast<size_t>(maxUnits));
    // A surrogate pair cut by maxUnits loses its first half too.
    if (n > 0 && n == static_cast<size_t>(maxUnits) && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return static_cast<int>(Utf16ToUtf8(text, n, out, outCap));
}

int AnsiToUtf8(char* out, size_t outCap, const char* ansi, int32_t n, size_t srcMax) {
    if (n <= 0 || !out || !ansi) return 0;
    size_t srcLen = 0;
    while (srcLen < srcMax && ansi[srcLen]) ++srcLen;
    // One UTF-16 unit is reserved per source byte, then the string is trimmed to what was written.
    std::u16string wide(srcLen, u'\0');
    size_t units = AnsiToUtf16(ansi, srcLen, wide.data(), wide.size());
    wide.resize(units);
    // n limits UTF-16 units, not bytes: "abc" with n = 2 gives "ab", while outCap separately
    // bounds the UTF-8 bytes.
    return UnicodeToUtf8(out, outCap, wide.c_str(), n);
}

int Utf8ToAnsi(char* out, size_t outCap, const char* utf8, uint32_t n) {
    // The largest n accepted is 1024000.
    if (!out || outCap == 0 || !utf8 || n == 0 || n >= kUtf8ToAnsiLimit || utf8[0] == 0)
        return 0;
    size_t written = Utf8ToAnsiBytes(utf8, n, out, outCap - 1);
    out[written] = 0;
    return static_cast<int>(written);
}
