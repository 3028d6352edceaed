#pragma once
// Two copies of the program on a stage, driven into and out of user calls from outside as a
// user would (XTest on the user tree and the title band, keys into the key sockets), and read
// back only from outside: pixels of their windows, their output WAV files and the frames the
// stage's fake server carried. A third terminal, X, exists only at the fake: its relays are
// frames written byte by byte into a copy's session. Shared by the process tests and the
// program benchmarks. Test thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/program/ProgramStage.h"
#include "peers/FakeCmsServer.h"

class XTestPointer;

namespace callstage {

constexpr int kWaitMs = 30000;  // generous: the machine is shared
constexpr uint32_t kA = 9001, kB = 9002, kX = 9003;
constexpr size_t kSessionA = 0, kSessionB = 1;
constexpr double kToneA = 700, kToneB = 1100;
constexpr uint32_t kCmdRelay = 80011;
// The call relays and the call type as they travel.
constexpr uint32_t kRequest = 1, kAccept = 2, kReject = 3, kBusy = 4, kConnect = 5, kHangup = 6, kMembers = 7;
constexpr uint8_t kVideo = 2;

// A relay frame's payload: {u32 relay, u8 type, then u32 words}.
std::vector<uint8_t> RelayPayload(uint32_t relay, uint8_t type, const std::vector<uint32_t>& words = {});

class CallStageDriver {
public:
    CallStageDriver();
    ~CallStageDriver();
    CallStageDriver(const CallStageDriver&) = delete;
    CallStageDriver& operator=(const CallStageDriver&) = delete;

    // Starts the stage with its relay and both copies (A with rightsA), waits for their main
    // windows and opens the stage's group in each user tree. False with Error() set.
    [[nodiscard]] bool Start(uint32_t rightsA = 0);
    const std::string& Error() const { return m_error; }
    ProgramStage& Stage() { return *m_stage; }
    FakeCmsServer& Server() { return m_stage->Server(); }
    ProgramTerminal& A() { return *m_a; }
    ProgramTerminal& B() { return *m_b; }

    // A video call to the other copy from the user tree: its item's menu, first entry.
    void CallFromTree(ProgramTerminal& t);
    // A click on the title band's hang-up button.
    void HangUpButton(ProgramTerminal& t);
    // The copy's incoming-call pop-up is up; Enter accepts it, Right then Enter rejects it.
    [[nodiscard]] bool Answer(ProgramTerminal& t, bool accept);

    // Whether the title line shows what it showed when the copy was idle after its start.
    [[nodiscard]] bool TitleIsIdle(ProgramTerminal& t);
    // How many cells of the copy's 2 x 2 wall are live: their surface rectangles, below the
    // cells' title bands, show the test picture, and it moves between two grabs 1 s apart
    // (the own camera's and each other copy's in the call).
    int LiveCells(ProgramTerminal& t);
    [[nodiscard]] bool WaitLive(ProgramTerminal& t, int cells);

    // The relays a copy sent, from frame index `from` of its session's record.
    std::vector<FakeCmsServer::Frame> Relays(size_t session, size_t from = 0);
    size_t FrameCount(size_t session);
    // Waits up to timeoutMs for a relay of `relay` to `peer` from the copy of `session`, sent
    // at or after frame index `from`; its payload into *out.
    [[nodiscard]] bool WaitRelay(size_t session, uint32_t relay, uint32_t peer, size_t from,
                                 std::vector<uint8_t>* out = nullptr, int timeoutMs = kWaitMs, int pollMs = 50);
    // X's relay to a copy.
    [[nodiscard]] bool FromX(size_t session, uint32_t relay, const std::vector<uint32_t>& words = {});
    // X comes online at both copies, with its rights word.
    [[nodiscard]] bool XOnline(uint32_t rights = 0);

    // Brings the copy's windows to the front.
    void Front(ProgramTerminal& t);
    // The copy's main window as found at the start (where its wall's cells are).
    const XWindowInfo& MainWindow(ProgramTerminal& t) { return Main(t); }

private:
    XWindowInfo& Main(ProgramTerminal& t) { return m_main[&t == m_b]; }
    void Click(ProgramTerminal& t, int x, int y, bool twice = false, unsigned button = 1);
    void Park(ProgramTerminal& t);
    bool OtherItemShown(ProgramTerminal& t);
    bool OpenStageGroup(ProgramTerminal& t);
    ScreenGrab TitleBand(ProgramTerminal& t);

    std::unique_ptr<ProgramStage> m_stage;
    ProgramTerminal* m_a = nullptr;  // borrowed from the stage
    ProgramTerminal* m_b = nullptr;
    XWindowInfo m_main[2];
    ScreenGrab m_idleTitle[2];
    std::unique_ptr<XTestPointer> m_pointer;
    std::string m_error;
};

}  // namespace callstage
