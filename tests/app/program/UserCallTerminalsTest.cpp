// User calls between two copies of the program on one stage, seen only from outside: the
// pixels of their windows, their output WAV files and the frames the stage's fake server
// carried. A third terminal, X, is scripted at the fake: it speaks through frames written
// byte by byte into the copies' sessions and hears what they send it in the server's record.
//
// The scenarios run in sequence on one stage; each starts and ends with both copies idle.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/program/ProgramStage.h"
#include "app/program/ToneDetector.h"
#include "peers/CmsWire.h"
#include "platform/window/XTestPointer.h"

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr uint32_t kKeyRight = 39, kKeyEnter = 13;
constexpr char kMainWindow[] = "XELT";
constexpr uint32_t kA = 9001, kB = 9002, kX = 9003;
constexpr size_t kSessionA = 0, kSessionB = 1;
constexpr double kToneA = 700, kToneB = 1100;
constexpr uint32_t kCmdUserOnline = 80001, kCmdRelay = 80011;
// The call relays and the call type as they travel.
constexpr uint32_t kRequest = 1, kAccept = 2, kReject = 3, kBusy = 4, kConnect = 5, kHangup = 6, kMembers = 7;
constexpr uint8_t kVideo = 2;
// The user tree on the main window: inside the frame's left border (8 px) and title band
// (70 px), below the pane's tab strip (40 px), rows of 20 px. Row 1 is the own group, row 2
// the stage's group; opened, its first user (the other copy) is row 3.
constexpr int kGroupX = 8 + 22 + 12, kItemX = 8 + 19 + 22 + 12;
constexpr int kStageGroupY = 70 + 40 + 20 + 10, kOtherItemY = 70 + 40 + 40 + 10;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A relay frame's payload: {u32 relay, u8 type, data}.
std::vector<uint8_t> RelayPayload(uint32_t relay, uint8_t type, const std::vector<uint32_t>& words = {}) {
    cmswire::Buf b;
    b.U32(relay).U8(type);
    for (uint32_t w : words) b.U32(w);
    return b.b;
}

class UserCallTerminals : public ::testing::Test {
protected:
    void SetUp() override {
        tag_STAGE_OPTIONS options;
        options.bRelay = true;
        m_stage = std::make_unique<ProgramStage>(options);
        ASSERT_TRUE(m_stage->IsReady()) << "needs Xvfb and nuvro-relay";
        m_a = &m_stage->AddTerminal(TerminalAccount("alice", kA, kToneA));
        m_b = &m_stage->AddTerminal(TerminalAccount("bob", kB, kToneB));
        for (ProgramTerminal* t : {m_a, m_b}) t->WriteAutoLogin();
        ASSERT_GT(m_a->Start(), 0);
        ASSERT_TRUE(Server().WaitForLoginPacket(kSessionA, kStartMs));
        ASSERT_GT(m_b->Start(), 0);
        ASSERT_TRUE(Server().WaitForLoginPacket(kSessionB, kStartMs));
        for (ProgramTerminal* t : {m_a, m_b}) {
            ASSERT_TRUE(t->WaitForWindow(kMainWindow, kStartMs, &Main(*t))) << t->ReadStderr();
            ASSERT_TRUE(t->WaitForTopLevelCount(1, kStartMs));
        }
        m_pointer = std::make_unique<XTestPointer>(m_stage->DisplayName().c_str());
        ASSERT_TRUE(m_pointer->IsOpen());
        // The other copy is online in each tree by now (its presence came with its login);
        // each opens the stage's group once.
        for (ProgramTerminal* t : {m_a, m_b}) {
            ASSERT_TRUE(OpenStageGroup(*t)) << t->Account().account;
            m_idleTitle[t == m_b] = TitleBand(*t);
        }
    }
    void TearDown() override {
        m_pointer.reset();
        m_stage.reset();
    }

    FakeCmsServer& Server() { return m_stage->Server(); }
    XWindowInfo& Main(ProgramTerminal& t) { return m_main[&t == m_b]; }

