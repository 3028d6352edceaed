// Two copies of the program in one room of the fake meeting server, whose AV channels answer
// as the controlled side does (FakeAVChannelController), with the MCU streaming the room's
// picture back: A, the room's host, opens the meeting channel manager from the menu of the
// cell that shows AV channel 0; the manager asks the channel and builds its grid from the
// answers. A drags B's third camera from the meeting tree onto cell 5, a cell onto another,
// double-clicks into the enlarged view and out again, and closes every cell; the labels are
// green for the speaker and red for a muted source, the selected cell has a red frame, and the
// cell of the channel keeps playing. B, an attendee, cannot open the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/layout/VideoLayout.h"
#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "app/program/WallPicture.h"
#include "peers/FakeAVChannelController.h"
#include "peers/FakeMcu.h"
#include "peers/FakeMeetingServer.h"
#include "peers/MeetingWire.h"
#include "platform/window/XTestPointer.h"

namespace {

using stagewait::Ids;
using stagewait::MeetingAccount;
using stagewait::SendRoomUsers;
using stagewait::Pause;
using stagewait::Until;
using stagewait::WaitForNewWindow;

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr char kMainWindow[] = "XELT";
constexpr uint32_t kRoomId = 4242;
constexpr uint32_t kControl = 82902;
constexpr uint32_t kMemberA = 501, kMemberB = 502;
// The manager's grid in its window (the hidden frame's place) and its quick "3x3" button.
constexpr int kGridLeft = 12, kGridTop = 112, kGridWidth = 520, kGridHeight = 390;
constexpr int kQuick3x3X = 12 + 2 * 42 + 20, kQuickY = 92;
constexpr int kCloseAllX = 718, kCloseAllY = 125;

// The 82902 payloads a session sent with that code.
std::vector<std::vector<uint8_t>> Controls(FakeMeetingServer& room, size_t session, uint8_t code) {
    std::vector<std::vector<uint8_t>> out;
    for (const PeerFrame& f : room.GetFrames(session, kControl)) {
        if (f.payload.size() >= 2 && f.payload[1] == code) out.push_back(f.payload);
    }
    return out;
}

// The text bands of a menu's picture, top to bottom: runs of rows with ink in the middle of
// the menu, taller than a separator line.
std::vector<std::pair<int, int>> TextBands(const ScreenGrab& g) {
    std::vector<std::pair<int, int>> bands;
    const auto at = [&](int x, int y) { return g.pixels[static_cast<size_t>(y) * g.width + x]; };
    const uint32_t paper = at(g.width / 2, 2);
    const auto inked = [&](int y) {
        for (int x = g.width / 5; x < g.width * 4 / 5; ++x) {
            const uint32_t p = at(x, y);
            const int d = std::abs(int(p >> 16 & 0xFF) - int(paper >> 16 & 0xFF)) +
                          std::abs(int(p >> 8 & 0xFF) - int(paper >> 8 & 0xFF)) + std::abs(int(p & 0xFF) - int(paper & 0xFF));
            if (d > 150) return true;
        }
        return false;
    };
    int start = -1;
    for (int y = 0; y <= g.height; ++y) {
        const bool ink = y < g.height && inked(y);
        if (ink && start < 0) start = y;
        if (!ink && start >= 0) {
            if (y - start >= 6) bands.emplace_back(start, y);
            start = -1;
        }
    }
    return bands;
}

size_t CountPixels(const ScreenGrab& g, bool (*match)(uint32_t)) {
    return static_cast<size_t>(std::count_if(g.pixels.begin(), g.pixels.end(), match));
}
bool IsGreen(uint32_t p) { return (p >> 16 & 0xFF) < 60 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) < 60; }
bool IsRed(uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60; }

