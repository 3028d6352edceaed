// Two copies of the program in one room of the fake meeting server, watched through the fake,
// their windows and the screen: A, the room's host, opens the meeting manager from its command
// bar, picks its vote button with the keyboard and starts a vote; B's vote window appears, B
// agrees with A on his key socket, A's tally (yellow on red) changes, and B's second key sends
// nothing more. Then A starts a roll-call from the manager, B walks the keyboard to it and signs
// with Enter, and A's list shows his row.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "peers/FakeMcu.h"
#include "peers/FakeMeetingServer.h"
#include "platform/window/XTestPointer.h"

namespace {

using stagewait::Ids;
using stagewait::MeetingAccount;
using stagewait::Pause;
using stagewait::Until;
using stagewait::WaitForNewWindow;

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr uint32_t kKeyA = 'A', kKeyDown = 40, kKeyEnter = 13, kKeyEsc = 27;
constexpr char kMainWindow[] = "XELT";
constexpr uint32_t kRoomId = 4242;
constexpr uint32_t kVote = 83027, kRegister = 83026;
constexpr int kBarCells = 7, kBarHeight = 65, kManagerCell = 2;  // the bar in a meeting

// The frames of cmd of one kind (first payload byte) a session sent.
size_t OpFrames(FakeMeetingServer& room, size_t session, uint32_t cmd, uint8_t op) {
    size_t n = 0;
    for (const PeerFrame& f : room.GetFrames(session, cmd)) n += !f.payload.empty() && f.payload[0] == op;
    return n;
}
size_t VoteFrames(FakeMeetingServer& room, size_t session, uint8_t op) { return OpFrames(room, session, kVote, op); }
size_t RegisterFrames(FakeMeetingServer& room, size_t session, uint8_t op) {
    return OpFrames(room, session, kRegister, op);
}

// Pixels of the tally's red background and of its yellow text.
size_t Red(const ScreenGrab& g) {
    return static_cast<size_t>(std::count_if(g.pixels.begin(), g.pixels.end(), [](uint32_t p) {
        return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60;
    }));
}
size_t Yellow(const ScreenGrab& g) {
    return static_cast<size_t>(std::count_if(g.pixels.begin(), g.pixels.end(), [](uint32_t p) {
        return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) < 80;
    }));
}

