#pragma once
// The program as one process for its tests: a stage (ProgramStage) with one terminal, the
// account "op" (TerminalID 7001) at the fake server scripted with the login reply only, and
// this process's data root set to the terminal's home so that the login form's own writers
// write its "data\login.ini". Test thread only.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/program/ProgramStage.h"

class ProgramProcess {
public:
    ProgramProcess();
    ~ProgramProcess();

    ProgramStage& Stage() { return m_stage; }
    ProgramTerminal& Terminal() { return m_terminal; }
    // The folder the program keeps its data in (NUVRO_HOME).
    const std::string& Home() const { return m_terminal.Home(); }
    FakeCmsServer& Server() { return m_stage.Server(); }
    // Writes the login form for account "op" at the fake server, logging in by itself.
    void WriteAutoLogin();
    // Starts a copy; its pid, or -1. Every copy shares the terminal's runtime folder.
    pid_t Start() { return m_terminal.Start(); }
    // Starts another program with the same surroundings; its pid, or -1.
    pid_t StartProgram(const char* path) { return m_terminal.StartProgram(path); }
    // Writes the login form pointing at another server.
    void WriteAutoLoginTo(const std::string& server);
    // Waits for the copy to end: its exit status (WEXITSTATUS, or 128 + signal), -1 on time-out.
    int WaitExit(pid_t pid, int timeoutMs) { return m_terminal.WaitExit(pid, timeoutMs); }
    // As WaitExit, reading the copy's threads meanwhile: the names of its threads other than
    // the main one as first seen, and as last seen while the main thread still ran.
    int WaitExitWatchingThreads(pid_t pid, int timeoutMs, std::vector<std::string>* firstThreads,
                                std::vector<std::string>* lastThreads) {
        return m_terminal.WaitExitWatchingThreads(pid, timeoutMs, firstThreads, lastThreads);
    }
    // A folder beside the program's binary's own (the same file system) holding the binary
    // under its own name (a hard link, else a copy); its path, "" when it could not be made.
    // Removed with this object.
    std::string PlaceProgramCopy();
    void Kill(pid_t pid, int sig) { m_terminal.Kill(pid, sig); }
    // A key into the program's key socket; false when it cannot be sent.
    bool SendKey(uint32_t key) { return m_terminal.SendKey(key); }
    // The viewable top-level window named `name` of the copy started last, waited for up to
    // timeoutMs.
    bool WaitForWindow(const char* name, int timeoutMs, XWindowInfo* out) {
        return m_terminal.WaitForWindow(name, timeoutMs, out);
    }
    // Waits up to timeoutMs for `count` viewable top-level windows of the copy started last
    // (the main window, its boxes); false when another number stays.
    bool WaitForTopLevelCount(unsigned count, int timeoutMs) {
        return m_terminal.WaitForTopLevelCount(count, timeoutMs);
    }
    // One pixel of the screen, as 0xRRGGBB.
    uint32_t ScreenPixel(int x, int y);
    Display* GetDisplay() const { return m_stage.GetDisplay(); }

private:
    ProgramStage m_stage;
    ProgramTerminal& m_terminal;
    std::string m_copyDir;
};
