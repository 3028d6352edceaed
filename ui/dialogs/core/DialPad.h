#pragma once
// The dial pad's text rules, apart from the window so that tests drive them directly.
//
// A dial string is held as UTF-16 (the edit's text). The pad reads at most its first
// DIAL_PAD_MAX_CHARS characters before it changes the text and never appends past that
// length; Call reads at most that many as well. Any thread (no state).

#include <string>

constexpr size_t DIAL_PAD_MAX_CHARS = 24;

// The text after a pad key: '<' (or Backspace) removes the last character, a digit, '*', '#'
// or '.' is appended while the text is shorter than the limit; any other key changes nothing
// but the cut to the limit.
std::u16string DialPadApply(const std::u16string& text, char16_t key);
// The string a call dials: the first DIAL_PAD_MAX_CHARS characters with the first '*' made
// an at sign, so that "123*192.168.0.5" calls "123@192.168.0.5". Empty for an empty text.
std::u16string DialPadCallText(const std::u16string& text);
