#pragma once
// The one converter between QFont and the 60-byte Win32 ANSI LOGFONT that font files and
// remote settings carry. Offsets: 0 height (i32; negative = character height in pixels),
// 16 weight (i32, 100..900), 20 italic, 21 underline, 22 strike-out, 23 character set,
// 28..59 the face name in the ANSI code page, NUL-terminated. Little-endian.
//
// Any thread that may use QFont (the UI thread in this program).

#include <QFont>

#include "platform/Win32Types.h"

constexpr int kLogFontBytes = 60;

// The font a record describes. A height of 0 keeps Qt's default size; a weight of 0 is
// normal; the face is read within its 32 bytes even without a terminator.
QFont LogFontToQFont(const BYTE* logFont60);
// Writes height (-pixels), weight, italic, underline, strike-out and the face (cut to 31
// bytes on a character boundary, the rest zero) into the record; every other byte, the
// character set among them, stays as it was.
void QFontToLogFont(const QFont& font, BYTE* logFont60);