    void Front(ProgramTerminal& t) {
        t.Raise();
        Sleep(300);
    }
    // A click (or a double click) at a point of the copy's main window, the pointer then
    // parked away from the trees and the title band.
    void Click(ProgramTerminal& t, int x, int y, bool twice = false, unsigned button = 1) {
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
    void Park(ProgramTerminal& t) {
        const XWindowInfo& m = Main(t);
        m_pointer->MoveTo(m.x + m.width - 30, m.y + m.height - 30);
    }
    // Whether the row of the other copy's item shows text (dark pixels on the pale tree).
    bool OtherItemShown(ProgramTerminal& t) {
        const XWindowInfo& m = Main(t);
        const ScreenGrab row = m_stage->Grab(m.x + kItemX - 10, m.y + kOtherItemY - 8, 120, 16);
        for (uint32_t p : row.pixels) {
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 300) return true;
        }
        return false;
    }
    // Double clicks the stage's group until its first user shows.
    [[nodiscard]] bool OpenStageGroup(ProgramTerminal& t) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            Front(t);
            if (OtherItemShown(t)) return true;
            Click(t, kGroupX, kStageGroupY, true);
            Park(t);
            Sleep(1000);  // past the double-click time
        }
        return false;
    }
    // A video call to the other copy from the user tree: its item's menu, first entry.
    void CallFromTree(ProgramTerminal& t) {
        Front(t);
        Click(t, kItemX, kOtherItemY, false, 3);
        Sleep(500);
        const XWindowInfo& m = Main(t);
        m_pointer->MoveTo(m.x + kItemX + 40, m.y + kOtherItemY + 12);
        Sleep(200);
        m_pointer->Button(true);
        Sleep(80);
        m_pointer->Button(false);
        Park(t);
    }
    void HangUpButton(ProgramTerminal& t) {
        Front(t);
        Click(t, 60 + 12, 2 + 12);
        Park(t);
    }

    // The middle of the title band, where the title line is drawn: left of the status area
    // and the title buttons, right of the hang-up button.
    ScreenGrab TitleBand(ProgramTerminal& t) {
        Front(t);
        const XWindowInfo& m = Main(t);
        return m_stage->Grab(m.x + 120, m.y + 8, m.width - 450, 40);
    }
    [[nodiscard]] bool TitleIsIdle(ProgramTerminal& t) {
        return CountDifferentPixels(TitleBand(t), m_idleTitle[&t == m_b]) == 0;
    }
    // How many quarters of the copy's video area change between two grabs half a second
    // apart: one for each moving picture in the 2 x 2 wall.
    int MovingQuarters(ProgramTerminal& t) {
        Front(t);
        const XWindowInfo& m = Main(t);
        const int left = m.x + 8 + 260, top = m.y + 70;
        const int w = (m.width - 8 - 260 - 9) / 2, h = (m.height - 70 - 65) / 2;
        std::vector<ScreenGrab> first;
        for (int q = 0; q < 4; ++q) first.push_back(m_stage->Grab(left + (q % 2) * w + 4, top + (q / 2) * h + 4, w - 8, h - 8));
        Sleep(500);
        int moving = 0;
        for (int q = 0; q < 4; ++q) {
            const ScreenGrab now = m_stage->Grab(left + (q % 2) * w + 4, top + (q / 2) * h + 4, w - 8, h - 8);
            moving += CountDifferentPixels(first[q], now) > 200 ? 1 : 0;
        }
        return moving;
    }
    [[nodiscard]] bool WaitMoving(ProgramTerminal& t, int quarters) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
        while (std::chrono::steady_clock::now() < end) {
            if (MovingQuarters(t) == quarters) return true;
        }
        return false;
    }

    // The relays a copy sent, from index `from` of its session's record.
    std::vector<FakeCmsServer::Frame> Relays(size_t session, size_t from = 0) {
        std::vector<FakeCmsServer::Frame> out;
        const std::vector<FakeCmsServer::Frame> all = Server().GetFrames(session);
        for (size_t i = from; i < all.size(); ++i) {
            if (all[i].cmd == kCmdRelay && all[i].payload.size() >= 5) out.push_back(all[i]);
        }
        return out;
    }
    size_t FrameCount(size_t session) { return Server().GetFrames(session).size(); }
    // Waits for a relay of `relay` to `peer` from the copy of `session`, sent at or after
    // frame index `from`; its payload into *out.
    [[nodiscard]] bool WaitRelay(size_t session, uint32_t relay, uint32_t peer, size_t from,
                                 std::vector<uint8_t>* out = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
        while (std::chrono::steady_clock::now() < end) {
            for (const FakeCmsServer::Frame& f : Relays(session, from)) {
                if (f.peer == peer && cmswire::Get32(f.payload.data()) == relay) {
                    if (out) *out = f.payload;
                    return true;
                }
            }
            Sleep(50);
        }
        return false;
    }
    // X's relay to a copy.
    [[nodiscard]] bool FromX(size_t session, uint32_t relay, const std::vector<uint32_t>& words = {}) {
        return Server().SendFrame(session, kCmdRelay, kX, RelayPayload(relay, kVideo, words));
    }
    // X comes online at both copies.
    [[nodiscard]] bool XOnline() {
        cmswire::User x;
        x.terminalId = kX;
        x.userId = kX + 100000;
        x.groupId = 2;  // the own group, kept closed: the stage's group keeps the other copy first
        x.account = x.name = "xavier";
        x.ip = 0x7F000001;
        x.userType = 1;
        return Server().SendFrame(kSessionA, kCmdUserOnline, 0, cmswire::UserFull(x)) &&
               Server().SendFrame(kSessionB, kCmdUserOnline, 0, cmswire::UserFull(x));
    }
    // The copy's incoming-call pop-up is up; Enter accepts it, Right then Enter rejects it.
    [[nodiscard]] bool Answer(ProgramTerminal& t, bool accept) {
        if (!t.WaitForTopLevelCount(2, kStartMs)) return false;
        Sleep(500);  // its keyboard pane is set up
        if (!accept) {
            if (!t.SendKey(kKeyRight)) return false;
            Sleep(300);
        }
        return t.SendKey(kKeyEnter);
    }
    // The samples of the copy's output WAV so far.
    std::vector<int16_t> Output(ProgramTerminal& t, int* rate) {
        std::vector<int16_t> samples;
        std::string error;
        EXPECT_TRUE(ReadToneWav(t.OutFile(), &samples, rate, &error)) << error;
        return samples;
    }

    std::unique_ptr<ProgramStage> m_stage;
    ProgramTerminal* m_a = nullptr;
    ProgramTerminal* m_b = nullptr;
    XWindowInfo m_main[2];
    ScreenGrab m_idleTitle[2];
    std::unique_ptr<XTestPointer> m_pointer;
};

