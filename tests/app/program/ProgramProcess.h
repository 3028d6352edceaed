#pragma once
// The program as a process for its tests: a data folder and runtime folder of its own, a
// "data\login.ini" that logs in by itself to a FakeCmsServer, the binary started under an X
// server of its own (the suite's other window tests share the run's display, and their windows
// would pass over the program's pixels), its top-level windows found and read through Xlib, and
// keys sent through the per-user key socket.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "peers/FakeCmsServer.h"

struct XWindowInfo {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};

class ProgramProcess {
public:
    ProgramProcess();
    ~ProgramProcess();

    // The folder the program keeps its data in (NUVRO_HOME).
    const std::string& Home() const { return m_home; }
    FakeCmsServer& Server() { return m_server; }
    // Writes the login form for account "op" at the fake server, logging in by itself.
    void WriteAutoLogin();
    // Starts a copy; its pid, or -1.
    pid_t Start();
    // Starts another program with the same surroundings; its pid, or -1.
    pid_t StartProgram(const char* path);
    // Writes the login form pointing at another server.
    void WriteAutoLoginTo(const std::string& server);
    // Waits for the copy to end: its exit status (WEXITSTATUS, or 128 + signal), -1 on time-out.
    int WaitExit(pid_t pid, int timeoutMs);
    // As WaitExit, reading the copy's threads meanwhile: the names of its threads other than
    // the main one as first seen, and as last seen while the main thread still ran.
    int WaitExitWatchingThreads(pid_t pid, int timeoutMs, std::vector<std::string>* firstThreads,
                                std::vector<std::string>* lastThreads);
    // A folder beside the program's binary's own (the same file system) holding the binary
    // under its own name (a hard link, else a copy); its path, "" when it could not be made.
    // Removed with this object.
    std::string PlaceProgramCopy();
    void Kill(pid_t pid, int sig);
    // A key into the program's key socket; false when it cannot be sent.
    bool SendKey(uint32_t key);
    // The viewable top-level window named `name`, waited for up to timeoutMs.
    bool WaitForWindow(const char* name, int timeoutMs, XWindowInfo* out);
    // Waits up to timeoutMs for `count` viewable top-level windows (the main window, its
    // boxes); false when another number stays.
    bool WaitForTopLevelCount(unsigned count, int timeoutMs);
    // One pixel of the screen, as 0xRRGGBB.
    uint32_t ScreenPixel(int x, int y);
    Display* GetDisplay() const { return m_display; }

private:
    std::string m_root;
    std::string m_home;
    std::string m_run;
    FakeCmsServer m_server;
    // The private X server and its display name (":N"); no server, no display.
    pid_t m_xserver = -1;
    std::string m_displayName;
    Display* m_display = nullptr;
    std::vector<pid_t> m_started;
    std::string m_copyDir;
};
