#include "app/wall/XTestPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XTestPointer::XTestPointer() : m_display(XOpenDisplay(nullptr)) {}

XTestPointer::~XTestPointer() {
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

void XTestPointer::MoveTo(int x, int y) {
    if (!m_display) return;
    XTestFakeMotionEvent(static_cast<Display*>(m_display), -1, x, y, 0);
    XFlush(static_cast<Display*>(m_display));
}

void XTestPointer::Button(bool down) {
    if (!m_display) return;
    XTestFakeButtonEvent(static_cast<Display*>(m_display), 1, down ? True : False, 0);
    XFlush(static_cast<Display*>(m_display));
}
