/*
 * Drives two program copies, A and B, on a staged X display and reads the results from screen
 * pixels, recorded frames and B's log. The RoomPair constructor prepares accounts and files.
 * EnterAndOpenCamera then starts A before B and records the main windows and B's wall cell, which
 * the later helpers need. A page is then opened either with B answering itself or with B stopped
 * and the room's fake answering for it, and EndBoth closes both copies. Session 0 of the room is A
 * and session 1 is B throughout.
 */
#include "app/program/RemoteSettingsRoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/program/StageWaits.h"
#include "app/program/WallPicture.h"
#include "peers/FakeMcu.h"
#include "peers/FakeMeetingServer.h"
#include "peers/MeetingWire.h"
#include "platform/IniFile.h"

namespace remoteroom {
namespace {

using stagewait::Ids;
using stagewait::Pause;
using stagewait::Until;
using stagewait::WaitForNewWindow;

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr char kMainWindow[] = "XELT";
constexpr uint32_t kRoomId = 4242;
// A's tree: rows of 20 px under the frame's 70-px title band and the 40-px tab strip.
constexpr int kTreeTop = 70 + 40;
// The menu of a member's camera: rows of 22 px, separators of 1 px; the video settings are
// its eighth entry, after two separators, the audio settings the ninth.
constexpr int kMenuItemHeight = 22, kMenuSettingsY = 7 * 22 + 2 * 1 + 11;

tag_STAGE_OPTIONS Options() {
    tag_STAGE_OPTIONS options;
    options.bMeetingServer = true;
    options.bMcu = true;
    options.bRelay = true;  // members' cameras reach each other through it
    return options;
}

}  // namespace

// The stage is declared before the pointer in RoomPair, so its display exists by the time the
// pointer asks for the name. If the stage is not ready, a and b stay null, so a test must check
// IsReady before it dereferences them.
RoomPair::RoomPair() : stage(Options()), pointer(stage.DisplayName().c_str()) {
    if (!stage.IsReady()) return;
    FakeMeetingServer::LoginScript accept;
    accept.roomName = "stage room";
    accept.mcuPort = stage.Mcu()->GetPort();
    Room().SetRoomMode(true, kMemberA);
    Room().SetLoginScript(accept);
    // Each with a microphone file, which its own channel opens as it captures.
    tag_TERMINAL_ACCOUNT alice = stagewait::MeetingAccount("alice", 9001), bob = stagewait::MeetingAccount("bob", 9002);
    alice.toneHz = 700;
    bob.toneHz = 1000;
    a = &stage.AddTerminal(alice);
    b = &stage.AddTerminal(bob);
    // These files go into each terminal's home before Start is called, so the program finds them
    // when it comes up.
    for (ProgramTerminal* t : {a, b}) {
        t->WriteAutoLogin();
        std::ofstream(t->Home() + "/data/videocap.conf") << "USB IPC\n";
    }
    stagewait::WriteLastMeeting(*a, stage.Server(), Room(), kRoomId, 4);
    stagewait::WriteLastMeeting(*b, stage.Server(), Room(), kRoomId, 5);
}

FakeMeetingServer& RoomPair::Room() { return *stage.MeetingServer(); }

// The gtest assertions here return from this function only, so a caller wraps it in
// ASSERT_NO_FATAL_FAILURE to stop the test as well.
void EnterAndOpenCamera(RoomPair& p) {
    ASSERT_TRUE(p.stage.IsReady()) << "needs Xvfb and nuvro-relay";
    ASSERT_TRUE(p.pointer.IsOpen());
    XTestPointer& pointer = p.pointer;
    ProgramTerminal& a = *p.a;
    ProgramTerminal& b = *p.b;
    FakeMeetingServer& room = p.Room();
    FakeCmsServer& cms = p.stage.Server();
    // A has to be in the room as member 501 before B starts: the session indexes 0 and 1 used from
    // here on follow the order in which the two connect.
    ASSERT_GT(a.Start(), 0);
    ASSERT_TRUE(a.WaitForWindow(kMainWindow, kStartMs, &p.mainA)) << a.ReadStderr();
    ASSERT_TRUE(cms.SendFrame(0, 80009, 0, {}));
    ASSERT_TRUE(Until([&] { return room.GetMemberId(0) == kMemberA; })) << a.ReadStderr();
    // The room's layout: the wall's 2 x 2 grid (type 1, size 2, screen 0).
    ASSERT_TRUE(room.SendFrame(0, 83008, 0, {1, 0, 2, 0, 0, 0, 0, 0}));
    ASSERT_GT(b.Start(), 0);
    ASSERT_TRUE(b.WaitForWindow(kMainWindow, kStartMs, &p.mainB)) << b.ReadStderr();
    ASSERT_TRUE(cms.WaitForLoginPacket(1, kStartMs));
    ASSERT_TRUE(cms.SendFrame(1, 80009, 0, {}));
    ASSERT_TRUE(Until([&] { return room.GetMemberId(1) == kMemberB; })) << b.ReadStderr();
    // The room's user list to A: A's and B's users in the group.
    ASSERT_TRUE(stagewait::SendRoomUsers(room, 0));
    Pause(1500);

    const XWindowInfo& main = p.mainA;
    // Each grab raises A first, so that another window does not cover the tree. 200 px hold ten
    // rows of 20 px.
    const auto tree = [&] {
        a.Raise();
        Pause(500);
        return p.stage.Grab(main.x + 10, main.y + kTreeTop, 160, 200);
    };
    // Rows count from 1 and the pointer aims at a row's middle: row 5 gives 110 + 4 * 20 + 10 =
    // 200 px below the window's top.
    const auto doubleClickRow = [&](int x, int row) {
        pointer.MoveTo(main.x + x, main.y + kTreeTop + (row - 1) * 20 + 10);
        Pause(200);
        pointer.DoubleClick();
    };
    // The group (fifth row) opens on a double click; B, first in it, on a click on his box: each
    // step changes the tree.
    const ScreenGrab closed = tree();
    // The tree is compared before each try, so an already opened group is not double-clicked
    // again; at most three tries are made.
    for (int attempt = 0; attempt < 3 && CountDifferentPixels(closed, tree()) == 0; ++attempt) {
        doubleClickRow(8 + 22 + 12 + 20, 5);
        Pause(800);
    }
    // The opened tree is the new reference, against which the click on B's box has to show a
    // further change.
    const ScreenGrab open = tree();
    ASSERT_GT(CountDifferentPixels(closed, open), 0u) << "the group did not open on A";
    for (int attempt = 0; attempt < 3 && CountDifferentPixels(open, tree()) == 0; ++attempt) {
        // 5 * 20 + 10 is the middle of the sixth row, just below the group's.
        Click(pointer, main.x + 33, main.y + kTreeTop + 5 * 20 + 10);
        Pause(800);
    }
    ASSERT_GT(CountDifferentPixels(open, tree()), 0u) << "B's box did not open on A";
    // A double click on B's camera (the seventh row) opens it in a cell of A's wall.
    doubleClickRow(8 + 19 * 2 + 22 + 20, 7);
    // The cell is not assumed: each one is searched for the test picture, and the first that shows
    // it becomes cellOfB, where OpenRemoteSettings later clicks.
    ASSERT_TRUE(Until(
        [&] {
            a.Raise();
            for (int i = 0; i < wallpicture::kCells; ++i) {
                const wallpicture::ScreenRect r = wallpicture::CellSurface(main, i);
                if (wallpicture::ShowsTestBars(p.stage.Grab(r.x, r.y, r.width, r.height))) {
                    p.cellOfB = i;
                    return true;
                }
            }
            return false;
        },
        20000))
        << "B's camera does not show in A's wall";
}

void OpenRemoteSettings(RoomPair& p, bool audio, XWindowInfo* host) {
    XTestPointer& pointer = p.pointer;
    ProgramTerminal& a = *p.a;
    // The windows are listed before the click, so the menu can be recognised as the one that was
    // not there.
    const std::vector<Window> before = Ids(a);
    const wallpicture::ScreenRect cell = wallpicture::CellSurface(p.mainA, p.cellOfB);
    a.Raise();
    Pause(300);
    pointer.MoveTo(cell.x + cell.width / 2, cell.y + cell.height / 2);
    Pause(200);
    // Button 3 is the right button in X.
    pointer.Button(true, 3);
    pointer.Button(false, 3);
    XWindowInfo menu;
    ASSERT_TRUE(WaitForNewWindow(a, before, &menu)) << "no menu on B's cell";
    Pause(500);
    (void)GrabOfA(p, menu.x - p.mainA.x, menu.y - p.mainA.y, menu.width, menu.height, "cell_menu");
    // The video entry's middle lies at 7 * 22 + 2 + 11 = 167 px; the audio entry is one row
    // further, at 189 px.
    pointer.MoveTo(menu.x + menu.width / 2, menu.y + kMenuSettingsY + (audio ? kMenuItemHeight : 0));
    Pause(300);
    pointer.Button(true);
    pointer.Button(false);
    ASSERT_TRUE(WaitForWindowOfA(p, kHostWidth, kHostHeight, host)) << "no remote-settings window on A";
    Pause(800);
}

// The size must match exactly and the first match wins; out is left untouched when the wait fails.
bool WaitForWindowOfA(RoomPair& p, int width, int height, XWindowInfo* out) {
    return Until([&] {
        for (const XWindowInfo& w : p.a->TopLevelWindows()) {
            if (w.viewable && w.width == width && w.height == height) {
                *out = w;
                return true;
            }
        }
        return false;
    });
}

void Click(XTestPointer& pointer, int x, int y) {
    pointer.MoveTo(x, y);
    Pause(200);
    pointer.Button(true);
    pointer.Button(false);
    Pause(200);
}

void Wheel(XTestPointer& pointer, int x, int y, int notches) {
    pointer.MoveTo(x, y);
    Pause(200);
    // X reports wheel turns as buttons, 5 for down and 4 for up, with one press and release per
    // notch; notches of -2 click button 4 twice.
    const unsigned button = notches > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(notches); ++i) {
        pointer.Button(true, button);
        pointer.Button(false, button);
        Pause(80);
    }
    Pause(300);
}

