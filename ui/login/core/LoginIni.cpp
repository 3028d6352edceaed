#include "ui/login/core/LoginIni.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/ProtectedStore.h"

namespace {

const char* const kLoginFile = "data\\login.ini";
const char* const kProgramFile = "data\\nuvro.ini";
const char* const kNetwork = "network";
const char* const kConnect = "connect";

DWORD CopyOut(const std::string& value, char* out, DWORD size) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    memcpy(out, value.data(), n);
    out[n] = 0;
    return static_cast<DWORD>(n);
}

// The key of "data\login.ini", or when that is empty the same key of "data\nuvro.ini".
DWORD ReadWithFallback(const char* key, char* out, DWORD size) {
    std::string value = IniReadString(ResolvePath(kLoginFile), kNetwork, key, "");
    if (value.empty()) {
        value = IniReadString(ResolvePath(kProgramFile), kNetwork, key, "");
    }
    return CopyOut(value, out, size);
}

// The secret of one file; false when its protected value was refused.
bool ReadSecret(const char* file, std::string* out) {
    return IniReadSecret(ResolvePath(file), kNetwork, "LoginPassword", out);
}

}  // namespace

DWORD ReadLoginServer(char* out, DWORD size) { return ReadWithFallback("ServerIPAddress", out, size); }

DWORD ReadLoginAccount(char* out, DWORD size) { return ReadWithFallback("LoginAccount", out, size); }

DWORD ReadLoginPassword(char* out, DWORD size) {
    std::string clear;
    if (!ReadSecret(kLoginFile, &clear)) {
        // A value that cannot be decrypted is not "empty": the edit starts empty rather than
        // showing another file's password or the stored bytes.
        fprintf(stderr, "login: the stored login password cannot be decrypted; it is left empty\n");
        return CopyOut("", out, size);
    }
    if (clear.empty() && !ReadSecret(kProgramFile, &clear)) {
        fprintf(stderr, "login: the program's stored password cannot be decrypted; it is left empty\n");
        clear.clear();
    }
    DWORD n = CopyOut(clear, out, size);
    // The clear text is not left behind in freed memory.
    std::fill(clear.begin(), clear.end(), '\0');
    return n;
}

int ReadAutoLoginServer() {
    return IniReadInt(ResolvePath(kLoginFile), kNetwork, "AutoLoginServer", 0);
}

bool ReadIsMD5Password() {
    return IniReadInt(ResolvePath(kLoginFile), kConnect, "IsMD5Password", 0) != 0;
}

BOOL WriteLoginServer(const char* text) {
    return IniWriteString(ResolvePath(kLoginFile), kNetwork, "ServerIPAddress", text ? text : "");
}

BOOL WriteLoginAccount(const char* text) {
    return IniWriteString(ResolvePath(kLoginFile), kNetwork, "LoginAccount", text ? text : "");
}

BOOL WriteLoginPassword(const char* text) {
    return IniWriteSecret(ResolvePath(kLoginFile), kNetwork, "LoginPassword", text ? text : "");
}

BOOL WriteAutoLoginServer(int value) {
    return IniWriteInt(ResolvePath(kLoginFile), kNetwork, "AutoLoginServer", value);
}

BOOL WriteIsMD5Password(bool on) {
    return IniWriteInt(ResolvePath(kLoginFile), kConnect, "IsMD5Password", on ? 1 : 0);
}
