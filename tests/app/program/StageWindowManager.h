#pragma once
// The stage's own window manager, as small as the process tests need. The stage runs no
// desktop, and without a window manager a client's request to iconify a window (the
// WM_CHANGE_STATE client message to the root window, which is how Qt minimises; the program
// minimises its main window where the desktop has no tray) changes nothing on screen.
//
// On an X connection and a thread of its own it listens on the root window for
// SubstructureNotify and StructureNotify (clients send the request with either mask) and
// never takes SubstructureRedirect, so every map, configure and stacking request still goes
// straight to the server. It does only this:
//   - WM_CHANGE_STATE with IconicState: sets the window's WM_STATE to IconicState, then
//     unmaps it;
//   - a window it iconified is mapped again (a client restores its window by mapping it
//     itself): sets its WM_STATE back to NormalState.
// No frames, focus, stacking or placement. X errors (a window gone before a request about it)
// go to the process's error handler, which the stage sets to ignore them.

#include <X11/Xlib.h>

#include <set>
#include <string>
#include <thread>

class StageWindowManager {
public:
    StageWindowManager() = default;
    // Stops the thread if it runs.
    ~StageWindowManager();
    StageWindowManager(const StageWindowManager&) = delete;
    StageWindowManager& operator=(const StageWindowManager&) = delete;

    // Connects to `displayName` and starts the thread; false when the display cannot be
    // opened. Once it returns true every later iconify request is handled. Owner thread only.
    bool Start(const std::string& displayName);
    // Wakes the thread, joins it and closes its connection; returns promptly in every state.
    // Call before the X server ends. Owner thread only.
    void Stop();

private:
    void Run();
    void Handle(const XEvent& event);
    void SetWmState(Window window, long state);

    // Used by the thread alone once Start has returned.
    Display* m_display = nullptr;
    Atom m_wmState = 0;
    Atom m_wmChangeState = 0;
    std::set<Window> m_iconified;
    // An eventfd that ends the thread's wait.
    int m_wake = -1;
    std::thread m_thread;
};