// x and y are relative to A's main window. For another window the callers pass its origin minus
// mainA's, which cancels out when mainA is added here. The picture file is written only when a
// name is given and NUVRO_TEST_TMP is set.
ScreenGrab GrabOfA(RoomPair& p, int x, int y, int width, int height, const char* name) {
    p.a->Raise();
    Pause(300);
    ScreenGrab g = p.stage.Grab(p.mainA.x + x, p.mainA.y + y, width, height);
    const char* tmp = std::getenv("NUVRO_TEST_TMP");
    if (name != nullptr && tmp != nullptr) (void)WriteScreenGrabPpm(g, std::string(tmp) + "/" + name + ".ppm");
    return g;
}

std::vector<std::vector<uint8_t>> SentByA(RoomPair& p, uint32_t cmd) {
    std::vector<std::vector<uint8_t>> out;
    for (const PeerFrame& f : p.Room().GetFrames(0, cmd)) out.push_back(f.payload);
    return out;
}

// Low byte first: 640 (0x0280) is stored as 80 02. The buffer must already reach past at + 1,
// since nothing here grows it.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The count is written as given, whatever the number of names, so a test can announce 7 devices
// over four slots. The list takes 4 + 4 * 60 = 244 bytes.
void PutDeviceList(std::vector<uint8_t>& b, size_t at, uint32_t count, const std::vector<std::string>& names) {
    Put32(b, at, count);
    for (size_t i = 0; i < names.size() && i < 4; ++i) {
        // A name of 60 bytes fills its slot and leaves no NUL; after a shorter one the buffer
        // keeps its old bytes, zero in a fresh answer.
        std::copy_n(names[i].begin(), std::min<size_t>(names[i].size(), 60), b.begin() + at + 4 + 60 * i);
    }
}


