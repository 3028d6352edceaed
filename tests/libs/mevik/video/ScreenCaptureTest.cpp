// The X11 screen: a window of a known colour is found in the captured screen, and remote
// mouse input moves the real pointer to the place the peer pointed at. The binary runs its
// own Xvfb, so that windows of other tests on a shared display never cover what it grabs;
// skipped where none can be started.

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "VideoTestSupport.h"
#include "libs/mevik/video/IVideoCapture.h"
#include "platform/window/XvfbServer.h"

namespace {

// One X server for the binary's tests; DISPLAY names it for them and for the capture.
class OwnXServer : public ::testing::Environment {
public:
    void SetUp() override {
        std::string name;
        m_pid = StartXvfbServer(&name);
        if (m_pid > 0) {
            setenv("DISPLAY", name.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    void TearDown() override {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
};
const auto* g_ownXServer = ::testing::AddGlobalTestEnvironment(new OwnXServer);


class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        if (d == nullptr || *d == '\0') GTEST_SKIP() << "no X display";
        // Xvfb resets when its last client leaves (the previous test); connections are
        // refused for a moment then.
        for (int i = 0; i < 40 && m_display == nullptr; ++i) {
            m_display = XOpenDisplay(nullptr);
            if (m_display == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m_display == nullptr) GTEST_SKIP() << "no X display";
    }
    void TearDown() override {
        if (m_window) XDestroyWindow(m_display, m_window);
        if (m_display) XCloseDisplay(m_display);
    }
    // An undecorated window filled with one colour.
    void ShowWindow(int x, int y, int w, int h, unsigned long rgb) {
        const int screen = DefaultScreen(m_display);
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = rgb;  // TrueColor 24-bit: 0xRRGGBB
        m_window = XCreateWindow(m_display, RootWindow(m_display, screen), x, y, w, h, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attrs);
        XMapRaised(m_display, m_window);
        XClearWindow(m_display, m_window);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    Display* m_display = nullptr;
    Window m_window = 0;
};

}  // namespace

TEST_F(ScreenTest, CapturesAKnownWindow) {
    const int sw = DisplayWidth(m_display, DefaultScreen(m_display));
    const int sh = DisplayHeight(m_display, DefaultScreen(m_display));
    // Near the bottom right, away from where other window tests on the same display put
    // their windows.
    const int wx = sw - 400, wy = sh - 300;
    ASSERT_GT(wx, 0);
    ASSERT_GT(wy, 0);
    ShowWindow(wx, wy, 240, 160, 0x00FF00);
    CaptureRecorder sink;
    IVideoCapture* cap = nullptr;
    ASSERT_TRUE(CreateIVideoCapture(3, &cap));
    tag_VIDEO_CAPTURE_FORMAT fmt{0, 0, 10, 4, 6, 0, 0, 0, 1024};  // the screen's own size
    ASSERT_TRUE(cap->Open(0, 0, &fmt, &sink));
    ASSERT_TRUE(cap->Start(0));
    const bool got = sink.WaitPictures(3);
    cap->Release();
    ASSERT_TRUE(got);
    int w = 0, h = 0;
    std::vector<uint8_t> raw = sink.LastPicture(&w, &h);
    ASSERT_EQ(sw & ~1, w);
    ASSERT_EQ(sh & ~1, h);
    Yuv inside = MeanOfI420(raw.data(), w, h, wx + 20, wy + 20, 200, 120);
    // Pure green in BT.601 studio range.
    EXPECT_NEAR(145, inside.y, 4);
    EXPECT_NEAR(54, inside.u, 4);
    EXPECT_NEAR(34, inside.v, 4);
    Yuv edge = MeanOfI420(raw.data(), w, h, wx + 240 + 4, wy + 20, 20, 100);
    EXPECT_GT(std::abs(edge.y - 145), 20) << "the window ends where it should";
}

TEST_F(ScreenTest, RemoteMouseMovesThePointer) {
    const int sw = DisplayWidth(m_display, DefaultScreen(m_display));
    const int sh = DisplayHeight(m_display, DefaultScreen(m_display));
    CaptureRecorder sink;
    IVideoCapture* cap = nullptr;
    ASSERT_TRUE(CreateIVideoCapture(3, &cap));
    // The peer sees a 640 x 360 picture of the screen.
    tag_VIDEO_CAPTURE_FORMAT fmt{640, 360, 10, 4, 6, 0, 0, 0, 512};
    ASSERT_TRUE(cap->Open(0, 0, &fmt, &sink));
    struct Case {
        int px, py;
    } cases[] = {{320, 180}, {64, 36}, {639, 359}, {0, 0}};
    for (const Case& c : cases) {
        uint32_t rec[3] = {0x0200, 0, static_cast<uint32_t>(c.px | (c.py << 16))};  // WM_MOUSEMOVE
        ASSERT_TRUE(cap->RemoteInput(11, rec, 12));
        Window root, child;
        int rx = -1, ry = -1, wx, wy;
        unsigned int mask;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rx, &ry, &wx, &wy, &mask);
        EXPECT_EQ(c.px * sw / 640, rx) << c.px << "," << c.py;
        EXPECT_EQ(c.py * sh / 360, ry) << c.px << "," << c.py;
    }
    uint32_t bad[3] = {0x0100, 0x41, 0};  // a key message sent as mouse
    EXPECT_FALSE(cap->RemoteInput(11, bad, 12));
    EXPECT_FALSE(cap->RemoteInput(11, bad, 8));
    // A key press and release of 'A' is taken; an unmapped virtual key is not.
    uint32_t down[3] = {0x0100, 0x41, 0}, up[3] = {0x0101, 0x41, 0}, none[3] = {0x0100, 0x07, 0};
    EXPECT_TRUE(cap->RemoteInput(12, down, 12));
    EXPECT_TRUE(cap->RemoteInput(12, up, 12));
    EXPECT_FALSE(cap->RemoteInput(12, none, 12));
    cap->Release();
}