// A cell of the manager's 3 x 3 grid in screen coordinates.
RECT GridCell(const XWindowInfo& manager, int cell) {
    VideoLayout layout;
    layout.LayoutRecord().Type = 1;
    layout.LayoutRecord().Number = 3;
    layout.CalcLayout(kGridWidth, kGridHeight);
    const RECT* r = layout.GetRect(cell);
    const int x = manager.x + kGridLeft, y = manager.y + kGridTop;
    return r != nullptr ? RECT{x + r->left, y + r->top, x + r->right, y + r->bottom} : RECT{};
}
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST(MeetingChannelManagerTerminals, HostControlsTheRoomsChannelFromItsCellMenuAndTheAttendeeCannot) {
    tag_STAGE_OPTIONS options;
    options.bMeetingServer = true;
    options.bMcu = true;
    ProgramStage stage(options);
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb";
    FakeMeetingServer& room = *stage.MeetingServer();
    FakeMcu& mcu = *stage.Mcu();
    FakeAVChannelController controller;
    room.SetChannelController(&controller);
    FakeMeetingServer::LoginScript accept;
    accept.roomName = "stage room";
    accept.mcuPort = mcu.GetPort();
    room.SetRoomMode(true, kMemberA);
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
    ASSERT_TRUE(Until([&] { return room.GetMemberId(0) == kMemberA; })) << a.ReadStderr();
    ASSERT_GT(b.Start(), 0);
    XWindowInfo mainB;
    ASSERT_TRUE(b.WaitForWindow(kMainWindow, kStartMs, &mainB)) << b.ReadStderr();
    ASSERT_TRUE(stage.Server().WaitForLoginPacket(1, kStartMs));
    ASSERT_TRUE(stage.Server().SendFrame(1, 80009, 0, {}));
    ASSERT_TRUE(Until([&] { return room.GetMemberId(1) == kMemberB; })) << b.ReadStderr();
    // A's room: the 2 x 2 wall, B's three cameras, the room's users.
    ASSERT_TRUE(room.SendFrame(0, 83008, 0, {1, 0, 2, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(room.SendFrame(0, 83007, kMemberB, {3}));
    ASSERT_TRUE(SendRoomUsers(room, 0));
    // A's meeting stream 0 at the MCU (hello: member 24, channel 28), echoed back as the room's
    // picture.
    size_t streamA = SIZE_MAX;
    ASSERT_TRUE(Until([&] {
        for (size_t i = 0; i < mcu.GetConnectionCount(); ++i) {
            const std::vector<uint8_t> hello = mcu.GetHello(i);
            if (hello.size() == 36 && hello[16 + 8] == (kMemberA & 0xFF) && hello[16 + 9] == (kMemberA >> 8) &&
                hello[16 + 12] == 0) {
                streamA = i;
                return true;
            }
        }
        return false;
    })) << "A's meeting stream 0 did not reach the MCU";
    mcu.SetEcho(streamA, true);
    ASSERT_TRUE(mcu.Send(streamA, FakeMcu::ControlBytes(2)));
    // The room opens AV channel 0 in A's first cell {kind 3, id, channel, screen, window, mode}.
    ASSERT_TRUE(room.SendFrame(0, 83013, 0, {3, 0, 0, 0, 0, 0, 0, 0, 1}));
    const auto livePictures = [&] {
        a.Raise();
        Pause(300);
        return wallpicture::RunningPictureCells(stage, mainA);
    };
    ASSERT_TRUE(Until([&] { return livePictures() >= 1; }, 20000)) << "the room's channel does not run on A";

    // A's menu on that cell, and its video settings entry (the seventh text row of a meeting
    // cell's menu: mute, full screen, snapshot, receive, buffer, volume, video settings).
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());
    const wallpicture::ScreenRect cell0 = wallpicture::CellSurface(mainA, 0);
    const std::vector<Window> beforeMenu = Ids(a);
    a.Raise();
    Pause(300);
    pointer.MoveTo(cell0.x + cell0.width / 2, cell0.y + cell0.height / 2);
    Pause(200);
    pointer.Button(true, 3);
    pointer.Button(false, 3);
    XWindowInfo menu;
    ASSERT_TRUE(WaitForNewWindow(a, beforeMenu, &menu)) << "no menu on the channel's cell";
    Pause(500);
    const std::vector<std::pair<int, int>> rows = TextBands(stage.Grab(menu.x, menu.y, menu.width, menu.height));
    ASSERT_GE(rows.size(), 8u) << "the cell's menu has " << rows.size() << " rows";
    pointer.MoveTo(menu.x + menu.width / 2, menu.y + (rows[6].first + rows[6].second) / 2);
    Pause(300);
    pointer.Button(true);
    pointer.Button(false);
    XWindowInfo manager;
    std::vector<Window> withMenu = beforeMenu;
    withMenu.push_back(menu.id);
    ASSERT_TRUE(WaitForNewWindow(a, withMenu, &manager)) << "no channel manager";
    ASSERT_TRUE(Until([&] { return !Controls(room, 0, 1).empty(); })) << "the manager did not ask the channel";
    EXPECT_EQ(Controls(room, 0, 1)[0], (std::vector<uint8_t>{0, 1}));
    Pause(1000);
    ASSERT_TRUE(a.WaitForWindow(kMainWindow, kStartMs, &mainA));
    // Where the manager settled (it is centred over the video area once shown).
    for (const XWindowInfo& w : a.TopLevelWindows()) {
        if (w.id == manager.id) manager = w;
    }
    const auto click = [&](int x, int y) {
        a.Raise();
        Pause(300);
        pointer.MoveTo(x, y);
        Pause(200);
        pointer.Button(true);
        pointer.Button(false);
        Pause(300);
    };
    const auto drag = [&](POINT from, POINT to) {
        a.Raise();
        Pause(300);
        pointer.MoveTo(from.x, from.y);
        Pause(300);
        pointer.Button(true);
        Pause(300);
        for (int step = 1; step <= 6; ++step) {
            pointer.MoveTo(from.x + (to.x - from.x) * step / 6, from.y + (to.y - from.y) * step / 6);
            Pause(150);
        }
        Pause(400);
        pointer.Button(false);
        Pause(500);
    };

    // A 3 x 3 grid from the quick button: code 3, and the answer builds nine cells.
    click(manager.x + kQuick3x3X, manager.y + kQuickY);
    ASSERT_TRUE(Until([&] { return !Controls(room, 0, 3).empty(); })) << "no layout sent";
    EXPECT_EQ(Controls(room, 0, 3)[0], (std::vector<uint8_t>{0, 3, 1, 0, 3, 0, 0, 0, 0, 0}));
    Pause(800);

    // B's third camera from A's meeting tree (the group is the fifth row, B the sixth, his
    // cameras under him) onto cell 5.
    const auto treeRow = [&](int row) { return mainA.y + 70 + 40 + (row - 1) * 20 + 10; };
    const auto treeOfA = [&] {
        a.Raise();
        Pause(400);
        return stage.Grab(mainA.x + 10, mainA.y + 70 + 40, 160, 240);
    };
    const ScreenGrab closedTree = treeOfA();
    for (int attempt = 0; attempt < 3 && CountDifferentPixels(closedTree, treeOfA()) < 50; ++attempt) {
        a.Raise();
        pointer.MoveTo(mainA.x + 8 + 22 + 12 + 20, treeRow(5));
        Pause(200);
        pointer.DoubleClick();
        Pause(800);
    }
    const ScreenGrab groupOpen = treeOfA();
    for (int attempt = 0; attempt < 3 && CountDifferentPixels(groupOpen, treeOfA()) < 50; ++attempt) {
        click(mainA.x + 33, treeRow(6));
        Pause(500);
    }
    drag(POINT{mainA.x + 8 + 19 * 2 + 22 + 20, treeRow(9)}, Centre(GridCell(manager, 5)));
    ASSERT_TRUE(Until([&] { return !Controls(room, 0, 8).empty(); })) << "no source dropped";
    EXPECT_EQ(Controls(room, 0, 8)[0], (std::vector<uint8_t>{0, 8, 0, kMemberB & 0xFF, kMemberB >> 8, 0, 0, 2, 5}));
    Pause(1000);
    // The answer labels cell 5 ("...(3)"), green: no speaker, not muted.
    const auto cellGrab = [&](int cell, int inset) {
        a.Raise();
        Pause(400);
        const RECT r = GridCell(manager, cell);
        return stage.Grab(r.left + inset, r.top + inset, r.right - r.left - 2 * inset, r.bottom - r.top - 2 * inset);
    };
    EXPECT_GT(CountPixels(cellGrab(5, 4), IsGreen), 20u) << "cell 5 has no green label";
    // Muted: red; the speaker: green again.
    ASSERT_TRUE(room.SendFrame(0, kControl, 0, FakeAVChannelController::Reply(0, 108, {5, 1})));
    Pause(1000);
    EXPECT_GT(CountPixels(cellGrab(5, 4), IsRed), 20u) << "a muted source's label is not red";
    EXPECT_LT(CountPixels(cellGrab(5, 4), IsGreen), 5u);
    ASSERT_TRUE(room.SendFrame(0, kControl, 0,
                               FakeAVChannelController::Reply(0, 110, {0, kMemberB & 0xFF, kMemberB >> 8, 0, 0, 2})));
    Pause(1000);
    EXPECT_GT(CountPixels(cellGrab(5, 4), IsGreen), 20u) << "the speaker's label is not green";

    // A drag from cell 5 onto cell 1: code 4; cell 5 is selected and framed in red.
    drag(Centre(GridCell(manager, 5)), Centre(GridCell(manager, 1)));
    ASSERT_TRUE(Until([&] { return !Controls(room, 0, 4).empty(); })) << "no move between cells";
    EXPECT_EQ(Controls(room, 0, 4)[0], (std::vector<uint8_t>{0, 4, 5, 1}));
    Pause(800);
    {
        const RECT r = GridCell(manager, 5);
        a.Raise();
        Pause(400);
        const ScreenGrab top = stage.Grab(r.left + 10, r.top, r.right - r.left - 20, 2);
        EXPECT_GT(CountPixels(top, IsRed), static_cast<size_t>(top.width)) << "the selected cell has no red frame";
        const ScreenGrab other = stage.Grab(GridCell(manager, 7).left + 10, GridCell(manager, 7).top, 40, 2);
        EXPECT_EQ(CountPixels(other, IsRed), 0u);
    }

    // A double-click on cell 1 enlarges it (code 5 {1}); the next one anywhere sends -1.
    a.Raise();
    Pause(300);
    pointer.MoveTo(Centre(GridCell(manager, 1)).x, Centre(GridCell(manager, 1)).y);
    Pause(300);
    pointer.DoubleClick();
    ASSERT_TRUE(Until([&] { return !Controls(room, 0, 5).empty(); })) << "no enlargement";
    EXPECT_EQ(Controls(room, 0, 5)[0], (std::vector<uint8_t>{0, 5, 1, 0, 0, 0}));
    Pause(1200);
    pointer.MoveTo(Centre(GridCell(manager, 8)).x, Centre(GridCell(manager, 8)).y);
    Pause(300);
    pointer.DoubleClick();
    ASSERT_TRUE(Until([&] { return Controls(room, 0, 5).size() >= 2; })) << "no way back to the normal view";
    EXPECT_EQ(Controls(room, 0, 5)[1], (std::vector<uint8_t>{0, 5, 0xFF, 0xFF, 0xFF, 0xFF}));
    Pause(800);

    // "全部关闭": code 9 {100}.
    click(manager.x + kCloseAllX, manager.y + kCloseAllY);
    ASSERT_TRUE(Until([&] { return !Controls(room, 0, 9).empty(); })) << "no close of every cell";
    EXPECT_EQ(Controls(room, 0, 9)[0], (std::vector<uint8_t>{0, 9, 100}));

    // The close button at the title's right closes the manager; the room's channel still
    // plays in A's cell.
    click(manager.x + manager.width - 20, manager.y + 12);
    EXPECT_TRUE(Until([&] {
        const std::vector<Window> ids = Ids(a);
        return std::count(ids.begin(), ids.end(), manager.id) == 0;
    })) << "the manager did not close";
    EXPECT_GE(livePictures(), 1) << "the channel's cell stopped";

    // B, an attendee, gets the channel in his first cell; the video settings entry of its menu
    // opens nothing and sends nothing.
    ASSERT_TRUE(room.SendFrame(1, 83008, 0, {1, 0, 2, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(room.SendFrame(1, 83013, 0, {3, 0, 0, 0, 0, 0, 0, 0, 1}));
    Pause(2000);
    ASSERT_TRUE(b.WaitForWindow(kMainWindow, kStartMs, &mainB));
    const std::vector<Window> beforeB = Ids(b);
    b.Raise();
    Pause(300);
    // The first cell of his wall, which has neither tree nor bar in the room.
    pointer.MoveTo(mainB.x + 9 + (mainB.width - 18) / 4, mainB.y + 70 + (mainB.height - 75) / 4);
    Pause(200);
    pointer.Button(true, 3);
    pointer.Button(false, 3);
    XWindowInfo menuB{};
    const bool menuShown = WaitForNewWindow(b, beforeB, &menuB, 10000);
    EXPECT_TRUE(menuShown) << "no menu on B's channel cell";
    if (menuShown) {
        Pause(500);
        const std::vector<std::pair<int, int>> rowsB =
            TextBands(stage.Grab(menuB.x, menuB.y, menuB.width, menuB.height));
        if (rowsB.size() >= 7) {
            pointer.MoveTo(menuB.x + menuB.width / 2, menuB.y + (rowsB[6].first + rowsB[6].second) / 2);
            Pause(300);
            pointer.Button(true);
            pointer.Button(false);
        }
    }
    Pause(2000);
    EXPECT_TRUE(Controls(room, 1, 1).empty()) << "B's copy asked the channel";
    for (const Window id : Ids(b)) {
        EXPECT_TRUE(std::count(beforeB.begin(), beforeB.end(), id) != 0 || id == menuB.id) << "B opened a window";
    }

    for (ProgramTerminal* t : {&a, &b}) {
        t->Kill(SIGTERM);
        EXPECT_EQ(t->WaitExit(kStartMs), 0) << t->ReadStderr();
    }
}

}  // namespace
