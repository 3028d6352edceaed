/*
 * Plays the small part of a window manager that iconifying needs, on a thread with its own X
 * connection. Start selects the root window's events before the thread runs; the thread then
 * drains and handles events until Stop wakes it through an eventfd. A request to iconify unmaps
 * the window and remembers it, so that a later map can mark it normal again.
 */
#include "app/program/StageWindowManager.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

StageWindowManager::~StageWindowManager() { Stop(); }

bool StageWindowManager::Start(const std::string& displayName) {
    // While a thread is held, a second call changes nothing, even with another display name.
    if (m_thread.joinable()) {
        return true;
    }
    m_display = XOpenDisplay(displayName.c_str());
    if (m_display == nullptr) {
        return false;
    }
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        XCloseDisplay(m_display);
        m_display = nullptr;
        return false;
    }
    m_wmState = XInternAtom(m_display, "WM_STATE", False);
    m_wmChangeState = XInternAtom(m_display, "WM_CHANGE_STATE", False);
    // Requests to change state reach the root window as client messages sent under the
    // substructure masks, so this selection brings them in along with the children's map and
    // destroy events.
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask | StructureNotifyMask);
    // The selection is in place at the server before the first request it must see.
    XSync(m_display, False);
    m_thread = std::thread([this] { Run(); });
    return true;
}

void StageWindowManager::Stop() {
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        (void)write(m_wake, &one, sizeof(one));
        // The join comes before the closing below, since the thread uses both the display and the
        // eventfd.
        m_thread.join();
    }
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
    if (m_wake >= 0) {
        close(m_wake);
        m_wake = -1;
    }
    m_iconified.clear();
}

void StageWindowManager::Run() {
    for (;;) {
        // Events Xlib has already queued no longer make the socket readable, so poll could sleep
        // on them if the queue were not emptied first.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            Handle(event);
        }
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        // A server that went away would make the next read end the process through Xlib's
        // I/O error handler: the thread ends instead.
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return;
        }
    }
}

void StageWindowManager::Handle(const XEvent& event) {
    switch (event.type) {
    case ClientMessage:
        if (event.xclient.message_type == m_wmChangeState && event.xclient.format == 32 &&
            event.xclient.data.l[0] == IconicState) {
            const Window w = event.xclient.window;
            SetWmState(w, IconicState);
            XUnmapWindow(m_display, w);
            m_iconified.insert(w);
            XFlush(m_display);
        }
        break;
    case MapNotify:
        // A window's first map erases nothing and gets no state written.
        if (m_iconified.erase(event.xmap.window) != 0) {
            SetWmState(event.xmap.window, NormalState);
            XFlush(m_display);
        }
        break;
    case DestroyNotify:
        m_iconified.erase(event.xdestroywindow.window);
        break;
    default:
        break;
    }
}

// WM_STATE is {state, icon window}; this manager gives no icon windows.
void StageWindowManager::SetWmState(Window window, long state) {
    // Xlib takes format 32 data as an array of long, even where long has 64 bits.
    const long data[2] = {state, static_cast<long>(None)};
    XChangeProperty(m_display, window, m_wmState, m_wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data), 2);
}
