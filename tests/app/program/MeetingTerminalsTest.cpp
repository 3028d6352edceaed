// Two copies of the program in one meeting room, watched only through the fakes, their
// windows and the screen: A, in the room as its host, invites B from its user tree; B's
// invitation pop-up accepts on Enter, the room's password prompt hides what B types, and B
// joins the room A is in (its login at the room server, its meeting channels at the MCU with
// B's own member id); an invitation to another room that arrives while B logs into the room
// leaves B's room as it was. B as an attendee: his tree and bottom bar go while he is in the
// room and come back when he leaves, and his screens fold onto the first; A's tree lists him,
// first in the group while he is in and at its end once he has left; only A's removal is
// obeyed. A opens the room's AV channel (the MCU's stream) and B's camera (through the relay)
// from his meeting tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "app/program/WallPicture.h"
#include "peers/FakeMcu.h"
#include "peers/FakeMeetingServer.h"
#include "peers/MeetingWire.h"
#include "platform/IniFile.h"
#include "platform/window/XTestPointer.h"

namespace {

using stagewait::Ids;
using stagewait::MeetingAccount;
using stagewait::SendRoomUsers;
using stagewait::Pause;
using stagewait::Until;
using stagewait::WaitForNewWindow;

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr uint32_t kKeyEnter = 13;
constexpr char kMainWindow[] = "XELT";
constexpr uint32_t kRoomId = 4242;
constexpr uint32_t kRelay = 80011, kRelayInvite = 12, kRelayInviteReply = 13;
// On a main window: the pane's first tab (the user tree), inside the frame's left border
// (8 px) and title band (70 px); the tree's second and third rows (20 px each, under the
// 40-px tab strip): the stage's group and, once it is open, its first user.
constexpr int kUserTabX = 8 + 32, kUserTabY = 70 + 20;
constexpr int kGroupX = 8 + 22 + 12, kGroupY = 70 + 40 + 20 + 10;
constexpr int kUserX = 8 + 19 + 22 + 12, kUserY = 70 + 40 + 40 + 10;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The 200-byte room record at its offsets: id 0, name 4, addresses 156, port 172, own role
// 188, has-password 191.
std::vector<uint8_t> Room(uint32_t id, uint32_t ip, uint16_t port, uint8_t role, uint8_t hasPassword) {
    std::vector<uint8_t> r(200, 0);
    Put32(r, 0, id);
    const std::string name = "stage room";
    std::copy(name.begin(), name.end(), r.begin() + 4);
    Put32(r, 156, ip);
    r[172] = static_cast<uint8_t>(port);
    r[173] = static_cast<uint8_t>(port >> 8);
    r[188] = role;
    r[191] = hasPassword;
    return r;
}

// The relays of one type a session sent to the fake management server.
std::vector<PeerFrame> Relays(FakeCmsServer& server, size_t session, uint32_t type) {
    std::vector<PeerFrame> out;
    for (const PeerFrame& f : server.GetFrames(session)) {
        if (f.cmd == kRelay && f.payload.size() >= 4 && Get32(f.payload, 0) == type) out.push_back(f);
    }
    return out;
}

// The span of columns in which two grabs of one size differ; 0 when they do not.
int ChangedWidth(const ScreenGrab& a, const ScreenGrab& b) {
    int first = -1, last = -1;
    for (int x = 0; x < a.width; ++x) {
        for (int y = 0; y < a.height; ++y) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x);
            if (a.pixels[i] != b.pixels[i]) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// The stage with its room server (room mode, members from 501, accepting every login) and
// its MCU, and A and B, who log in by themselves.
struct RoomStage {
    static tag_STAGE_OPTIONS Options(bool relay) {
        tag_STAGE_OPTIONS options;
        options.bMeetingServer = true;
        options.bMcu = true;
        options.bRelay = relay;  // members' cameras reach each other through it
        return options;
    }
    explicit RoomStage(bool relay = false) : stage(Options(relay)) {
        if (!stage.IsReady()) return;
        accept.roomName = "stage room";
        accept.mcuPort = stage.Mcu()->GetPort();
        stage.MeetingServer()->SetRoomMode(true, 501);
        stage.MeetingServer()->SetLoginScript(accept);
        a = &stage.AddTerminal(MeetingAccount("alice", 9001));
        b = &stage.AddTerminal(MeetingAccount("bob", 9002));
        for (ProgramTerminal* t : {a, b}) t->WriteAutoLogin();
    }
    ProgramStage stage;
    FakeMeetingServer::LoginScript accept;
    ProgramTerminal* a = nullptr;
    ProgramTerminal* b = nullptr;
};

// Writes the terminal's last meeting: the stage's room with that own role.
void WriteLastMeeting(ProgramTerminal& t, FakeCmsServer& cms, FakeMeetingServer& room, uint8_t role,
                      uint8_t hasPassword = 0) {
    const std::string key = "127.0.0.1_" + std::to_string(cms.GetPort()) + "_" + t.Account().account;
    std::vector<uint8_t> file(key.begin(), key.end());
    const std::vector<uint8_t> r = Room(kRoomId, room.GetIP(), room.GetPort(), role, hasPassword);
    file.insert(file.end(), r.begin(), r.end());
    file.push_back(static_cast<uint8_t>(room.GetPort()));
    file.push_back(static_cast<uint8_t>(room.GetPort() >> 8));
    file.push_back(0);
    std::filesystem::create_directories(t.Home() + "/data");
    std::ofstream(t.Home() + "/data/lmp.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// The 20-pixel rows of a band that hold anything besides the band's first pixel's colour.
int InkedRows(const ScreenGrab& g) {
    int rows = 0;
    for (int top = 0; top + 20 <= g.height; top += 20) {
        bool inked = false;
        for (int y = top; y < top + 20 && !inked; ++y) {
            for (int x = 0; x < g.width && !inked; ++x) {
                inked = g.pixels[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] !=
                        g.pixels[0];
            }
        }
        rows += inked ? 1 : 0;
    }
    return rows;
}

TEST(MeetingTerminals, HostInvitesFromTheUserTreeAndTheGuestJoinsItsRoom) {
    RoomStage s;
    ASSERT_TRUE(s.stage.IsReady()) << "needs Xvfb";
    ProgramStage& stage = s.stage;
    FakeMeetingServer& room = *stage.MeetingServer();
    FakeMcu& mcu = *stage.Mcu();
    FakeCmsServer& cms = stage.Server();
    const FakeMeetingServer::LoginScript accept = s.accept;
    ProgramTerminal& a = *s.a;
    ProgramTerminal& b = *s.b;

    // A's last meeting: the stage's room, A its host, a room with a password (A's own is empty).
    WriteLastMeeting(a, cms, room, 4, 1);

    // A logs in and, at the server's ready message, rejoins its last room.
    ASSERT_GT(a.Start(), 0);
    XWindowInfo mainA;
    ASSERT_TRUE(a.WaitForWindow(kMainWindow, kStartMs, &mainA)) << a.ReadStderr();
    ASSERT_TRUE(cms.SendFrame(0, 80009, 0, {}));
    ASSERT_TRUE(room.WaitForLogin(0, kStartMs)) << a.ReadStderr();
    EXPECT_EQ(Get32(room.GetLoginBytes(0), 4 + 8), kRoomId);
    ASSERT_TRUE(Until([&] { return room.GetMemberId(0) == 501; }));
    ASSERT_GT(b.Start(), 0);
    XWindowInfo mainB;
    ASSERT_TRUE(b.WaitForWindow(kMainWindow, kStartMs, &mainB)) << b.ReadStderr();
    ASSERT_TRUE(cms.WaitForLoginPacket(1, kStartMs));
    ASSERT_TRUE(b.WaitForTopLevelCount(1, kStartMs));

    // B's room login will hang until the test lets it through.
    FakeMeetingServer::LoginScript hang = accept;
    hang.outcome = FakeMeetingServer::Outcome::NeverAnswer;
    room.SetLoginScript(hang);

    // A, the host, invites B: the user tree's tab, the stage's group opened, the menu of B's
    // item and its last entry (the invitation; the others are off for a host).
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());
    a.Raise();
    Pause(500);
    ASSERT_TRUE(a.WaitForWindow(kMainWindow, kStartMs, &mainA));
    pointer.MoveTo(mainA.x + kUserTabX, mainA.y + kUserTabY);
    Pause(200);
    pointer.Button(true);
    pointer.Button(false);
    Pause(500);
    // The group opens on a double click on its name; once it is open, B's name shows in the
    // row under it.
    const auto userRowInked = [&] {
        const ScreenGrab row = stage.Grab(mainA.x + kUserX, mainA.y + kUserY - 6, 60, 12);
        return !row.pixels.empty() &&
               std::any_of(row.pixels.begin(), row.pixels.end(), [&](uint32_t p) { return p != row.pixels[0]; });
    };
    for (int attempt = 0; attempt < 3 && !userRowInked(); ++attempt) {
        pointer.MoveTo(mainA.x + kGroupX, mainA.y + kGroupY);
        Pause(200);
        pointer.DoubleClick();
        Pause(800);
    }
    ASSERT_TRUE(userRowInked()) << "the stage's group did not open";
    const std::vector<Window> beforeMenu = Ids(a);
    pointer.MoveTo(mainA.x + kUserX, mainA.y + kUserY);
    Pause(200);
    pointer.Button(true, 3);
    pointer.Button(false, 3);
    Pause(1000);
    XWindowInfo menu;
    ASSERT_TRUE(WaitForNewWindow(a, beforeMenu, &menu)) << "no menu on B's item";
    Pause(300);
    pointer.MoveTo(menu.x + menu.width / 2, menu.y + menu.height - 12);
    Pause(300);
    pointer.Button(true);
    pointer.Button(false);
    ASSERT_TRUE(Until([&] { return !Relays(cms, 0, kRelayInvite).empty(); })) << "A sent no invitation";
    const PeerFrame invite = Relays(cms, 0, kRelayInvite)[0];
    EXPECT_EQ(invite.peer, 9002u);
    ASSERT_EQ(invite.payload.size(), 4u + 1 + 200);
    EXPECT_EQ(Get32(invite.payload, 5), kRoomId);

    // B's pop-up; Enter on B's key socket accepts, and the reply goes back to A.
    XWindowInfo popup;
    ASSERT_TRUE(WaitForNewWindow(b, {mainB.id}, &popup)) << "no invitation pop-up on B";
    Pause(500);  // its keyboard pane is set up
    ASSERT_TRUE(b.SendKey(kKeyEnter));
    ASSERT_TRUE(Until([&] { return !Relays(cms, 1, kRelayInviteReply).empty(); }));
    const PeerFrame reply = Relays(cms, 1, kRelayInviteReply)[0];
    EXPECT_EQ(reply.peer, 9001u);
    ASSERT_EQ(reply.payload.size(), 5u);
    EXPECT_EQ(reply.payload[4], 0);  // accepted

    // The room's password prompt: what B types shows as marks of one width, so five wide
    // letters take the room of five narrow ones.
    XWindowInfo prompt;
    ASSERT_TRUE(WaitForNewWindow(b, {mainB.id, popup.id}, &prompt)) << "no password prompt on B";
    b.Raise();
    Pause(500);
    // A click into the edit gives it the keyboard.
    pointer.MoveTo(prompt.x + prompt.width / 2, prompt.y + prompt.height * 9 / 20);
    Pause(300);
    pointer.Button(true);
    pointer.Button(false);
    Pause(300);
    const auto editBand = [&] {
        return stage.Grab(prompt.x + prompt.width / 30, prompt.y + prompt.height * 3 / 10,
                          prompt.width * 28 / 30, prompt.height * 3 / 10);
    };
    const ScreenGrab empty = editBand();
    ASSERT_TRUE(pointer.TypeText("iiiii"));
    Pause(500);
    const ScreenGrab narrow = editBand();
    ASSERT_TRUE(pointer.TypeText("WWWWW"));
    Pause(500);
    const ScreenGrab wide = editBand();
    const int narrowWidth = ChangedWidth(empty, narrow), wideWidth = ChangedWidth(narrow, wide);
    EXPECT_GT(narrowWidth, 10) << "nothing shown for the typed letters";
    EXPECT_LT(wideWidth, narrowWidth * 3 / 2) << "the typed letters show as themselves";
    // OK by the pointer: while the edit takes text, keys do not reach the prompt's items.
    pointer.MoveTo(prompt.x + prompt.width * 45 / 100, prompt.y + prompt.height * 3 / 4);
    Pause(300);
    pointer.Button(true);
    pointer.Button(false);

    // B logs into the room A is in, with the password typed.
    ASSERT_TRUE(room.WaitForLogin(1, kStartMs)) << b.ReadStderr();
    const std::vector<uint8_t> login = room.GetLoginBytes(1);
    EXPECT_EQ(Get32(login, 4 + 8), kRoomId);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 4 + 244)), "iiiiiWWWWW");
    EXPECT_EQ(Get32(login, 4 + 4), 109002u);  // B's own UserID

