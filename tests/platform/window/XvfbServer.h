#pragma once
// An X server of a test's own, so that other tests' windows never cover what it grabs.

#include <sys/types.h>

#include <string>

// Starts Xvfb (1920 x 1080 x 24, no TCP) on the first free display number, which it reports
// once it accepts clients. Its pid, with the display name (":N") in `name`, or -1. The caller
// ends it (SIGTERM or SIGKILL, then waitpid).
pid_t StartXvfbServer(std::string* name);
