/*
 * Thin layer over the platform INI functions: each call resolves the relative file name anew, then
 * hands section, key and value on unchanged, so no path or value is cached here.
 */
#include "libs/mevik/core/MevikIni.h"

#include "platform/IniFile.h"
#include "platform/PathResolver.h"

int ReadIniInt(const char* section, const char* key, int def, const char* file) {
    return IniReadInt(ResolvePath(file), section, key, def);
}

DWORD ReadIniString(const char* section, const char* key, const char* def, char* out,
                    DWORD size, const char* file) {
    return static_cast<DWORD>(IniReadString(ResolvePath(file), section, key, def, out, size));
}

// The platform's success result is mapped to exactly TRUE or FALSE.
BOOL WriteIniInt(const char* section, const char* key, int value, const char* file) {
    return IniWriteInt(ResolvePath(file), section, key, value) ? TRUE : FALSE;
}

BOOL WriteIniString(const char* section, const char* key, const char* value, const char* file) {
    return IniWriteString(ResolvePath(file), section, key, value) ? TRUE : FALSE;
}
