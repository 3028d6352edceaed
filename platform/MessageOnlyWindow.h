#pragma once
// A message-only target: a window handle without a window. Messages posted to it from any
// thread wait in order until its owner thread pumps them, so code below the window layer
// (and tests) can receive posted messages without Qt.

#include <functional>
#include <memory>

#include "platform/Win32Types.h"

class MessageOnlyWindow {
public:
    typedef std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)> Handler;

    // Registers a new handle. The constructing thread is the owner thread.
    explicit MessageOnlyWindow(Handler handler);
    ~MessageOnlyWindow();
    MessageOnlyWindow(const MessageOnlyWindow&) = delete;
    MessageOnlyWindow& operator=(const MessageOnlyWindow&) = delete;

    // Any thread. 0 after Destroy.
    HWND GetSafeHwnd() const;
    // Owner thread. Kills the handle; queued messages are dropped and none is handled after.
    void Destroy();
    // Owner thread. Handles the messages queued now, in order; returns how many.
    int PumpMessages();
    // Owner thread. Waits up to ms for a first message, then pumps; returns how many.
    int WaitAndPump(DWORD ms);
    // Any thread. Messages waiting to be pumped.
    size_t GetQueuedCount() const;

private:
    class Target;
    std::shared_ptr<Target> m_target;
    HWND m_hWnd;
};