TEST_F(UserCallTerminals, CallAcceptHangUpRejectBusyAndAGroupCall) {
    // A calls B by video from its user tree; B's pop-up comes up and Enter accepts.
    {
        SCOPED_TRACE("A calls B, B accepts, A hangs up");
        const size_t fromA = FrameCount(kSessionA), fromB = FrameCount(kSessionB);
        CallFromTree(*m_a);
        ASSERT_TRUE(WaitRelay(kSessionA, kRequest, kB, fromA)) << "no invitation from A";
        int rate = 0;
        const size_t beforeAccept = Output(*m_b, &rate).size();
        ASSERT_TRUE(Answer(*m_b, true));
        ASSERT_TRUE(WaitRelay(kSessionB, kAccept, kA, fromB));
        ASSERT_TRUE(WaitRelay(kSessionA, kConnect, kB, fromA));
        // Each shows its own and the other's moving picture, and the call in its title.
        EXPECT_TRUE(WaitMoving(*m_a, 2)) << "A does not show two moving pictures";
        EXPECT_TRUE(WaitMoving(*m_b, 2)) << "B does not show two moving pictures";
        EXPECT_FALSE(TitleIsIdle(*m_a));
        EXPECT_FALSE(TitleIsIdle(*m_b));
        // B hears A's tone after the accept, and heard none before.
        Sleep(3000);
        const std::vector<int16_t> out = Output(*m_b, &rate);
        ASSERT_GT(out.size(), beforeAccept);
        ASSERT_GT(rate, 0);
        const std::vector<int16_t> before(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(beforeAccept));
        const std::vector<int16_t> after(out.begin() + static_cast<std::ptrdiff_t>(beforeAccept), out.end());
        EXPECT_EQ(CountToneWindows(before, rate, kToneA, 300).withTone, 0u);
        EXPECT_GT(CountToneWindows(after, rate, kToneA, 300).withTone, 10u);

        // A ends it with the title band's hang-up button: both idle, the cells closed.
        const size_t hangFrom = FrameCount(kSessionA);
        HangUpButton(*m_a);
        std::vector<uint8_t> bye;
        ASSERT_TRUE(WaitRelay(kSessionA, kHangup, kB, hangFrom, &bye));
        EXPECT_EQ(bye, RelayPayload(kHangup, kVideo, {kA}));
        EXPECT_TRUE(WaitMoving(*m_a, 0));
        EXPECT_TRUE(WaitMoving(*m_b, 0));
        EXPECT_TRUE(TitleIsIdle(*m_a));
        EXPECT_TRUE(TitleIsIdle(*m_b));
        // The notices go by themselves.
        ASSERT_TRUE(m_a->WaitForTopLevelCount(1, kStartMs));
        ASSERT_TRUE(m_b->WaitForTopLevelCount(1, kStartMs));
    }

    // A calls again; B rejects: A shows the reject notice, both stay idle.
    {
        SCOPED_TRACE("B rejects");
        const size_t fromA = FrameCount(kSessionA), fromB = FrameCount(kSessionB);
        CallFromTree(*m_a);
        ASSERT_TRUE(WaitRelay(kSessionA, kRequest, kB, fromA));
        ASSERT_TRUE(Answer(*m_b, false));
        ASSERT_TRUE(WaitRelay(kSessionB, kReject, kA, fromB));
        // A's invitation pop-up gives way to the reject notice.
        Sleep(1000);
        EXPECT_EQ(m_a->TopLevelWindows().size(), 2u) << "no reject notice on A";
        ASSERT_TRUE(m_a->WaitForTopLevelCount(1, kStartMs));
        ASSERT_TRUE(m_b->WaitForTopLevelCount(1, kStartMs));
        EXPECT_TRUE(TitleIsIdle(*m_a));
        EXPECT_TRUE(TitleIsIdle(*m_b));
        EXPECT_EQ(MovingQuarters(*m_a), 0);
        EXPECT_EQ(MovingQuarters(*m_b), 0);
    }

    // X, scripted, is in a call with B: A's call to B gets busy; X's bye ends B's call.
    ASSERT_TRUE(XOnline());
    {
        SCOPED_TRACE("B busy with X");
        size_t fromB = FrameCount(kSessionB);
        ASSERT_TRUE(FromX(kSessionB, kRequest));
        ASSERT_TRUE(Answer(*m_b, true));
        ASSERT_TRUE(WaitRelay(kSessionB, kAccept, kX, fromB));
        EXPECT_FALSE(TitleIsIdle(*m_b));
        const size_t fromA = FrameCount(kSessionA);
        fromB = FrameCount(kSessionB);
        CallFromTree(*m_a);
        ASSERT_TRUE(WaitRelay(kSessionA, kRequest, kB, fromA));
        ASSERT_TRUE(WaitRelay(kSessionB, kBusy, kA, fromB));
        ASSERT_TRUE(m_a->WaitForTopLevelCount(1, kStartMs));  // the busy notice goes by itself
        EXPECT_TRUE(TitleIsIdle(*m_a));
        EXPECT_FALSE(TitleIsIdle(*m_b));
        ASSERT_TRUE(FromX(kSessionB, kHangup, {kB}));
        ASSERT_TRUE(m_b->WaitForTopLevelCount(1, kStartMs));
        EXPECT_TRUE(TitleIsIdle(*m_b));
        EXPECT_TRUE(WaitMoving(*m_b, 0));
    }

    // A group call: X calls A and B, both accept, X announces each to the other, and A and
    // B then show each other's picture. B leaves (X tells A), A keeps X; X's bye ends it.
    {
        SCOPED_TRACE("group call");
        const size_t fromA = FrameCount(kSessionA), fromB = FrameCount(kSessionB);
        ASSERT_TRUE(FromX(kSessionA, kRequest));
        ASSERT_TRUE(Answer(*m_a, true));
        ASSERT_TRUE(WaitRelay(kSessionA, kAccept, kX, fromA));
        ASSERT_TRUE(FromX(kSessionB, kRequest));
        ASSERT_TRUE(Answer(*m_b, true));
        ASSERT_TRUE(WaitRelay(kSessionB, kAccept, kX, fromB));
        // Each answers its member list with its short block to the other. X holds both
        // blocks until both lists are out, so that neither reaches a copy that has not yet
        // heard of its sender.
        Server().SetForwarding(false);
        ASSERT_TRUE(FromX(kSessionA, kMembers, {kB}));
        ASSERT_TRUE(FromX(kSessionB, kMembers, {kA}));
        std::vector<uint8_t> blockA, blockB;
        ASSERT_TRUE(WaitRelay(kSessionA, kConnect, kB, fromA, &blockA));
        ASSERT_TRUE(WaitRelay(kSessionB, kConnect, kA, fromB, &blockB));
        EXPECT_EQ(blockA.size(), 5u + 176u);
        EXPECT_EQ(blockB.size(), 5u + 176u);
        Server().SetForwarding(true);
        ASSERT_TRUE(Server().SendFrame(kSessionB, kCmdRelay, kA, blockA));
        ASSERT_TRUE(Server().SendFrame(kSessionA, kCmdRelay, kB, blockB));
        // Own camera and the other copy's; X sends no picture.
        EXPECT_TRUE(WaitMoving(*m_a, 2)) << "A does not show B";
        EXPECT_TRUE(WaitMoving(*m_b, 2)) << "B does not show A";

        // B leaves with its hang-up button; its bye goes to X, who tells A.
        const size_t byeFrom = FrameCount(kSessionB);
        HangUpButton(*m_b);
        ASSERT_TRUE(WaitRelay(kSessionB, kHangup, kX, byeFrom));
        EXPECT_TRUE(WaitMoving(*m_b, 0));
        ASSERT_TRUE(FromX(kSessionA, kHangup, {kB}));
        EXPECT_TRUE(WaitMoving(*m_a, 1)) << "A closed more than B's cell";
        EXPECT_FALSE(TitleIsIdle(*m_a)) << "A's call with X ended with B's leaving";
        ASSERT_TRUE(FromX(kSessionA, kHangup, {kA}));
        EXPECT_TRUE(WaitMoving(*m_a, 0));
        ASSERT_TRUE(m_a->WaitForTopLevelCount(1, kStartMs));
        ASSERT_TRUE(m_b->WaitForTopLevelCount(1, kStartMs));
        EXPECT_TRUE(TitleIsIdle(*m_a));
        EXPECT_TRUE(TitleIsIdle(*m_b));
    }

    // Both quit through their exit boxes.
    for (ProgramTerminal* t : {m_a, m_b}) {
        SCOPED_TRACE(t->Account().account);
        Front(*t);
        ASSERT_TRUE(t->QuitFromExitBox(kStartMs));
        EXPECT_EQ(t->WaitExit(kStartMs), 0) << t->ReadStderr();
    }
}

}  // namespace
