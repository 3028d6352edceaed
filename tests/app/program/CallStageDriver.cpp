#include "app/program/CallStageDriver.h"

#include <chrono>
#include <thread>

#include "peers/CmsWire.h"
#include "platform/window/XTestPointer.h"

namespace callstage {
namespace {

constexpr uint32_t kKeyRight = 39, kKeyEnter = 13;
constexpr uint32_t kCmdUserOnline = 80001;
constexpr char kMainWindow[] = "XELT";
// The user tree on the main window: inside the frame's left border (8 px) and title band
// (70 px), below the pane's tab strip (40 px), rows of 20 px. Row 1 is the own group, row 2
// the stage's group; opened, its first user (the other copy) is row 3.
constexpr int kGroupX = 8 + 22 + 12, kItemX = 8 + 19 + 22 + 12;
constexpr int kStageGroupY = 70 + 40 + 20 + 10, kOtherItemY = 70 + 40 + 40 + 10;
// The video area: right of the 260-px pane, inside the title band and the command bar.
constexpr int kAreaLeft = 8 + 260, kAreaTop = 70, kAreaRightBorder = 9, kAreaBottom = 65;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::vector<uint8_t> RelayPayload(uint32_t relay, uint8_t type, const std::vector<uint32_t>& words) {
    cmswire::Buf b;
    b.U32(relay).U8(type);
    for (uint32_t w : words) b.U32(w);
    return b.b;
}

CallStageDriver::CallStageDriver() = default;

CallStageDriver::~CallStageDriver() {
    m_pointer.reset();
    m_stage.reset();
}

bool CallStageDriver::Start(uint32_t rightsA) {
    tag_STAGE_OPTIONS options;
    options.bRelay = true;
    m_stage = std::make_unique<ProgramStage>(options);
    if (!m_stage->IsReady()) {
        m_error = "the stage did not come up (needs Xvfb and nuvro-relay)";
        return false;
    }
    // Camera keys from the login reply: a call opens the own camera 0 and sends its key.
    tag_TERMINAL_ACCOUNT a = TerminalAccount("alice", kA, kToneA);
    a.rights = rightsA;
    a.streamKeyBase = kA * 10;
    tag_TERMINAL_ACCOUNT b = TerminalAccount("bob", kB, kToneB);
    b.streamKeyBase = kB * 10;
    m_a = &m_stage->AddTerminal(a);
    m_b = &m_stage->AddTerminal(b);
    for (ProgramTerminal* t : {m_a, m_b}) t->WriteAutoLogin();
    if (m_a->Start() <= 0 || !Server().WaitForLoginPacket(kSessionA, kWaitMs) || m_b->Start() <= 0 ||
        !Server().WaitForLoginPacket(kSessionB, kWaitMs)) {
        m_error = "the copies did not log in";
        return false;
    }
    for (ProgramTerminal* t : {m_a, m_b}) {
        if (!t->WaitForWindow(kMainWindow, kWaitMs, &Main(*t)) || !t->WaitForTopLevelCount(1, kWaitMs)) {
            m_error = "no main window of " + t->Account().account + ": " + t->ReadStderr();
            return false;
        }
    }
    m_pointer = std::make_unique<XTestPointer>(m_stage->DisplayName().c_str());
    if (!m_pointer->IsOpen()) {
        m_error = "no XTest pointer";
        return false;
    }
    for (ProgramTerminal* t : {m_a, m_b}) {
        if (!OpenStageGroup(*t)) {
            m_error = "the stage's group did not open in " + t->Account().account + "'s tree";
            return false;
        }
        m_idleTitle[t == m_b] = TitleBand(*t);
    }
    return true;
}

void CallStageDriver::Front(ProgramTerminal& t) {
    t.Raise();
    Sleep(300);
}

// A click (or a double click) at a point of the copy's main window.
void CallStageDriver::Click(ProgramTerminal& t, int x, int y, bool twice, unsigned button) {
    const XWindowInfo& m = Main(t);
    m_pointer->MoveTo(m.x + x, m.y + y);
    Sleep(200);
    if (twice) {
        m_pointer->DoubleClick();
    } else {
        m_pointer->Button(true, button);
        Sleep(80);
        m_pointer->Button(false, button);
    }
    Sleep(200);
}

// The pointer away from the trees and the title band: no tool tip, no hover.
void CallStageDriver::Park(ProgramTerminal& t) {
    const XWindowInfo& m = Main(t);
    m_pointer->MoveTo(m.x + m.width - 30, m.y + m.height - 30);
}

// Whether the row of the other copy's item shows text (dark pixels on the pale tree).
bool CallStageDriver::OtherItemShown(ProgramTerminal& t) {
    const XWindowInfo& m = Main(t);
    const ScreenGrab row = m_stage->Grab(m.x + kItemX - 10, m.y + kOtherItemY - 8, 120, 16);
    for (uint32_t p : row.pixels) {
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 300) return true;
    }
    return false;
}

// Double clicks the stage's group until its first user shows.
bool CallStageDriver::OpenStageGroup(ProgramTerminal& t) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        Front(t);
        if (OtherItemShown(t)) return true;
        Click(t, kGroupX, kStageGroupY, true);
        Park(t);
        Sleep(1000);  // past the double-click time
    }
    return false;
}

