// The device map window in the real program, on the browser engine it links, under Xvfb with
// software GL: the device tree's "real-time position" asks the management server for the
// device's map object and opens the window, which shows its loading text on 0x0A0A0A; the
// server's answer makes the browser load the map page from a loopback map server, whose
// script sets the page's title and reports it; the page then covers the window.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "app/program/FakeMapServer.h"
#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "peers/CmsWire.h"
#include "platform/IniFile.h"
#include "platform/window/XTestPointer.h"

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared
// The browser engine's first start under software GL takes its time on a loaded machine.
constexpr int kPageMs = 90000;
constexpr uint32_t kDevice = 500;
// The map window's template size.
constexpr int kMapWidth = 800, kMapHeight = 600;
constexpr uint32_t kLoadingBackground = 0x0A0A0A;
// The pane lies inside the frame's left border (8 px) and title band (70 px); its tab strip
// (40 px) has four tabs across its 260 px, the device tab second; tree rows are 20 px,
// indented 19 px a level, the name after a 22 px icon.
constexpr int kPaneX = 8, kPaneY = 70, kTab = 260 / 4;
constexpr int kRowY0 = kPaneY + 40 + 10;
// X keysyms.
constexpr unsigned long kKeyDown = 0xFF54, kKeyReturn = 0xFF0D, kKeyEscape = 0xFF1B;
// The device menu's entries before "real-time position": open all, close all, listen all,
// mute all (a separator), voice talk.
constexpr int kDownsToTrackLive = 6;

using cmswire::Buf;

// One area, a device of kind 1 in it (online) with two channels, so that the tree shows it
// as a device of its own with the device menu.
std::vector<uint8_t> AreaList() {
    Buf b;  // count; id, parent, two counts, name length, name
    b.U32(1).U32(1).U32(0).U32(1).U32(1).U32(5).Str("North");
    return b.b;
}
std::vector<uint8_t> DeviceList() {
    Buf b;  // count; 48-byte head: vtdu, id, area, u32, f64, f64, u32, u32, u8, online, name length, kind, u32
    b.U32(1).U32(0).U32(kDevice).U32(1).U32(0).F64(0).F64(0).U32(0).U32(0).U8(0).U8(1);
    b.U8(3).U8(1).U32(0).Str("car");
    return b.b;
}
std::vector<uint8_t> ChannelList() {
    Buf b;  // count; 40-byte head: id, device, f64, f64, three u32, number, kind, type, name length
    b.U32(2);
    b.U32(5001).U32(kDevice).F64(0).F64(0).U32(0).U32(0).U32(0).U8(0).U8(2).U8(0).U8(5).Str("front");
    b.U32(5002).U32(kDevice).F64(0).F64(0).U32(0).U32(0).U32(0).U8(1).U8(2).U8(0).U8(4).Str("rear");
    return b.b;
}

using stagewait::Pause;

void ClickAt(XTestPointer& pointer, int x, int y, unsigned button = 1) {
    pointer.MoveTo(x, y);
    Pause(200);
    pointer.Button(true, button);
    pointer.Button(false, button);
    Pause(500);
}

void DoubleClickAt(XTestPointer& pointer, int x, int y) {
    pointer.MoveTo(x, y);
    Pause(200);
    pointer.DoubleClick();
    Pause(800);  // past the double-click time
}

// The device's menu in the opened tree, and its "real-time position".
void OpenTrackFromTree(XTestPointer& pointer, const XWindowInfo& main) {
    ClickAt(pointer, main.x + kPaneX + 19 + 22 + 12, main.y + kRowY0 + 20, 3);
    for (int i = 0; i < kDownsToTrackLive; ++i) {
        EXPECT_TRUE(pointer.PressKey(kKeyDown));
        Pause(50);
    }
    EXPECT_TRUE(pointer.PressKey(kKeyReturn));
}

bool IsMapWindow(const XWindowInfo& w) { return w.viewable && w.width == kMapWidth && w.height == kMapHeight; }

[[nodiscard]] bool WaitForNoMapWindow(ProgramTerminal& t) {
    return stagewait::Until([&] {
        const std::vector<XWindowInfo> windows = t.TopLevelWindows();
        return std::none_of(windows.begin(), windows.end(), IsMapWindow);
    });
}

// The copy's top-level window of the map window's size; false when none came in time.
[[nodiscard]] bool WaitForMapWindow(ProgramTerminal& t, XWindowInfo* out) {
    return stagewait::Until([&] {
        for (const XWindowInfo& w : t.TopLevelWindows()) {
            if (IsMapWindow(w)) {
                *out = w;
                return true;
            }
        }
        return false;
    });
}

size_t CountColour(const ScreenGrab& g, uint32_t colour) {
    size_t n = 0;
    for (uint32_t p : g.pixels) n += p == colour ? 1 : 0;
    return n;
}

// Pixels of white text, smoothed edges included: every channel above 0xC0.
size_t CountBright(const ScreenGrab& g) {
    size_t n = 0;
    for (uint32_t p : g.pixels) n += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
    return n;
}

