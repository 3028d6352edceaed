#pragma once
// Where the program's relative file names live ("data\nuvro.ini", "skin\logo.bmp",
// "wav\ring.wav"): see platform/PathResolver.h. Any thread.

#include "platform/Win32Types.h"

// The full path of `relative` into out (cut to size - 1 bytes, terminated). FALSE, with ""
// in out, when the path does not fit or out is missing.
BOOL GetFileNameFromExePath(const char* relative, char* out, DWORD size);