void CallStageDriver::CallFromTree(ProgramTerminal& t) {
    Front(t);
    Click(t, kItemX, kOtherItemY, false, 3);
    Sleep(500);
    // The menu opens at the pointer; its first entry lies just below and right of it.
    const XWindowInfo& m = Main(t);
    m_pointer->MoveTo(m.x + kItemX + 40, m.y + kOtherItemY + 12);
    Sleep(200);
    m_pointer->Button(true);
    Sleep(80);
    m_pointer->Button(false);
    Park(t);
}

void CallStageDriver::HangUpButton(ProgramTerminal& t) {
    Front(t);
    Click(t, 60 + 12, 2 + 12);  // the button's bitmap at (60, 2)
    Park(t);
}

bool CallStageDriver::Answer(ProgramTerminal& t, bool accept) {
    if (!t.WaitForTopLevelCount(2, kWaitMs)) return false;
    Sleep(500);  // its keyboard pane is set up
    if (!accept) {
        if (!t.SendKey(kKeyRight)) return false;
        Sleep(300);
    }
    return t.SendKey(kKeyEnter);
}

// The middle of the title band, where the title line is drawn: left of the status area and
// the title buttons, right of the hang-up button.
ScreenGrab CallStageDriver::TitleBand(ProgramTerminal& t) {
    Front(t);
    const XWindowInfo& m = Main(t);
    return m_stage->Grab(m.x + 120, m.y + 8, m.width - 450, 40);
}

bool CallStageDriver::TitleIsIdle(ProgramTerminal& t) {
    return CountDifferentPixels(TitleBand(t), m_idleTitle[&t == m_b]) == 0;
}

int CallStageDriver::LiveCells(ProgramTerminal& t) {
    Front(t);
    const XWindowInfo& m = Main(t);
    const int w = (m.width - kAreaLeft - kAreaRightBorder) / 2, h = (m.height - kAreaTop - kAreaBottom) / 2;
    // A cell's title line: its stream's figures and its audio meter.
    const auto grab = [&](int q) {
        return m_stage->Grab(m.x + kAreaLeft + (q % 2) * w + 2, m.y + kAreaTop + (q / 2) * h + 2, w - 120, 18);
    };
    std::vector<ScreenGrab> first;
    for (int q = 0; q < 4; ++q) first.push_back(grab(q));
    Sleep(1500);
    int live = 0;
    for (int q = 0; q < 4; ++q) {
        live += CountDifferentPixels(first[q], grab(q)) > 0 ? 1 : 0;
    }
    return live;
}

bool CallStageDriver::WaitLive(ProgramTerminal& t, int cells) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (LiveCells(t) == cells) return true;
    }
    return false;
}

std::vector<FakeCmsServer::Frame> CallStageDriver::Relays(size_t session, size_t from) {
    std::vector<FakeCmsServer::Frame> out;
    const std::vector<FakeCmsServer::Frame> all = Server().GetFrames(session);
    for (size_t i = from; i < all.size(); ++i) {
        if (all[i].cmd == kCmdRelay && all[i].payload.size() >= 5) out.push_back(all[i]);
    }
    return out;
}

size_t CallStageDriver::FrameCount(size_t session) { return Server().GetFrames(session).size(); }

bool CallStageDriver::WaitRelay(size_t session, uint32_t relay, uint32_t peer, size_t from,
                                std::vector<uint8_t>* out, int timeoutMs, int pollMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        for (const FakeCmsServer::Frame& f : Relays(session, from)) {
            if (f.peer == peer && cmswire::Get32(f.payload.data()) == relay) {
                if (out) *out = f.payload;
                return true;
            }
        }
        Sleep(pollMs);
    }
    return false;
}

bool CallStageDriver::FromX(size_t session, uint32_t relay, const std::vector<uint32_t>& words) {
    return Server().SendFrame(session, kCmdRelay, kX, RelayPayload(relay, kVideo, words));
}

bool CallStageDriver::XOnline(uint32_t rights) {
    cmswire::User x;
    x.terminalId = kX;
    x.userId = kX + 100000;
    x.groupId = 2;  // the own group, kept closed: the stage's group keeps the other copy first
    x.rights = rights;
    x.account = x.name = "xavier";
    x.ip = 0x7F000001;
    x.userType = 1;
    return Server().SendFrame(kSessionA, kCmdUserOnline, 0, cmswire::UserFull(x)) &&
           Server().SendFrame(kSessionB, kCmdUserOnline, 0, cmswire::UserFull(x));
}

}  // namespace callstage
