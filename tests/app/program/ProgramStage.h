#pragma once
// Copies of the program side by side, for the tests of what only shows between terminals:
// one private X server with a window manager of the stage's own that only iconifies on
// request (StageWindowManager), one FakeCmsServer with forwarding on that logs each terminal in
// under its own account (its directory names every other terminal of the stage, announced
// online and offline as they come and go), and on request one FakeMeetingServer, one FakeMcu
// and one nuvro-relay on a free loopback port. The terminals are ProgramTerminal objects.
//
// Teardown ends every copy and peer the stage started, by pid, also after a failed assertion;
// a copy still running at the end of a test that had not failed is reported as a failure.
// Every child dies with the thread that made the stage (PR_SET_PDEATHSIG), so a test process
// that is killed leaves nothing running either. Test thread only.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/program/ProgramTerminal.h"
#include "app/program/StageWindowManager.h"
#include "peers/FakeCmsServer.h"

class FakeMcu;
class FakeMeetingServer;

struct tag_STAGE_OPTIONS {
    bool bMeetingServer = false;
    bool bMcu = false;
    bool bRelay = false;
    // Scripts each terminal's login at the fake as it starts (reply, relay blocks, directory,
    // presence); off for tests that script the fake themselves.
    bool bScriptLogins = true;
};

class ProgramStage {
public:
    explicit ProgramStage(const tag_STAGE_OPTIONS& options = {});
    ~ProgramStage();
    ProgramStage(const ProgramStage&) = delete;
    ProgramStage& operator=(const ProgramStage&) = delete;

    // Whether the X server, its window manager and every peer asked for run.
    bool IsReady() const;
    Display* GetDisplay() const { return m_display; }
    const std::string& DisplayName() const { return m_displayName; }
    const std::string& Root() const { return m_root; }
    FakeCmsServer& Server() { return m_server; }
    FakeMeetingServer* MeetingServer() { return m_meeting.get(); }
    FakeMcu* Mcu() { return m_mcu.get(); }
    // The relay's port; 0 without a relay.
    uint16_t RelayPort() const { return m_usRelayPort; }
    pid_t RelayPid() const { return m_relay; }
    pid_t XServerPid() const { return m_xserver; }

    // A terminal with its own folders; its userId defaults to terminalId + 100000.
    ProgramTerminal& AddTerminal(tag_TERMINAL_ACCOUNT account);
    size_t TerminalCount() const { return m_terminals.size(); }
    ProgramTerminal& Terminal(size_t i) { return *m_terminals[i]; }

    // Called by a terminal as it starts: writes its login script at the fake, naming every
    // other terminal of the stage.
    void ScriptLogin(const ProgramTerminal& terminal);
    // A screen rectangle; empty when outside the screen.
    ScreenGrab Grab(int x, int y, int width, int height);
    // Every process the stage and its terminals started that has not been waited for.
    std::vector<pid_t> RunningPids() const;

private:
    bool StartRelay();

    tag_STAGE_OPTIONS m_options;
    std::string m_root;
    FakeCmsServer m_server;
    std::unique_ptr<FakeMeetingServer> m_meeting;
    std::unique_ptr<FakeMcu> m_mcu;
    pid_t m_relay = -1;
    uint16_t m_usRelayPort = 0;
    // The private X server and its display name (":N"); no server, no display.
    pid_t m_xserver = -1;
    std::string m_displayName;
    Display* m_display = nullptr;
    StageWindowManager m_windowManager;
    bool m_bWindowManager = false;
    std::vector<std::unique_ptr<ProgramTerminal>> m_terminals;
};
