// Two copies of the program in one meeting room share its whiteboard, watched only through the
// room server and the screen. The room's state opens the board on both (A's in a cell of a
// 2 x 2 wall, B's maximised over his whole wall, so the two boards differ in size); a red pen
// stroke dragged on A's board shows on B's at the same fractions of the board; the room
// passes each of A's blocks to B once and none back to A; the clear pressed on B empties A's
// board.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "app/program/WallPicture.h"
#include "peers/FakeMcu.h"
#include "peers/FakeMeetingServer.h"
#include "peers/MeetingWire.h"
#include "platform/window/XTestPointer.h"

namespace {

using stagewait::MeetingAccount;
using stagewait::Pause;
using stagewait::Until;

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr char kMainWindow[] = "XELT";
constexpr uint32_t kRoomId = 4343;
constexpr uint32_t kLoggedIn = 80009, kRoomState = 83000, kBoardData = 83025;
// The board's tool strip over its canvas, and the red pen's colour.
constexpr int kStripHeight = 24;
constexpr uint32_t kRed = 0xE02020, kWhite = 0xFFFFFF;
// The main window's video area: right of the frame's left border and 260-pixel pane, below its
// 70-pixel title band, above its 65-pixel command bar, left of its 9-pixel right border. An
// attendee's pane goes in the room and his wall grows over it; the area's middle stays on it.
constexpr int kAreaLeft = 8 + 260, kAreaTop = 70, kAreaRight = 9, kAreaBottom = 65;

struct Fraction {
    double x, y;
};
// The stroke A draws, as fractions of the canvas.
constexpr Fraction kFrom{0.15, 0.25}, kTo{0.85, 0.75};

// The terminal's last meeting (data/lmp.dat): its key, the stage's room with that own role,
// the room's port and a zero byte.
void WriteLastMeeting(ProgramTerminal& t, FakeCmsServer& cms, FakeMeetingServer& room,
                      uint16_t role) {
    const std::string key =
        "127.0.0.1_" + std::to_string(cms.GetPort()) + "_" + t.Account().account;
    meetingwire::Room r;
    r.id = kRoomId;
    r.name = "board room";
    r.ip[0] = room.GetIP();
    r.port = room.GetPort();
    r.ownUserType = role;
    meetingwire::Buf file;
    file.Str(key);
    const std::vector<uint8_t> record = meetingwire::RoomRecord(r);
    file.Bytes(record.data(), record.size()).U16(room.GetPort()).U8(0);
    std::filesystem::create_directories(t.Home() + "/data");
    std::ofstream(t.Home() + "/data/lmp.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.b.data()),
               static_cast<std::streamsize>(file.b.size()));
}

// The 20-byte room state at its offsets: the layout {type 0, number 2, PINP 4, screen 5},
// whiteboard open 13, its cell 15, focused 16.
std::vector<uint8_t> BoardState(uint16_t gridSize, uint8_t cell, uint8_t focused) {
    std::vector<uint8_t> s(20, 0);
    s[0] = 1;  // a grid
    s[2] = static_cast<uint8_t>(gridSize);
    s[13] = 1;
    s[15] = cell;
    s[16] = focused;
    return s;
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

uint32_t At(const ScreenGrab& g, int x, int y) {
    return g.pixels[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)];
}

// The board's canvas around a screen point: the white span through it along its row and its
// column (the canvas is white before anything is drawn); empty when the point is not white.
Rect CanvasAround(ProgramStage& stage, const XWindowInfo& main, int seedX, int seedY) {
    const ScreenGrab g = stage.Grab(main.x, main.y, main.width, main.height);
    const int sx = seedX - main.x, sy = seedY - main.y;
    Rect r;
    if (g.pixels.empty() || sx < 0 || sy < 0 || sx >= g.width || sy >= g.height ||
        At(g, sx, sy) != kWhite) {
        return r;
    }
    int left = sx, right = sx, top = sy, bottom = sy;
    while (left > 0 && At(g, left - 1, sy) == kWhite) --left;
    while (right + 1 < g.width && At(g, right + 1, sy) == kWhite) ++right;
    while (top > 0 && At(g, sx, top - 1) == kWhite) --top;
    while (bottom + 1 < g.height && At(g, sx, bottom + 1) == kWhite) ++bottom;
    r.x = main.x + left;
    r.y = main.y + top;
    r.width = right - left + 1;
    r.height = bottom - top + 1;
    return r;
}

// The screen point of a fraction of the canvas, as the board maps its points.
void PointOf(const Rect& canvas, Fraction f, int* x, int* y) {
    *x = canvas.x + static_cast<int>(f.x * (canvas.width - 1) + 0.5);
    *y = canvas.y + static_cast<int>(f.y * (canvas.height - 1) + 0.5);
}

// Whether the canvas shows red within 4 pixels of each of the fractions at t = 0.1 .. 0.9
// along the segment from `from` to `to`.
bool RedAlong(const ScreenGrab& g, const Rect& canvas, Fraction from, Fraction to) {
    for (int k = 1; k <= 9; ++k) {
        const double t = k / 10.0;
        int x = 0, y = 0;
        PointOf(canvas, Fraction{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)}, &x,
                &y);
        x -= canvas.x;
        y -= canvas.y;
        bool red = false;
        for (int dy = -4; dy <= 4 && !red; ++dy) {
            for (int dx = -4; dx <= 4 && !red; ++dx) {
                const int px = x + dx, py = y + dy;
                red = px >= 0 && py >= 0 && px < g.width && py < g.height && At(g, px, py) == kRed;
            }
        }
        if (!red) return false;
    }
    return true;
}