size_t DarkPixels(RoomPair& p, const XWindowInfo& window, int x, int y, int width, int height) {
    const ScreenGrab g = GrabOfA(p, window.x - p.mainA.x + x, window.y - p.mainA.y + y, width, height);
    return static_cast<size_t>(std::count_if(g.pixels.begin(), g.pixels.end(), [](uint32_t px) {
        // A pixel counts only if red, green and blue are all below 0x50: 0x4F4F4F is dark,
        // 0x505050 is not.
        return (px >> 16 & 0xFF) < 0x50 && (px >> 8 & 0xFF) < 0x50 && (px & 0xFF) < 0x50;
    }));
}

ScreenGrab ComboList(RoomPair& p, const XWindowInfo& window, int x, int y, int awayX,
                     int awayY, const char* name) {
    XTestPointer& pointer = p.pointer;
    const std::vector<Window> before = Ids(*p.a);
    p.a->Raise();
    Pause(300);
    Click(pointer, window.x + x, window.y + y);
    XWindowInfo list;
    ScreenGrab g;
    if (WaitForNewWindow(*p.a, before, &list)) {
        Pause(500);
        // Taken straight from the stage, since GrabOfA would raise A again while the list is open.
        g = p.stage.Grab(list.x, list.y, list.width, list.height);
        const char* tmp = std::getenv("NUVRO_TEST_TMP");
        if (name != nullptr && tmp != nullptr) (void)WriteScreenGrabPpm(g, std::string(tmp) + "/" + name + ".ppm");
    }
    Click(pointer, window.x + awayX, window.y + awayY);
    Pause(500);
    return g;
}

