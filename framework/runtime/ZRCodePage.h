#pragma once
// The program's code-page helpers: ANSI (the system code page, platform/CodePage.h),
// UTF-8 and UTF-16 (char16_t).
//
// Every helper takes the capacity of its destination and never writes past it; output that
// does not fit is cut on a character boundary. Sources are read up to their terminator, or,
// where a `srcMax` is given, never past srcMax units (for unterminated fixed-size fields).
// Invalid input becomes U+FFFD, or '?' in ANSI. Each returns the number of units written,
// without the terminator. They keep no state: any thread.

#include <cstddef>
#include <cstdint>

// Read up to the terminator, no limit.
constexpr size_t kZRTextUnbounded = static_cast<size_t>(-1);

// The whole text into out, terminated (outCap >= 1; an empty text gives "").
int AnsiToUnicode(const char* ansi, char16_t* out, size_t outCap,
                  size_t srcMax = kZRTextUnbounded);
// The whole text into out, terminated; nothing at all is written for an empty text.
int UnicodeToAnsi(const char16_t* text, char* out, size_t outCap,
                  size_t srcMax = kZRTextUnbounded);
// At most maxUnits units into out (maxUnits is the capacity, terminator included),
// terminated when anything was converted.
int Utf8ToUnicode(char16_t* out, const char* utf8, uint32_t maxUnits,
                  size_t srcMax = kZRTextUnbounded);
// The UTF-8 form of at most maxUnits UTF-16 units of the text, not terminated. A negative
// maxUnits converts nothing.
int UnicodeToUtf8(char* out, size_t outCap, const char16_t* text, int32_t maxUnits);
// For n >= 0: the UTF-8 form of the first n UTF-16 units of the ANSI text, not terminated.
// Callers zero the field first and pass the source length or the field size as n; with a
// field of outCap bytes the result is cut to fit it. A negative n converts nothing.
int AnsiToUtf8(char* out, size_t outCap, const char* ansi, int32_t n,
               size_t srcMax = kZRTextUnbounded);
// The UTF-8 text, which ends at its terminator or after n bytes (pass the length or the
// field size), into a terminated ANSI string. Nothing is written for an empty text or for
// n of 1024001 and above.
int Utf8ToAnsi(char* out, size_t outCap, const char* utf8, uint32_t n);