    // While it logs in, an invitation to another room arrives; B shows it and stays with its
    // room: the login fails, and the retry logs into A's room again and enters it.
    std::vector<uint8_t> other = {12, 0, 0, 0, 5};
    const std::vector<uint8_t> otherRoom = Room(9999, 0x0A000001, 1234, 5, 0);
    other.insert(other.end(), otherRoom.begin(), otherRoom.end());
    const std::vector<Window> beforeOther = Ids(b);
    ASSERT_TRUE(cms.SendFrame(1, kRelay, 9001, other));
    XWindowInfo otherPopup;
    ASSERT_TRUE(WaitForNewWindow(b, beforeOther, &otherPopup)) << "no pop-up for the second invitation";
    room.SetLoginScript(accept);
    room.CloseSession(1);
    ASSERT_TRUE(room.WaitForLogin(2, kStartMs)) << b.ReadStderr();
    EXPECT_EQ(Get32(room.GetLoginBytes(2), 4 + 8), kRoomId);
    ASSERT_TRUE(Until([&] { return room.GetMemberId(2) != 0; }));
    const uint32_t memberB = room.GetMemberId(2);
    EXPECT_EQ(memberB, 502u);
    // B's meeting channels greet the MCU with the room and B's member id.
    ASSERT_TRUE(Until([&] {
        for (size_t i = 0; i < mcu.GetConnectionCount(); ++i) {
            const std::vector<uint8_t> hello = mcu.GetHello(i);
            if (hello.size() == 36 && Get32(hello, 16 + 8) == memberB) {
                return Get32(hello, 16) == kRoomId;
            }
        }
        return false;
    })) << "no meeting channel of B at the MCU; connections: " << mcu.GetConnectionCount();

