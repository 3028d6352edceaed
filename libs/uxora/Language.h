#pragma once
// Language strings. The texts of every visible label live in language files of our own
// (res/lang/<name>.ini, UTF-8), one per interface language, with sections such as "NUVRO";
// they are returned in the ANSI code page. The language index is 0 Chinese (PRC),
// 1 Chinese (Big5), 2 English (US), kept in "data\uxora.ini" [Language] index. When the
// file holds no index yet (a first start), the locale chooses (LC_ALL, LC_MESSAGES, LANG:
// zh_CN and zh_SG Chinese (PRC), zh_TW, zh_HK and zh_MO Chinese (Big5), else English) and
// the choice is stored; a stored index always wins.
//
// A key that is missing returns the key itself. Texts that callers use as printf formats
// are fetched with GetLanguageFormat, which checks the text's conversions against the
// arguments the caller will pass and falls back to the key (which has none) on a mismatch,
// so a wrong translation can never read a missing argument.
//
// Any thread (the table is guarded; returned pointers stay valid for the rest of the
// process, also across a change of language).

#include <string>

#include "libs/uxora/ini/LanguageText.h"

// The text of `key` in `section`, ANSI; the key itself when missing.
const char* GetLanguageString(const char* section, const char* key);
// `args` names the caller's arguments in order, as LanguageFormatMatches takes them
// (libs/uxora/ini/LanguageText.h); e.g. "sd". The text is returned when its conversions take
// exactly those arguments, else the key.
const char* GetLanguageFormat(const char* section, const char* key, const char* args);
// snprintf of the checked format; returns the text written.
std::string FormatLanguageString(const char* section, const char* key, const char* args, ...);

int GetLanguage();
// Chooses the language (0..2; others are refused), remembers it and reloads the texts.
bool SetLanguage(int index);
// The file name (under "lang\") of a language index, or null.
const char* GetLanguageFileName(int index);
int GetLanguageCount();
// Reads the current language's file again (tests; after the asset root changes).
void ReloadLanguage();