// A grab of the window once nine tenths of it are `colour`, or the last one after the wait.
ScreenGrab GrabWhenMostly(ProgramTerminal& t, const XWindowInfo& window, uint32_t colour) {
    ScreenGrab grab;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    do {
        Pause(200);
        grab = t.GrabWindow(window);
    } while (CountColour(grab, colour) < grab.pixels.size() * 9 / 10 && std::chrono::steady_clock::now() < end);
    return grab;
}

bool HasRequest(FakeMapServer& map, const std::string& line) {
    for (const std::string& r : map.Requests()) {
        if (r == line) return true;
    }
    return false;
}

[[nodiscard]] bool WaitForRequest(FakeMapServer& map, const std::string& line, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (HasRequest(map, line)) return true;
        Pause(50);
    }
    return false;
}

TEST(DeviceMapProgram, TreeOpensTheMapWindowAndTheAnswerLoadsThePageWithItsScript) {
    ProgramStage stage;
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb";
    FakeMapServer map;
    ASSERT_TRUE(map.IsListening());
    ProgramTerminal& t = stage.AddTerminal(TerminalAccount("alice", 9001, 700));
    t.WriteAutoLogin();
    const std::string ini = t.Home() + "/data/nuvro.ini";
    ASSERT_TRUE(IniWriteString(ini, "WebMap", "Host", "127.0.0.1"));
    ASSERT_TRUE(IniWriteInt(ini, "WebMap", "Port", map.GetPort()));

    XWindowInfo main;
    ASSERT_TRUE(stagewait::StartToMainWindow(stage.Server(), t, 0, &main)) << t.ReadStderr();
    ASSERT_TRUE(stage.Server().SendFrame(0, 80074, 0, AreaList()));
    ASSERT_TRUE(stage.Server().SendFrame(0, 80047, 0, DeviceList()));
    ASSERT_TRUE(stage.Server().SendFrame(0, 80048, 0, ChannelList()));
    Pause(1000);
    t.Raise();
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());

    // The device tab, the area opened, the device's menu, "real-time position".
    ClickAt(pointer, main.x + kPaneX + kTab + kTab / 2, main.y + kPaneY + 20);
    DoubleClickAt(pointer, main.x + kPaneX + 22 + 12, main.y + kRowY0);
    OpenTrackFromTree(pointer, main);

    FakeCmsServer::Frame request;
    ASSERT_TRUE(stage.Server().WaitForFrame(0, 80031, kStartMs, &request)) << "no map object request";
    EXPECT_EQ(request.payload, (std::vector<uint8_t>{0, 0, 0, 0, 0xF4, 0x01, 0, 0}));
    XWindowInfo page;
    ASSERT_TRUE(WaitForMapWindow(t, &page)) << "no map window";
    pointer.MoveTo(main.x + main.width - 30, main.y + main.height - 30);

    // Before the answer: the loading text, white on the dark background, and no request.
    const ScreenGrab loading = GrabWhenMostly(t, page, kLoadingBackground);
    EXPECT_GE(CountColour(loading, kLoadingBackground), loading.pixels.size() * 9 / 10) << "not the dark background";
    EXPECT_GT(CountBright(loading), 50u) << "no loading text";
    EXPECT_TRUE(map.Requests().empty());

    // The answer {u32 0, u32 device, u32 n, n bytes}: the id goes into the query encoded.
    Buf answer;
    answer.U32(0).U32(kDevice).U32(7).Str("car 7&x");
    ASSERT_TRUE(stage.Server().SendFrame(0, 80033, 0, answer.b));
    EXPECT_TRUE(WaitForRequest(map, "GET /WebGIS/TrackRealTimeDefault.jsp?MapType=2&ObjectID=car%207%26x HTTP/1.1",
                               kPageMs))
        << "the page was not asked for";
    EXPECT_TRUE(WaitForRequest(map, "GET /seen?title=map%20of%20car%207%26x HTTP/1.1", kPageMs))
        << "the page's script did not run";

    // The page covers the window.
    const ScreenGrab shown = GrabWhenMostly(t, page, MAP_PAGE_COLOUR);
    EXPECT_GE(CountColour(shown, MAP_PAGE_COLOUR), shown.pixels.size() * 9 / 10) << "the page does not cover the window";

    // Esc in the page (a click gives it the focus) closes the window; a second one opens
    // and stays open for the end.
    ClickAt(pointer, page.x + page.width / 2, page.y + page.height / 2);
    ASSERT_TRUE(pointer.PressKey(kKeyEscape));
    EXPECT_TRUE(WaitForNoMapWindow(t)) << "Esc left the map window open";
    pointer.MoveTo(main.x + main.width - 30, main.y + main.height - 30);
    OpenTrackFromTree(pointer, main);
    ASSERT_TRUE(WaitForMapWindow(t, &page)) << "no second map window";

    // The program's orderly end with the window open: the page goes before the engine.
    t.Kill(SIGTERM);
    EXPECT_EQ(t.WaitExit(kStartMs), 0) << t.ReadStderr();
    EXPECT_EQ(t.ReadStderr().find("still not deleted"), std::string::npos) << t.ReadStderr();
}

}  // namespace