    for (ProgramTerminal* t : {&a, &b}) {
        t->Kill(SIGTERM);
        EXPECT_EQ(t->WaitExit(kStartMs), 0);
    }
}

TEST(MeetingTerminals, AttendeeLosesTreeAndBarInTheRoomAndOnlyTheHostRemovesHim) {
    RoomStage s;
    ASSERT_TRUE(s.stage.IsReady()) << "needs Xvfb";
    ProgramStage& stage = s.stage;
    FakeMeetingServer& room = *stage.MeetingServer();
    FakeCmsServer& cms = stage.Server();
    ProgramTerminal& a = *s.a;
    ProgramTerminal& b = *s.b;
    WriteLastMeeting(a, cms, room, 4);
    WriteLastMeeting(b, cms, room, 5);
    // B's wall last had its meeting on the second screen.
    const std::string iniB = b.Home() + "/data/nuvro.ini";
    std::filesystem::create_directories(b.Home() + "/data");
    ASSERT_TRUE(IniWriteInt(iniB, "ScreenManager", "meeting_screen", 1));

    // A enters the room as its host; its pane shows the meeting tree.
    ASSERT_GT(a.Start(), 0);
    XWindowInfo mainA;
    ASSERT_TRUE(a.WaitForWindow(kMainWindow, kStartMs, &mainA)) << a.ReadStderr();
    ASSERT_TRUE(cms.SendFrame(0, 80009, 0, {}));
    ASSERT_TRUE(Until([&] { return room.GetMemberId(0) == 501; })) << a.ReadStderr();
    ASSERT_GT(b.Start(), 0);
    XWindowInfo mainB;
    ASSERT_TRUE(b.WaitForWindow(kMainWindow, kStartMs, &mainB)) << b.ReadStderr();
    ASSERT_TRUE(cms.WaitForLoginPacket(1, kStartMs));
    Pause(1500);
    // The tree band of A's pane (under the tab strip), one of its 20-pixel rows (from 1), and
    // B's window before the room.
    const auto treeOfA = [&] {
        a.Raise();
        Pause(500);
        return stage.Grab(mainA.x + 10, mainA.y + 70 + 40, 160, 200);
    };
    const auto rowOfA = [&](int row) {
        a.Raise();
        Pause(300);
        return stage.Grab(mainA.x + 10, mainA.y + 70 + 40 + (row - 1) * 20, 160, 20);
    };
    // A's tree: the two roots with the AV channels, the group "room" (the fifth row), opened by
    // a double click on its name, and A under it.
    int rowsBefore = InkedRows(treeOfA());
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());
    for (int attempt = 0; attempt < 3 && InkedRows(treeOfA()) <= rowsBefore; ++attempt) {
        pointer.MoveTo(mainA.x + kGroupX + 20, mainA.y + 70 + 40 + 4 * 20 + 10);
        Pause(200);
        pointer.DoubleClick();
        Pause(800);
    }
    rowsBefore = InkedRows(treeOfA());
    ASSERT_GE(rowsBefore, 6) << "A's group did not open on A";
    const auto bandsOfB = [&](ScreenGrab* tree, ScreenGrab* bar) {
        b.Raise();
        Pause(500);
        *tree = stage.Grab(mainB.x + 10, mainB.y + 70 + 40, 160, 200);
        *bar = stage.Grab(mainB.x + 10, mainB.y + mainB.height - 40, mainB.width - 20, 30);
    };
    ScreenGrab treeBefore, barBefore;
    bandsOfB(&treeBefore, &barBefore);
    EXPECT_EQ(b.ReadIni("data\\nuvro.ini", "Generic", "ShowMainTree", "1"), "1");

    // B enters as an attendee: his tree and his bottom bar go, and his screens fold onto the
    // first one, which becomes his meeting screen too.
    ASSERT_TRUE(cms.SendFrame(1, 80009, 0, {}));
    ASSERT_TRUE(Until([&] { return room.GetMemberId(1) == 502; })) << b.ReadStderr();
    ASSERT_TRUE(Until([&] { return b.ReadIni("data\\nuvro.ini", "Generic", "ShowMainTree") == "0"; }));
    EXPECT_EQ(b.ReadIni("data\\nuvro.ini", "ScreenManager", "meeting_screen"), "0");
    Pause(1000);
    ScreenGrab treeIn, barIn;
    bandsOfB(&treeIn, &barIn);
    EXPECT_GT(CountDifferentPixels(treeBefore, treeIn), 500u) << "B's tree still shows";
    EXPECT_GT(CountDifferentPixels(barBefore, barIn), 500u) << "B's bottom bar still shows";
    EXPECT_EQ(b.TopLevelWindows().size(), 1u) << "a screen of B's stayed apart from his main window";

    // A's room lists B in the group (the user list the server gives a room's members), and A's
    // tree shows him with his camera.
    ASSERT_TRUE(SendRoomUsers(room, 0));
    // A's tree: B joined, first in the group (the sixth row), A after him, and A again as
    // invited (the user list names A too).
    EXPECT_TRUE(Until([&] { return InkedRows(treeOfA()) >= rowsBefore + 2; }, 10000)) << "B is not in A's tree";
    Pause(500);
    const int rowsWithB = InkedRows(treeOfA());
    const ScreenGrab rowOfBJoined = rowOfA(6), lastRowWithB = rowOfA(rowsWithB);
    // B's box opens on his camera.
    for (int attempt = 0; attempt < 3 && InkedRows(treeOfA()) < rowsWithB + 1; ++attempt) {
        pointer.MoveTo(mainA.x + 33, mainA.y + 70 + 40 + 5 * 20 + 10);
        Pause(200);
        pointer.Button(true);
        pointer.Button(false);
        Pause(800);
    }
    ASSERT_EQ(InkedRows(treeOfA()), rowsWithB + 1) << "B's camera is not in A's tree";

    // A removal from B himself, an attendee, is ignored; the host's removes B for good.
    ASSERT_TRUE(room.SendFrame(1, 83023, 502, {}));
    Pause(2000);
    EXPECT_FALSE(room.IsClosed(1)) << "an attendee's removal was obeyed";
    ASSERT_TRUE(room.SendFrame(1, 83023, 501, {}));
    ASSERT_TRUE(Until([&] { return room.IsClosed(1); })) << "B stayed in the room";
    ASSERT_TRUE(Until([&] { return b.ReadIni("data\\nuvro.ini", "Generic", "ShowMainTree") == "1"; }))
        << "B's exit status " << b.WaitExit(0);
    EXPECT_FALSE(room.WaitForLogin(2, 9000)) << "B came back to the room";
    ScreenGrab treeAfter, barAfter;
    bandsOfB(&treeAfter, &barAfter);
    EXPECT_GT(CountDifferentPixels(treeIn, treeAfter), 500u) << "B's tree did not come back";
    EXPECT_GT(CountDifferentPixels(barIn, barAfter), 500u) << "B's bottom bar did not come back";

    // A's tree lists B as invited again, at the end of the group: B's joined row and his
    // camera row go, A is first in the group, and the group's last row is B's new entry.
    EXPECT_TRUE(Until([&] { return InkedRows(treeOfA()) == rowsWithB; }, 10000))
        << "A's tree has " << InkedRows(treeOfA()) << " rows, " << rowsWithB << " expected";
    EXPECT_GT(CountDifferentPixels(rowOfBJoined, rowOfA(6)), 100u) << "B's joined row stayed first";
    EXPECT_GT(CountDifferentPixels(lastRowWithB, rowOfA(rowsWithB)), 100u) << "B is not listed at the end";

    for (ProgramTerminal* t : {&a, &b}) {
        t->Kill(SIGTERM);
        EXPECT_EQ(t->WaitExit(kStartMs), 0);
    }
}

