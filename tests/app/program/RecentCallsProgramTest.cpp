// The recent-call list in the real program: a camera opened from the device tree with the
// pointer is the recent tab's top row, it is still there after a quit and a new start in the
// same home (each run ends on SIGTERM, the program's own orderly end), its double click opens
// the camera again, and the tab shows the column title and the row's icon.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "platform/window/XTestPointer.h"
#include "peers/CmsWire.h"

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr char kMainWindow[] = "XELT";
constexpr uint32_t kChannel = 5001, kDevice = 500;
// The pane lies inside the frame's left border (8 px) and title band (70 px); its tab strip
// (40 px) has four tabs across its 260 px, the device tab second and the recent tab third;
// tree rows are 20 px, indented 19 px a level, the name after a 22 px icon.
constexpr int kPaneX = 8, kPaneY = 70, kTab = 260 / 4;
constexpr int kRowY0 = kPaneY + 40 + 10;

using cmswire::Buf;

// The directory of the copy: one area, a device of kind 1 in it (online) and its channel.
std::vector<uint8_t> AreaList() {
    Buf b;  // id, parent, two counts, name length, name
    b.U32(1).U32(1).U32(0).U32(1).U32(1).U32(5).Str("North");
    return b.b;
}
std::vector<uint8_t> DeviceList() {
    Buf b;  // 48-byte head: vtdu, id, area, u32, f64, f64, u32, u32, u8, online, name length, kind, u32
    b.U32(1).U32(0).U32(kDevice).U32(1).U32(0).F64(0).F64(0).U32(0).U32(0).U8(0).U8(1);
    b.U8(7).U8(1).U32(0).Str("cam-box");
    return b.b;
}
std::vector<uint8_t> ChannelList() {
    Buf b;  // 40-byte head: id, device, f64, f64, three u32, number, kind, type, name length
    b.U32(1).U32(kChannel).U32(kDevice).F64(0).F64(0).U32(0).U32(0).U32(0);
    b.U8(0).U8(2).U8(0).U8(5).Str("front");
    return b.b;
}

// Pixels darker than mid-grey in a rectangle of a grab (text and icon strokes on the white list).
int DarkPixels(const ScreenGrab& g, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1 && y < g.height; ++y) {
        for (int x = x0; x < x1 && x < g.width; ++x) {
            const uint32_t p = g.pixels[static_cast<size_t>(y) * g.width + x];
            if (((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) ++n;
        }
    }
    return n;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

size_t OpenRequests(ProgramStage& stage) {
    size_t n = 0;
    for (size_t s = 0; s < stage.Server().GetSessionCount(); ++s) {
        for (const auto& f : stage.Server().GetFrames(s)) {
            if (f.cmd == 80014) ++n;
        }
    }
    return n;
}

[[nodiscard]] bool WaitOpenRequests(ProgramStage& stage, size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    while (std::chrono::steady_clock::now() < end) {
        if (OpenRequests(stage) >= n) return true;
        Pause(50);
    }
    return false;
}

void DoubleClickAt(XTestPointer& pointer, int x, int y) {
    pointer.MoveTo(x, y);
    Pause(200);
    pointer.DoubleClick();
    Pause(800);  // past the double-click time
}

TEST(RecentCallsProgram, OpenedCameraIsTheTopRowAcrossARestartAndOpensAgain) {
    ProgramStage stage;
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb";
    ProgramTerminal& t = stage.AddTerminal(TerminalAccount("alice", 9001, 700));
    t.WriteAutoLogin();

    XWindowInfo main;
    ASSERT_TRUE(stagewait::StartToMainWindow(stage.Server(), t, 0, &main)) << t.ReadStderr();
    ASSERT_TRUE(stage.Server().SendFrame(0, 80074, 0, AreaList()));
    ASSERT_TRUE(stage.Server().SendFrame(0, 80047, 0, DeviceList()));
    ASSERT_TRUE(stage.Server().SendFrame(0, 80048, 0, ChannelList()));
    Pause(1000);
    t.Raise();
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());
    pointer.MoveTo(main.x + kPaneX + kTab + kTab / 2, main.y + kPaneY + 20);
    Pause(200);
    pointer.Button(true);
    pointer.Button(false);
    Pause(500);
    DoubleClickAt(pointer, main.x + kPaneX + 22 + 12, main.y + kRowY0);            // the area
    DoubleClickAt(pointer, main.x + kPaneX + 19 + 22 + 12, main.y + kRowY0 + 20);  // the device
    // A device of one channel opens it itself; otherwise its channel row opens it.
    if (OpenRequests(stage) == 0) {
        DoubleClickAt(pointer, main.x + kPaneX + 38 + 22 + 12, main.y + kRowY0 + 40);
    }
    pointer.MoveTo(main.x + main.width - 30, main.y + main.height - 30);  // no tool tip over the pane
    ASSERT_TRUE(WaitOpenRequests(stage, 1)) << "the channel's double click sent no open";

    // The program's own end on SIGTERM, as a session's end would bring.
    t.Kill(SIGTERM);
    ASSERT_EQ(t.WaitExit(kStartMs), 0) << t.ReadStderr();
    const std::string file = t.ReadDataFile("data\\recent_call.dat");
    const std::string name = "front<cam-box>";
    ASSERT_EQ(file.size(), 4u + 12u + name.size());
    EXPECT_EQ(file.substr(0, 4), std::string("\1\0\0\0", 4));
    EXPECT_EQ(file.substr(4, 4), std::string("\4\0\0\0", 4));
    EXPECT_EQ(file.substr(8, 4), std::string("\x89\x13\0\0", 4));
    EXPECT_EQ(file.substr(16), name);

    // A new start in the same home: the recent tab's top row opens the camera again.
    const size_t before = OpenRequests(stage);
    ASSERT_GT(t.Start(), 0);
    ASSERT_TRUE(t.WaitForWindow(kMainWindow, kStartMs, &main));
    Pause(1500);
    t.Raise();
    pointer.MoveTo(main.x + kPaneX + 2 * kTab + kTab / 2, main.y + kPaneY + 20);
    Pause(200);
    pointer.Button(true);
    pointer.Button(false);
    Pause(500);
    // The column header, then the first row.
    DoubleClickAt(pointer, main.x + kPaneX + 60, main.y + kPaneY + 40 + 28 + 8);
    EXPECT_TRUE(WaitOpenRequests(stage, before + 1)) << "the recent row's double click sent no open";
    pointer.MoveTo(main.x + main.width - 30, main.y + main.height - 30);
    Pause(500);
    // The column title in the list's header and the camera icon at the start of the top row.
    const ScreenGrab pane = t.GrabWindow(main);
    EXPECT_GT(DarkPixels(pane, kPaneX + 2, kPaneY + 44, kPaneX + 80, kPaneY + 58), 10) << "no column title";
    EXPECT_GT(DarkPixels(pane, kPaneX + 4, kPaneY + 63, kPaneX + 22, kPaneY + 77), 10) << "no icon in the top row";
    t.Kill(SIGTERM);
    EXPECT_EQ(t.WaitExit(kStartMs), 0) << t.ReadStderr();
}

}  // namespace
