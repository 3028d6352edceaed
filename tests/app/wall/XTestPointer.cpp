/*
 * Moves the X server's pointer and presses its buttons through XTest, on a display connection
 * opened in the constructor and closed in the destructor. Without a connection the calls do
 * nothing. Each call ends with a flush, since Xlib may otherwise keep the requests in its buffer.
 */
#include "app/wall/XTestPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XTestPointer::XTestPointer() : m_display(XOpenDisplay(nullptr)) {}

XTestPointer::~XTestPointer() {
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

void XTestPointer::MoveTo(int x, int y) {
    if (!m_display) return;
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(static_cast<Display*>(m_display), -1, x, y, 0);
    XFlush(static_cast<Display*>(m_display));
}

void XTestPointer::Button(bool down, unsigned button) {
    if (!m_display) return;
    XTestFakeButtonEvent(static_cast<Display*>(m_display), button, down ? True : False, 0);
    XFlush(static_cast<Display*>(m_display));
}

void XTestPointer::DoubleClick() {
    if (!m_display) return;
    auto* d = static_cast<Display*>(m_display);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
    }
    XFlush(d);
}