size_t RedPixels(const ScreenGrab& g) {
    return static_cast<size_t>(std::count(g.pixels.begin(), g.pixels.end(), kRed));
}

ScreenGrab GrabCanvas(ProgramStage& stage, const Rect& c) {
    return stage.Grab(c.x, c.y, c.width, c.height);
}

// Centres of the groups of strip columns that hold anything besides the strip's background
// (its first pixel), left to right: the tools' glyphs and icons.
std::vector<int> StripGroups(const ScreenGrab& strip) {
    std::vector<int> centres;
    int first = -1;
    for (int x = 0; x <= strip.width; ++x) {
        bool inked = false;
        for (int y = 3; x < strip.width && y + 3 < strip.height && !inked; ++y) {
            inked = At(strip, x, y) != strip.pixels[0];
        }
        if (inked && first < 0) first = x;
        if (!inked && first >= 0) {
            centres.push_back((first + x - 1) / 2);
            first = -1;
        }
    }
    return centres;
}

void Click(XTestPointer& pointer, int x, int y) {
    pointer.MoveTo(x, y);
    Pause(200);
    pointer.Button(true);
    Pause(50);
    pointer.Button(false);
    Pause(300);
}

// The stage with its room server (room mode, members from 501, accepting every login) and
// its MCU; A enters the room as its host and B as an attendee, both by their last meeting.
struct BoardRoom {
    static tag_STAGE_OPTIONS Options() {
        tag_STAGE_OPTIONS options;
        options.bMeetingServer = true;
        options.bMcu = true;
        return options;
    }
    BoardRoom() : stage(Options()) {
        if (!stage.IsReady()) return;
        FakeMeetingServer::LoginScript accept;
        accept.roomName = "board room";
        accept.mcuPort = stage.Mcu()->GetPort();
        stage.MeetingServer()->SetRoomMode(true, 501);
        stage.MeetingServer()->SetLoginScript(accept);
        a = &stage.AddTerminal(MeetingAccount("alice", 9101));
        b = &stage.AddTerminal(MeetingAccount("bob", 9102));
        for (ProgramTerminal* t : {a, b}) t->WriteAutoLogin();
        WriteLastMeeting(*a, stage.Server(), *stage.MeetingServer(), 4);
        WriteLastMeeting(*b, stage.Server(), *stage.MeetingServer(), 5);
    }
    // Starts the terminal and lets it rejoin its last room as room session `session`.
    [[nodiscard]] bool Enter(ProgramTerminal& t, size_t session, XWindowInfo* main) {
        if (t.Start() <= 0 || !t.WaitForWindow(kMainWindow, kStartMs, main)) return false;
        if (!stage.Server().WaitForLoginPacket(session, kStartMs)) return false;
        if (!stage.Server().SendFrame(session, kLoggedIn, 0, {})) return false;
        return Until([&] { return stage.MeetingServer()->GetMemberId(session) == 501 + session; });
    }
    // Sends the room state until the terminal's board shows its canvas at the seed point.
    [[nodiscard]] bool OpenBoard(ProgramTerminal& t, size_t session,
                                 const std::vector<uint8_t>& state, const XWindowInfo& main,
                                 int seedX, int seedY, Rect* canvas) {
        auto last = std::chrono::steady_clock::time_point{};
        return Until([&] {
            if (std::chrono::steady_clock::now() - last > std::chrono::seconds(3)) {
                last = std::chrono::steady_clock::now();
                stage.MeetingServer()->SendFrame(session, kRoomState, 0, state);
            }
            t.Raise();
            *canvas = CanvasAround(stage, main, seedX, seedY);
            return canvas->width > 100 && canvas->height > 100;
        });
    }
    ProgramStage stage;
    ProgramTerminal* a = nullptr;
    ProgramTerminal* b = nullptr;
};

