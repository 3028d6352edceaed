#pragma once
// The update check: the management server's version message (a version text with its
// terminator, optionally followed by a u16 update port), and the start of the updater, a
// program outside the system that is shipped beside this one.
//
// The updater is started from an argument vector with its absolute path: no shell reads a
// command line. Its one argument is "host;port;nuvroc.exe;", so the host is taken only when
// it is a plain host name or an IPv4 literal; anything else (';', white space, control
// characters) would add fields to it.
//
// Plain functions over their arguments; any thread.

#include <cstdint>
#include <string>

// The port the updater is told, 9909 until a version message names another.
extern int g_nUpdatePort;

constexpr int UPDATE_DEFAULT_PORT = 9909;
// This program's version: a version message naming it shows nothing.
constexpr const char* UPDATE_OWN_VERSION = "9.1.1.0";
// The updater's file name beside the program, and the client name its argument carries.
constexpr const char* UPDATER_FILE_NAME = "ZUZudivive.exe";
constexpr const char* UPDATER_CLIENT_NAME = "nuvroc.exe";

enum class VERSION_CHECK {
    kIgnored,  // no terminator inside the payload: not a version message
    kCurrent,  // this program's own version
    kNewer,    // another version: the user is asked
};

// Reads a version message of `len` bytes. The text is bounded by the payload: one without a
// NUL inside is ignored and leaves *port alone. When the payload is exactly the text, its
// NUL and two bytes, *port becomes that u16 (0 meaning UPDATE_DEFAULT_PORT); otherwise
// *port keeps its value.
VERSION_CHECK ReadVersionInfo(const uint8_t* data, int32_t len, int* port);

// True for a plain host name (labels of letters, digits and '-', not starting or ending with
// '-', joined by single dots, at most 253 characters) or an IPv4 literal.
bool IsPlainUpdateHost(const char* host);

// "host;port;nuvroc.exe;".
std::string BuildUpdaterArgument(const char* host, int port);

// The updater's path in a folder (the program's own folder in use).
std::string UpdaterPathIn(const std::string& folder);

// Starts the updater at `updaterPath` with the one argument for host and port. False, and
// nothing started, when the host is not plain or the program cannot be started (missing,
// not executable).
bool StartUpdater(const std::string& updaterPath, const char* host, int port);