// A, the host, opens from his meeting tree what the room offers: the meeting's AV channel,
// whose picture is the MCU's stream, and B's camera, whose picture comes through the relay.
TEST(MeetingTerminals, HostOpensTheRoomsChannelAndAMembersCameraFromHisTree) {
    RoomStage s(true);
    ASSERT_TRUE(s.stage.IsReady()) << "needs Xvfb";
    ProgramStage& stage = s.stage;
    FakeMeetingServer& room = *stage.MeetingServer();
    FakeMcu& mcu = *stage.Mcu();
    FakeCmsServer& cms = stage.Server();
    ProgramTerminal& a = *s.a;
    ProgramTerminal& b = *s.b;
    WriteLastMeeting(a, cms, room, 4);
    WriteLastMeeting(b, cms, room, 5);

    ASSERT_GT(a.Start(), 0);
    XWindowInfo mainA;
    ASSERT_TRUE(a.WaitForWindow(kMainWindow, kStartMs, &mainA)) << a.ReadStderr();
    ASSERT_TRUE(cms.SendFrame(0, 80009, 0, {}));
    ASSERT_TRUE(Until([&] { return room.GetMemberId(0) == 501; })) << a.ReadStderr();
    // The room's layout: the wall's 2 x 2 grid (type 1, size 2, screen 0).
    ASSERT_TRUE(room.SendFrame(0, 83008, 0, {1, 0, 2, 0, 0, 0, 0, 0}));
    // A's meeting stream 0 at the MCU (hello: room 16, member 24, channel 28).
    size_t streamA = SIZE_MAX;
    ASSERT_TRUE(Until([&] {
        for (size_t i = 0; i < mcu.GetConnectionCount(); ++i) {
            const std::vector<uint8_t> hello = mcu.GetHello(i);
            if (hello.size() == 36 && Get32(hello, 16 + 8) == 501 && hello[16 + 12] == 0) {
                streamA = i;
                return true;
            }
        }
        return false;
    })) << "A's meeting stream 0 did not reach the MCU";
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());
    const auto treeOfA = [&] {
        a.Raise();
        Pause(500);
        return stage.Grab(mainA.x + 10, mainA.y + 70 + 40, 160, 200);
    };
    const auto livePictures = [&] {
        a.Raise();
        Pause(300);
        return wallpicture::RunningPictureCells(stage, mainA);
    };
    const auto doubleClickRow = [&](int x, int row) {
        pointer.MoveTo(mainA.x + x, mainA.y + 70 + 40 + (row - 1) * 20 + 10);
        Pause(200);
        pointer.DoubleClick();
    };
    Pause(1500);
    ASSERT_EQ(livePictures(), 0);

    // The MCU streams back what A sends on the stream (A's camera, which the channel brings
    // along); a double click on the first channel under the AV root (the second row) opens
    // it in a cell, and the picture there is the MCU's: it stops when the MCU stops.
    mcu.SetEcho(streamA, true);
    ASSERT_TRUE(mcu.Send(streamA, FakeMcu::ControlBytes(2)));  // start sending video
    doubleClickRow(8 + 19 + 22 + 20, 2);
    EXPECT_TRUE(Until([&] { return livePictures() >= 1; }, 20000)) << "the room's channel does not run in A's wall";
    const int withChannel = livePictures();
    mcu.SetEcho(streamA, false);
    EXPECT_TRUE(Until([&] { return livePictures() < withChannel; }, 10000)) << "the running picture is not the MCU's";
    const int liveBefore = livePictures();

    // B enters as an attendee; the room's user list puts him first in the group, which A
    // opens (the fifth row), and his box opens on his camera.
    ASSERT_GT(b.Start(), 0);
    XWindowInfo mainB;
    ASSERT_TRUE(b.WaitForWindow(kMainWindow, kStartMs, &mainB)) << b.ReadStderr();
    ASSERT_TRUE(cms.WaitForLoginPacket(1, kStartMs));
    ASSERT_TRUE(cms.SendFrame(1, 80009, 0, {}));
    ASSERT_TRUE(Until([&] { return room.GetMemberId(1) == 502; })) << b.ReadStderr();
    ASSERT_TRUE(SendRoomUsers(room, 0));
    Pause(1000);
    const int rowsClosed = InkedRows(treeOfA());
    for (int attempt = 0; attempt < 3 && InkedRows(treeOfA()) <= rowsClosed; ++attempt) {
        doubleClickRow(kGroupX + 20, 5);
        Pause(800);
    }
    const int rowsOpen = InkedRows(treeOfA());
    ASSERT_GT(rowsOpen, rowsClosed) << "the group did not open on A";
    for (int attempt = 0; attempt < 3 && InkedRows(treeOfA()) <= rowsOpen; ++attempt) {
        pointer.MoveTo(mainA.x + 33, mainA.y + 70 + 40 + 5 * 20 + 10);
        Pause(200);
        pointer.Button(true);
        pointer.Button(false);
        Pause(800);
    }
    ASSERT_EQ(InkedRows(treeOfA()), rowsOpen + 1) << "B's camera is not in A's tree";

    // A double click on B's camera (the seventh row) opens it in A's wall: B's moving test
    // picture comes through the relay.
    doubleClickRow(8 + 19 * 2 + 22 + 20, 7);
    EXPECT_TRUE(Until([&] { return livePictures() > liveBefore; }, 20000)) << "B's camera does not run in A's wall";

    for (ProgramTerminal* t : {&a, &b}) {
        t->Kill(SIGTERM);
        EXPECT_EQ(t->WaitExit(kStartMs), 0) << t->Account().account;
    }
}

}  // namespace