TEST(WhiteboardTerminals, StrokeOnOneBoardShowsOnTheOtherOnceAndClearOnTheOtherEmptiesIt) {
    BoardRoom s;
    ASSERT_TRUE(s.stage.IsReady()) << "needs Xvfb";
    ProgramStage& stage = s.stage;
    FakeMeetingServer& room = *stage.MeetingServer();
    ProgramTerminal& a = *s.a;
    ProgramTerminal& b = *s.b;
    XWindowInfo mainA, mainB;
    ASSERT_TRUE(s.Enter(a, 0, &mainA)) << a.ReadStderr();
    ASSERT_TRUE(s.Enter(b, 1, &mainB)) << b.ReadStderr();

    // A's board in the last cell of a 2 x 2 wall; B's maximised over a wall of one cell.
    const wallpicture::ScreenRect cellA = wallpicture::CellSurface(mainA, 3);
    Rect canvasA, canvasB;
    ASSERT_TRUE(s.OpenBoard(a, 0, BoardState(2, 3, 0), mainA, cellA.x + cellA.width / 2,
                            cellA.y + cellA.height / 2, &canvasA))
        << "no board on A";
    ASSERT_TRUE(s.OpenBoard(b, 1, BoardState(1, 0, 1), mainB,
                            mainB.x + (kAreaLeft + mainB.width - kAreaRight) / 2,
                            mainB.y + (kAreaTop + mainB.height - kAreaBottom) / 2, &canvasB))
        << "no board on B";
    EXPECT_GT(canvasB.width, canvasA.width * 3 / 2);
    EXPECT_GT(canvasB.height, canvasA.height * 3 / 2);

    // A chooses the red pen in its board's strip with the pointer and drags a stroke.
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());
    a.Raise();
    Pause(500);
    const ScreenGrab stripA =
        stage.Grab(canvasA.x, canvasA.y - kStripHeight, canvasA.width, kStripHeight);
    long sumX = 0, sumY = 0, n = 0;
    for (int y = 0; y < stripA.height; ++y) {
        for (int x = 0; x < stripA.width; ++x) {
            const uint32_t p = At(stripA, x, y);
            if (std::abs(static_cast<int>(p >> 16) - 0xE0) < 24 &&
                std::abs(static_cast<int>((p >> 8) & 0xFF) - 0x20) < 24 &&
                std::abs(static_cast<int>(p & 0xFF) - 0x20) < 24) {
                sumX += x;
                sumY += y;
                ++n;
            }
        }
    }
    ASSERT_GT(n, 20) << "no red pen in A's tool strip";
    Click(pointer, canvasA.x + static_cast<int>(sumX / n),
          canvasA.y - kStripHeight + static_cast<int>(sumY / n));

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    PointOf(canvasA, kFrom, &x0, &y0);
    PointOf(canvasA, kTo, &x1, &y1);
    pointer.MoveTo(x0, y0);
    Pause(200);
    pointer.Button(true);
    constexpr int kSteps = 30;
    for (int k = 1; k <= kSteps; ++k) {
        pointer.MoveTo(x0 + (x1 - x0) * k / kSteps, y0 + (y1 - y0) * k / kSteps);
        Pause(30);
    }
    pointer.Button(false);
    Pause(300);
    pointer.MoveTo(mainA.x + 4, mainA.y + 4);  // off the boards

    // The room got the stroke from A in several blocks (one at most every 40 ms, one at
    // pen-up) and passed each to B alone.
    ASSERT_TRUE(Until([&] { return room.GetFrames(0, kBoardData).size() >= 3; }, 10000))
        << "A sent " << room.GetFrames(0, kBoardData).size() << " blocks";
    Pause(1000);
    const size_t blocks = room.GetFrames(0, kBoardData).size();
    EXPECT_EQ(room.GetSentCount(1, kBoardData), blocks);
    EXPECT_EQ(room.GetSentCount(0, kBoardData), 0u) << "A's own blocks came back to A";
    EXPECT_TRUE(room.GetFrames(1, kBoardData).empty());

    EXPECT_TRUE(RedAlong(GrabCanvas(stage, canvasA), canvasA, kFrom, kTo))
        << "A's own stroke does not show";
    // B draws the line at the same fractions of his larger board, and nothing across it.
    b.Raise();
    ASSERT_TRUE(
        Until([&] { return RedAlong(GrabCanvas(stage, canvasB), canvasB, kFrom, kTo); }, 10000))
        << "A's stroke is not on B's board";
    // The stroke stays off the corners it does not cross: above its right end, below its left.
    for (const Rect& away : {Rect{canvasB.x + canvasB.width * 6 / 10, canvasB.y,
                                  canvasB.width * 4 / 10, canvasB.height * 35 / 100},
                             Rect{canvasB.x, canvasB.y + canvasB.height * 65 / 100,
                                  canvasB.width * 4 / 10, canvasB.height * 35 / 100}}) {
        EXPECT_EQ(RedPixels(GrabCanvas(stage, away)), 0u)
            << "red away from the stroke on B at " << away.x << "," << away.y;
    }

    // B presses clear (the last tool of his strip): both boards are white again.
    Pause(300);
    const ScreenGrab stripB =
        stage.Grab(canvasB.x, canvasB.y - kStripHeight, canvasB.width, kStripHeight);
    const std::vector<int> tools = StripGroups(stripB);
    ASSERT_GE(tools.size(), 9u) << "B's tool strip shows " << tools.size() << " tools";
    Click(pointer, canvasB.x + tools.back(), canvasB.y - kStripHeight / 2);
    pointer.MoveTo(mainB.x + 4, mainB.y + 4);
    ASSERT_TRUE(Until([&] { return room.GetFrames(1, kBoardData).size() == 1; }, 10000))
        << "B sent no clear";
    EXPECT_TRUE(Until([&] { return RedPixels(GrabCanvas(stage, canvasB)) == 0; }, 10000))
        << "B's board kept the stroke";
    a.Raise();
    EXPECT_TRUE(Until(
        [&] {
            const ScreenGrab g = GrabCanvas(stage, canvasA);
            return !g.pixels.empty() && std::all_of(g.pixels.begin(), g.pixels.end(),
                                                    [](uint32_t p) { return p == kWhite; });
        },
        10000))
        << "B's clear did not empty A's board";
    EXPECT_EQ(room.GetSentCount(0, kBoardData), 1u);
    EXPECT_EQ(room.GetSentCount(1, kBoardData), blocks);

    for (ProgramTerminal* t : {&a, &b}) {
        t->Kill(SIGTERM);
        EXPECT_EQ(t->WaitExit(kStartMs), 0);
    }
}

}  // namespace
