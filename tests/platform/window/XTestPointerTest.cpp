// Text typed through XTest arrives in the focused window of a private X server as it was
// written: Shift where the character needs it and released after it, Return for a line
// break, and nothing at all for a text with a character the keyboard cannot type.

// GoogleTest before Xlib: Xlib's macros None and Bool would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "platform/window/XTestPointer.h"
#include "platform/window/XvfbServer.h"

namespace {

constexpr int kWaitMs = 10000;  // generous: the machine is shared

// A plain window of the test's own with the keyboard focus, and the text its key presses
// spell.
class FocusedWindow {
public:
    explicit FocusedWindow(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        if (m_display == nullptr) return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(m_display, m_window, KeyPressMask | StructureNotifyMask);
        XMapWindow(m_display, m_window);
        XEvent e;
        do {
            XNextEvent(m_display, &e);
        } while (e.type != MapNotify);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    ~FocusedWindow() {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }
    bool IsOpen() const { return m_display != nullptr; }

    // The text of the key presses that arrive until it is `length` long or kWaitMs pass.
    std::string Read(size_t length) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (text.size() < length && std::chrono::steady_clock::now() < end) {
            if (XPending(m_display) == 0) {
                pollfd p{ConnectionNumber(m_display), POLLIN, 0};
                poll(&p, 1, 50);
                continue;
            }
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type != KeyPress) continue;
            char buffer[8];
            KeySym sym = 0;
            const int n = XLookupString(&e.xkey, buffer, sizeof(buffer), &sym, nullptr);
            if (sym == XK_Return) {
                text += '\n';
            } else {
                text.append(buffer, static_cast<size_t>(n));
            }
        }
        return text;
    }

private:
    Display* m_display;
    Window m_window = 0;
};

TEST(XTestPointer, TypedTextArrivesInTheFocusedWindowAsWritten) {
    std::string name;
    const pid_t server = StartXvfbServer(&name);
    ASSERT_GT(server, 0) << "needs Xvfb";
    {
        FocusedWindow window(name);
        XTestPointer keyboard(name.c_str());
        ASSERT_TRUE(window.IsOpen());
        ASSERT_TRUE(keyboard.IsOpen());
        struct Case {
            const char* what;
            std::string text;
            bool typed;  // false: refused, and nothing of it arrives
        };
        // In order: a capital is followed by small letters, so a Shift left down shows.
        const Case cases[] = {
            {"small letters, digits and a space", "abc 123", true},
            {"capitals and shifted signs, Shift released after each", "Hello, World! a=b+c_d:e", true},
            {"a line break is Return", "one\ntwo", true},
            {"a tab has no key of that keysym", "ab\tcd", false},
            {"a control character", std::string("a\x01") + "b", false},
            {"a sign on a third level of its key (broken bar)", "x\xA6y", false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(keyboard.TypeText(c.text), c.typed);
            // A marker after each case: what arrives before it belongs to the case.
            ASSERT_TRUE(keyboard.TypeText("."));
            const std::string expected = (c.typed ? c.text : "") + ".";
            EXPECT_EQ(window.Read(expected.size()), expected);
        }
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

}  // namespace
