#pragma once
// Text conversion between the system ANSI code page, UTF-8 and UTF-16.
//
// The program works in "ANSI": byte strings in one code page, CP936 (GBK) unless the
// application chooses another at start-up (SetAnsiCodePage). Names arrive as UTF-8 on the
// wire; widgets take UTF-8 at the Qt edge. UTF-16 is char16_t (wchar_t is 32 bits here).
//
// Rules shared by every converter in this file:
// - The source is `srcLen` units long, but ends early at its first terminator (0), so an
//   unterminated fixed-size field is passed with its size and is never read past.
// - At most `dstCap` units are written. Output that does not fit is cut on a character
//   boundary: never half a GBK character, half a UTF-8 sequence or half a surrogate pair.
// - Nothing is terminated here; the return value is the number of units written.
// - Invalid input has a defined result: a byte sequence that is not valid in the source
//   encoding becomes U+FFFD (one per bad byte), and a character the ANSI code page cannot
//   represent becomes '?'.
// All functions may be called from any thread; they keep no state between calls.

#include <cstddef>
#include <string>
#include <string_view>

// The iconv name of the ANSI code page, "CP936" by default. Any thread.
std::string GetAnsiCodePage();
// Chooses the ANSI code page by its iconv name ("CP936", "UTF-8", "CP1252" ...). Returns false
// and keeps the current one when iconv does not know the name. Call once at start-up, before
// other threads convert text.
bool SetAnsiCodePage(const char* name);

size_t AnsiToUtf16(const char* src, size_t srcLen, char16_t* dst, size_t dstCap);
size_t Utf16ToAnsi(const char16_t* src, size_t srcLen, char* dst, size_t dstCap);
size_t Utf8ToUtf16(const char* src, size_t srcLen, char16_t* dst, size_t dstCap);
size_t Utf16ToUtf8(const char16_t* src, size_t srcLen, char* dst, size_t dstCap);
size_t AnsiToUtf8Bytes(const char* src, size_t srcLen, char* dst, size_t dstCap);
size_t Utf8ToAnsiBytes(const char* src, size_t srcLen, char* dst, size_t dstCap);

// Whole-string forms for code that is not filling a fixed field (the Qt edge, logging of
// names, tests). The source ends at its first terminator, as above.
std::string AnsiToUtf8String(std::string_view ansi);
std::string Utf8ToAnsiString(std::string_view utf8);
std::u16string Utf8ToUtf16String(std::string_view utf8);
std::string Utf16ToUtf8String(std::u16string_view utf16);

// The one way the program's own fixed texts reach ANSI code: source files are UTF-8, so a
// Chinese literal is written as UTF-8 and passed through here wherever ANSI is expected,
// e.g. SetStatusText(AnsiLiteral("正在连接")). The returned pointer stays valid for the rest
// of the process (each distinct text is converted once and kept). Any thread.
const char* AnsiLiteral(const char* utf8);
