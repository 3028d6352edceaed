/*
 * Finds the viewable top-level windows of one process through Xlib and raises them in the stacking
 * order. The search walks the root window's direct children and keeps those whose _NET_WM_PID
 * matches; raising takes that list and works by window id over a second connection of its own.
 */
#include "peers/demo/DemoXWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A window can be gone before the next request about it; the request then just fails.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Gives -1 when the property is absent, of another type or not a single 32-bit item, so such a
// window matches no real pid.
long PidOf(Display* d, Window w, Atom pidAtom) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && count == 1 && format == 32) {
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
}

}  // namespace

std::vector<DemoXWindow> ViewableTopLevels(pid_t pid) {
    std::vector<DemoXWindow> out;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return out;
    // Xlib's default handler ends the process on an error such as BadWindow. The handler is
    // process-wide and stays set after this returns, so RaiseTopLevels relies on it too.
    XSetErrorHandler(IgnoreXError);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
            if (PidOf(d, children[i], pidAtom) != pid) continue;
            out.push_back({children[i], a.x, a.y, a.width, a.height});
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return out;
}

void RaiseTopLevels(pid_t pid) {
    const std::vector<DemoXWindow> windows = ViewableTopLevels(pid);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return;
    // The main window first, so that its pop-ups end up above it.
    for (int pass = 0; pass < 2; ++pass) {
        for (const DemoXWindow& w : windows) {
            // 1280x800 makes 1024000 and goes up in pass 0; 400x300 makes 120000 and waits for
            // pass 1.
            if ((w.width * w.height >= 1000000) == (pass == 0)) XRaiseWindow(d, w.id);
        }
    }
    XSync(d, False);
    XCloseDisplay(d);
}
