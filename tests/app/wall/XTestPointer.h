#pragma once
// The pointer of the X server, driven through XTest on a connection of the caller's own
// (kept apart from the Qt headers, which clash with Xlib's macros). Any thread.

class XTestPointer {
public:
    XTestPointer();
    ~XTestPointer();
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;
    bool IsOpen() const { return m_display != nullptr; }
    void MoveTo(int x, int y);
    // Button 1 is the left button, 3 the right one.
    void Button(bool down, unsigned button = 1);
    // Two clicks sent to the server in one request batch: their time stamps are the server's
    // and lie together however late this thread is scheduled.
    void DoubleClick();

private:
    void* m_display = nullptr;
};