bool ButtonEnabled(RoomPair& p, const XWindowInfo& host, const ButtonRect& button) {
    // The inset leaves the button's border out of the count: a 96 x 30 button is judged on its
    // inner 80 x 18 px.
    return DarkPixels(p, host, button.x + 8, button.y + 6, button.width - 16, button.height - 12) > 20;
}

ScreenGrab GrabWindow(RoomPair& p, const XWindowInfo& window, const char* name) {
    return GrabOfA(p, window.x - p.mainA.x, window.y - p.mainA.y, window.width, window.height, name);
}

void OpenAnsweredPage(RoomPair& p, bool audio, const ButtonRect& save,
                      const ButtonRect& local, XWindowInfo* host) {
    ASSERT_NO_FATAL_FAILURE(OpenRemoteSettings(p, audio, host));
    ASSERT_TRUE(Until([&] { return !SentByA(p, kQuery).empty(); })) << "A asked nothing";
    // The second byte is the kind, 0 for audio and 1 for video.
    EXPECT_EQ(SentByA(p, kQuery)[0], (std::vector<uint8_t>{0, static_cast<uint8_t>(audio ? 0 : 1)}));
    ASSERT_TRUE(Until([&] { return !p.Room().GetFrames(1, kAnswer).empty(); })) << "B did not answer";
    EXPECT_EQ(p.Room().GetFrames(1, kAnswer)[0].payload.size(),
              static_cast<size_t>(audio ? 502 : 462));
    ASSERT_TRUE(Until([&] { return ButtonEnabled(p, *host, save); })) << "A's page did not become editable";
    EXPECT_FALSE(ButtonEnabled(p, *host, local)) << "a tool of this terminal is on for a member's";
    (void)GrabWindow(p, *host, audio ? "remote_audio_page" : "remote_video_page");
}

void OpenPageWhileBWaits(RoomPair& p, bool audio, const ButtonRect& save,
                         XWindowInfo* host, ScreenGrab* waiting) {
    // B is stopped before the page opens, or its own answer could reach A ahead of the fake's. It
    // stays stopped until EndBoth.
    p.b->Kill(SIGSTOP);
    ASSERT_NO_FATAL_FAILURE(OpenRemoteSettings(p, audio, host));
    ASSERT_TRUE(Until([&] { return !SentByA(p, kQuery).empty(); })) << "A asked nothing";
    Pause(1000);
    EXPECT_FALSE(ButtonEnabled(p, *host, save)) << "the page is editable before any answer";
    *waiting = GrabWindow(p, *host);
}

void ExpectPageStillWaits(RoomPair& p, const XWindowInfo& host, const std::vector<uint8_t>& whole,
                          const ScreenGrab& waiting, const char* name) {
    // Both frames go to A's session. This one is whole and differs only in the sender, 503; the
    // next has the right sender and only its length is wrong.
    ASSERT_TRUE(p.Room().SendFrame(0, kAnswer, kMemberB + 1, whole)) << "another member's";
    std::vector<uint8_t> cut = whole;
    cut.resize(500);
    ASSERT_TRUE(p.Room().SendFrame(0, kAnswer, kMemberB, cut));
    // There is no event to wait for when nothing should happen, so the page gets two seconds to
    // change before it is compared.
    Pause(2000);
    EXPECT_EQ(CountDifferentPixels(waiting, GrabWindow(p, host, name)), 0u) << "a wrong answer changed the page";
}

void AnswerAsB(RoomPair& p, const XWindowInfo& host, const std::vector<uint8_t>& answer, const ButtonRect& save,
               const ButtonRect& local) {
    ASSERT_TRUE(p.Room().SendFrame(0, kAnswer, kMemberB, answer));
    ASSERT_TRUE(Until([&] { return ButtonEnabled(p, host, save); })) << "B's answer did not enable the page";
    EXPECT_FALSE(ButtonEnabled(p, host, local));
}

void EndBoth(RoomPair& p) {
    for (ProgramTerminal* t : {p.a, p.b}) {
        // A stopped process does not act on SIGTERM until it is continued, so SIGCONT goes first;
        // for a running copy it changes nothing.
        t->Kill(SIGCONT);
        t->Kill(SIGTERM);
        EXPECT_EQ(t->WaitExit(30000), 0) << t->Account().account << "\n" << t->ReadStderr();
    }
}

size_t RefusedSets(ProgramTerminal& b) {
    const std::string log = b.ReadStderr();
    // This text has to match the wording B logs, or the count stays at zero.
    const std::string line = "remote settings set from member";
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
}

}  // namespace remoteroom
