/*
 * Gives integer and string access to settings files in Win32 types. The file name of each call
 * goes through ResolvePath before the IniFile functions see it, so callers pass names unresolved.
 */
#include "libs/uxora/ini/UxoraIni.h"

#include "platform/IniFile.h"
#include "platform/PathResolver.h"

int ReadIniInt2(const char* section, const char* key, int def, const char* file) {
    return IniReadInt(ResolvePath(file), section, key, def);
}

DWORD ReadIniString2(const char* section, const char* key, const char* def, char* out,
                     DWORD size, const char* file) {
    return static_cast<DWORD>(IniReadString(ResolvePath(file), section, key, def, out, size));
}

BOOL WriteIniInt2(const char* section, const char* key, int value, const char* file) {
    return IniWriteInt(ResolvePath(file), section, key, value) ? TRUE : FALSE;
}
