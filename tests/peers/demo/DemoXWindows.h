#pragma once
// The top-level windows of a process on the X server of the environment's DISPLAY, found by
// their _NET_WM_PID (kept apart from the Qt headers, which clash with Xlib's macros).

#include <sys/types.h>

#include <vector>

struct DemoXWindow {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The viewable top-level windows of pid; empty when there is no display.
std::vector<DemoXWindow> ViewableTopLevels(pid_t pid);
// Puts pid's top-level windows above every other window (there is no window manager to do it).
void RaiseTopLevels(pid_t pid);
