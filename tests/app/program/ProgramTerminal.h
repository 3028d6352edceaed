#pragma once
// One terminal of a ProgramStage: one copy of the program with a root folder of its own
// (NUVRO_HOME, XDG_RUNTIME_DIR 0700, its stderr file, its microphone tone and its output WAV
// file), so that two copies never share the one-instance lock, the key socket or the
// protected store. Its top-level windows are told apart from the other copies' by their
// _NET_WM_PID. Test thread only (the stage's X connection is not shared).

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class ProgramStage;

struct XWindowInfo {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};

// Pixels of a screen rectangle, 0xRRGGBB, row by row; empty when the grab failed.
struct ScreenGrab {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
// How many pixels differ between two grabs of one size (all of them when the sizes differ).
size_t CountDifferentPixels(const ScreenGrab& a, const ScreenGrab& b);
// Writes the grab as a binary PPM file, for a person to look at; false when it cannot.
bool WriteScreenGrabPpm(const ScreenGrab& g, const std::string& path);

struct tag_TERMINAL_ACCOUNT {
    std::string account;   // login account, also the user's name in the directory
    uint32_t terminalId = 0;
    uint32_t userId = 0;
    uint32_t rights = 0;   // the login reply's rights word
    double toneHz = 0;     // the microphone's tone (a multiple of 50 Hz)
    // Non-zero: the login reply gives the terminal media channel keys, camera k's stream key
    // being (streamKeyBase + k) * 10 (its meeting channels need them); 0: no keys.
    uint32_t streamKeyBase = 0;
    uint8_t videoChannels = 1;  // the video channel count the login reply grants
};

// An account with its terminal id and microphone tone (userId and rights left to defaults).
inline tag_TERMINAL_ACCOUNT TerminalAccount(const char* name, uint32_t terminalId, double toneHz) {
    tag_TERMINAL_ACCOUNT a;
    a.account = name;
    a.terminalId = terminalId;
    a.toneHz = toneHz;
    return a;
}

class ProgramTerminal {
public:
    // Made by ProgramStage::AddTerminal; the folders are created here.
    ProgramTerminal(ProgramStage* stage, tag_TERMINAL_ACCOUNT account, const std::string& root);
    // Kills a copy that still runs (the stage reports it as a failure first).
    ~ProgramTerminal();
    ProgramTerminal(const ProgramTerminal&) = delete;
    ProgramTerminal& operator=(const ProgramTerminal&) = delete;

    const tag_TERMINAL_ACCOUNT& Account() const { return m_account; }
    const std::string& Root() const { return m_root; }
    const std::string& Home() const { return m_home; }
    const std::string& RuntimeDir() const { return m_run; }
    std::string StderrPath() const { return m_root + "/stderr.txt"; }
    std::string MicFile() const { return m_root + "/mic.wav"; }
    std::string OutFile() const { return m_root + "/out.wav"; }
    // Another runtime folder (the one-instance lock and key socket): two terminals given one
    // cannot both run. Before Start.
    void ShareRuntimeDirWith(const ProgramTerminal& other) { m_run = other.m_run; }

    // Writes "data\login.ini" for the account at the stage's fake server, logging in by itself.
    void WriteAutoLogin();
    // Starts the program (or another binary with the same surroundings); its pid, or -1.
    pid_t Start();
    pid_t StartProgram(const char* path);
    // The copy started last; -1 before the first start and once it has been waited for.
    pid_t Pid() const { return m_pid; }
    bool IsRunning() const;
    // Waits for the copy to end: its exit status (WEXITSTATUS, or 128 + signal), -1 on time-out.
    int WaitExit(int timeoutMs) { return WaitExit(m_pid, timeoutMs); }
    int WaitExit(pid_t pid, int timeoutMs);
    // As WaitExit, reading the copy's threads meanwhile: the names of its threads other than
    // the main one as first seen, and as last seen while the main thread still ran.
    int WaitExitWatchingThreads(pid_t pid, int timeoutMs, std::vector<std::string>* firstThreads,
                                std::vector<std::string>* lastThreads);
    void Kill(int sig) { Kill(m_pid, sig); }
    void Kill(pid_t pid, int sig);
    // Ends every copy this terminal started that still runs (SIGKILL); whether one ran.
    bool KillAll();

    // A key into this copy's key socket; false when it cannot be sent.
    bool SendKey(uint32_t key);
    // The exit box of the idle logged-in copy, answered "quit" from the keyboard: Esc (after
    // Up, again, while a pane of the navigation tree has the keys), Right, Enter. False when
    // the box did not come up within timeoutMs.
    [[nodiscard]] bool QuitFromExitBox(int timeoutMs);

    // The viewable top-level windows of the copy started last.
    std::vector<XWindowInfo> TopLevelWindows();
    // Its viewable top-level window named `name`, waited for up to timeoutMs.
    bool WaitForWindow(const char* name, int timeoutMs, XWindowInfo* out);
    // Waits up to timeoutMs for `count` viewable top-level windows of this copy.
    bool WaitForTopLevelCount(unsigned count, int timeoutMs);
    // Puts the copy's windows above every other copy's (the stage's window manager does no stacking),
    // so that its pixels can be grabbed and clicked.
    void Raise();
    ScreenGrab GrabWindow(const XWindowInfo& window);

    // A value of one of its INI files ("data\nuvro.ini" style name); def when absent.
    std::string ReadIni(const std::string& file, const char* section, const char* key, const char* def = "");
    // The whole of a file under its home, or of its stderr file; "" when absent.
    std::string ReadDataFile(const std::string& file) const;
    std::string ReadStderr() const;

private:
    ProgramStage* m_pStage;  // borrowed: the stage owns this terminal
    tag_TERMINAL_ACCOUNT m_account;
    std::string m_root;
    std::string m_home;
    std::string m_run;
    pid_t m_pid = -1;
    // Copies started and not yet waited for.
    std::vector<pid_t> m_live;
};