TEST(MeetingDialogsTerminals, HostsVoteReachesTheMemberWhoseOneAnswerTheTallyShows) {
    tag_STAGE_OPTIONS options;
    options.bMeetingServer = true;
    options.bMcu = true;
    ProgramStage stage(options);
    ASSERT_TRUE(stage.IsReady());
    FakeMeetingServer& room = *stage.MeetingServer();
    FakeMeetingServer::LoginScript accept;
    accept.roomName = "stage room";
    accept.mcuPort = stage.Mcu()->GetPort();
    room.SetRoomMode(true, 501);
    room.SetLoginScript(accept);
    ProgramTerminal& a = stage.AddTerminal(MeetingAccount("alice", 9001));
    ProgramTerminal& b = stage.AddTerminal(MeetingAccount("bob", 9002));
    for (ProgramTerminal* t : {&a, &b}) t->WriteAutoLogin();
    stagewait::WriteLastMeeting(a, stage.Server(), room, kRoomId, 4);
    stagewait::WriteLastMeeting(b, stage.Server(), room, kRoomId, 5);

    ASSERT_GT(a.Start(), 0);
    XWindowInfo mainA;
    ASSERT_TRUE(a.WaitForWindow(kMainWindow, kStartMs, &mainA)) << a.ReadStderr();
    ASSERT_TRUE(stage.Server().SendFrame(0, 80009, 0, {}));
    ASSERT_TRUE(Until([&] { return room.GetMemberId(0) == 501; })) << a.ReadStderr();
    ASSERT_GT(b.Start(), 0);
    XWindowInfo mainB;
    ASSERT_TRUE(b.WaitForWindow(kMainWindow, kStartMs, &mainB)) << b.ReadStderr();
    ASSERT_TRUE(stage.Server().WaitForLoginPacket(1, kStartMs));
    ASSERT_TRUE(stage.Server().SendFrame(1, 80009, 0, {}));
    ASSERT_TRUE(Until([&] { return room.GetMemberId(1) == 502; })) << b.ReadStderr();
    Pause(1500);

    // A's command bar: the meeting manager's cell; its vote button opens the vote, whose start
    // button starts it.
    const std::vector<Window> beforeA = Ids(a);
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());
    a.Raise();
    Pause(300);
    const int cell = mainA.width / kBarCells;
    pointer.MoveTo(mainA.x + kManagerCell * cell + cell / 2, mainA.y + mainA.height - kBarHeight / 2);
    Pause(200);
    pointer.Button(true);
    pointer.Button(false);
    XWindowInfo manager;
    ASSERT_TRUE(WaitForNewWindow(a, beforeA, &manager)) << "no meeting manager";
    Pause(800);
    const auto click = [&](const XWindowInfo& w, int x, int y) {
        a.Raise();
        Pause(300);
        pointer.MoveTo(w.x + x, w.y + y);
        Pause(200);
        pointer.Button(true);
        pointer.Button(false);
    };
    // A new dialog leaves the keyboard on the command bar; Down moves it to the manager, whose
    // first item, the vote button, Enter presses.
    ASSERT_TRUE(a.SendKey(kKeyDown));
    Pause(300);
    ASSERT_TRUE(a.SendKey(kKeyEnter));
    XWindowInfo voteA;
    std::vector<Window> withManager = beforeA;
    withManager.push_back(manager.id);
    ASSERT_TRUE(WaitForNewWindow(a, withManager, &voteA)) << "no vote window on A";
    EXPECT_TRUE(Until([&] { return Ids(a).size() == beforeA.size() + 1; })) << "the manager did not close";
    Pause(800);
    const std::vector<Window> beforeB = Ids(b);
    click(voteA, 298, 185);  // its start button
    ASSERT_TRUE(Until([&] { return VoteFrames(room, 0, 1) == 1; })) << "A sent no start";
    XWindowInfo voteB;
    ASSERT_TRUE(WaitForNewWindow(b, beforeB, &voteB)) << "B's vote window did not appear";
    Pause(800);

    const auto grabA = [&] {
        a.Raise();
        Pause(400);
        return stage.Grab(voteA.x + 12, voteA.y + 44, 336, 32);  // the tally
    };
    const ScreenGrab before = grabA();
    ASSERT_GT(Red(before), 200u) << "no red tally on A";
    ASSERT_GT(Yellow(before), 20u) << "no yellow tally text on A";
    ASSERT_TRUE(b.SendKey(kKeyA));
    ASSERT_TRUE(Until([&] { return VoteFrames(room, 1, 2) == 1; })) << "B sent no answer";
    Pause(1500);
    const ScreenGrab after = grabA();
    EXPECT_GT(Red(after), 200u);
    EXPECT_GT(Yellow(after), 20u);
    EXPECT_GT(CountDifferentPixels(before, after), 10u) << "A's tally did not change";
    ASSERT_TRUE(b.SendKey(kKeyA));
    Pause(1500);
    EXPECT_EQ(VoteFrames(room, 1, 2), 1u) << "a second key sent another answer";
    // A stops the vote: B's window is then over and closes on Esc.
    const size_t votesBeforeStop = room.GetFrames(0, kVote).size();
    click(voteA, 298, 185);
    ASSERT_TRUE(Until([&] { return room.GetFrames(0, kVote).size() > votesBeforeStop; })) << "A sent no stop";
    Pause(1000);

    // A roll-call from the manager again; B signs with R and A's list gains a row.
    std::vector<Window> known = Ids(a);
    a.Raise();
    Pause(300);
    pointer.MoveTo(mainA.x + kManagerCell * cell + cell / 2, mainA.y + mainA.height - kBarHeight / 2);
    Pause(200);
    pointer.Button(true);
    pointer.Button(false);
    ASSERT_TRUE(WaitForNewWindow(a, known, &manager)) << "no meeting manager the second time";
    Pause(800);
    known.push_back(manager.id);
    click(manager, 190, 63);  // its roll-call button
    XWindowInfo rollCall;
    ASSERT_TRUE(WaitForNewWindow(a, known, &rollCall)) << "no roll-call manager on A";
    Pause(800);
    const auto listOfA = [&] {
        a.Raise();
        Pause(400);
        return stage.Grab(rollCall.x + 14, rollCall.y + 86, 532, 60);  // the list's first rows
    };
    const ScreenGrab emptyList = listOfA();
    const std::vector<Window> beforeSign = Ids(b);
    click(rollCall, 498, 325);  // its start button
    XWindowInfo signB;
    ASSERT_TRUE(WaitForNewWindow(b, beforeSign, &signB)) << "B's roll-call window did not appear";
    Pause(800);
    // B's keyboard, from the command bar where a new dialog leaves it: Down reaches the vote
    // window, over but still open, which keeps the keyboard until Esc closes it; Down again
    // reaches the roll-call, and Enter on its first item, the signature box, signs.
    for (uint32_t key : {kKeyDown, kKeyEsc, kKeyDown, kKeyEnter}) {
        ASSERT_TRUE(b.SendKey(key));
        Pause(400);
    }
    ASSERT_TRUE(Until([&] { return RegisterFrames(room, 1, 2) == 1; })) << "B did not sign";
    Pause(1500);
    EXPECT_GT(CountDifferentPixels(emptyList, listOfA()), 30u) << "A's list shows no row";

    for (ProgramTerminal* t : {&a, &b}) {
        t->Kill(SIGTERM);
        EXPECT_EQ(t->WaitExit(kStartMs), 0) << t->ReadStderr();
    }
}

}  // namespace
