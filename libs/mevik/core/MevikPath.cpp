#include "libs/mevik/core/MevikPath.h"

#include <cstring>
#include <string>

#include "platform/PathResolver.h"

BOOL GetFileNameFromExePath(const char* relative, char* out, DWORD size) {
    if (!out || size == 0) return FALSE;
    std::string path = ResolvePath(relative);
    // A cut path would name another file: refuse it instead.
    if (path.size() >= size) {
        out[0] = '\0';
        return FALSE;
    }
    memcpy(out, path.c_str(), path.size() + 1);
    return TRUE;
}
