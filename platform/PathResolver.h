#pragma once
// Maps the program's relative file names to places on this machine.
//
// The code keeps the system's own relative names with backslashes ("data\nuvro.ini",
// "skin\kwo\black\x.bmp", "wav\ring.wav"); this is the only place where they become
// file-system paths.
//
// - Read-only assets: names whose first component is "skin", "wav" or "lang" live under the
//   asset root: the installed share folder (<prefix>/share/nuvro beside the executable's
//   bin/ folder) when it exists, else res/ of the source tree ($NUVRO_SOURCE_DIR/res, else
//   the source tree this file was built from).
// - Everything else is writable and lives under the data root: $NUVRO_HOME, else
//   $XDG_DATA_HOME/nuvro, else ~/.local/share/nuvro.
// - An absolute name (leading '/') is returned as it is, with backslashes made slashes.
//
// Tests point the data root at a folder of their own with SetDataRootOverride (or by setting
// NUVRO_HOME) and never touch the user's files.
//
// Every function may be called from any thread.

#include <string>

// Writable data root, without a trailing slash. Not created here.
std::string GetDataRoot();
// Read-only asset root, without a trailing slash.
std::string GetAssetRoot();
// Folder of the running executable (for programs shipped beside it).
std::string GetExecutableDir();

// Maps a relative name as described above: "data\nuvro.ini" -> <data root>/data/nuvro.ini.
std::string ResolvePath(const char* relative);
// Same, but always under the data root (or always under the asset root).
std::string ResolveDataPath(const char* relative);
std::string ResolveAssetPath(const char* relative);

// Creates the missing folders above `path` (mode 0700). False when one cannot be made.
bool CreateParentDirs(const std::string& path);

// Test hooks: an empty string clears the override. The override wins over the environment.
void SetDataRootOverride(const std::string& root);
void SetAssetRootOverride(const std::string& root);
// The data-root override in force, or "" (the protected store keeps its key under it).
std::string GetDataRootOverride();
