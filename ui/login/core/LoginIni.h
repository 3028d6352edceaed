#pragma once
// The login form's settings in "data\login.ini", shared by the login form and the network
// settings page. The three strings fall back to the same key of "data\nuvro.ini" [network]
// when they are empty in "data\login.ini"; the two flags have no fall-back.
//
// The password is kept through the protected store (platform/ProtectedStore.h): it is
// written protected only, never as readable text. A readable value from an older file is
// read as it stands (and is stored protected at the next write); a protected value that
// cannot be decrypted reads as "".
//
// Every function may be called from any thread. Texts are ANSI, as the edits hold them.

#include "platform/Win32Types.h"

// The value into out (cut to size - 1 bytes, terminated); returns its length.
DWORD ReadLoginServer(char* out, DWORD size);
DWORD ReadLoginAccount(char* out, DWORD size);
// The password in its stored form (the short MD5 string when hashing was on), in the clear.
DWORD ReadLoginPassword(char* out, DWORD size);
// [network] AutoLoginServer, 0 when missing.
int ReadAutoLoginServer();
// [connect] IsMD5Password, false when missing.
bool ReadIsMD5Password();

// FALSE when the value is refused (a line break) or the file cannot be written.
BOOL WriteLoginServer(const char* text);
BOOL WriteLoginAccount(const char* text);
// Stores the password protected; FALSE when it cannot be protected or written.
BOOL WriteLoginPassword(const char* text);
BOOL WriteAutoLoginServer(int value);
BOOL WriteIsMD5Password(bool on);
