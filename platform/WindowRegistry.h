#pragma once
// Window handles: u32 numbers in one process-wide registry, and the message calls on them.
// A handle names a message target: a window (delivered on the Qt UI thread, added by the
// window layer) or a message-only target that its owner pumps (MessageOnlyWindow.h).

#include <memory>

#include "platform/Win32Types.h"

class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    // Any thread. Queues the message for the target's thread; never blocks; keeps order.
    // False when the target no longer takes messages.
    virtual bool Post(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Any thread. Runs the message on the target's thread and returns its result; 0 when
    // the target went away before handling it.
    virtual LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

// Any thread. Registers a target and returns its new handle; handles are not reused while
// the process runs (0 is never a handle).
HWND RegisterMessageTarget(std::shared_ptr<IMessageTarget> target);
// Any thread. After it returns, the handle is dead: PostMessage on it returns FALSE.
void UnregisterMessageTarget(HWND hWnd);
// Any thread. The target of a live handle, or null.
std::shared_ptr<IMessageTarget> FindMessageTarget(HWND hWnd);

// Any thread.
BOOL IsWindow(HWND hWnd);
// Any thread; never blocks. FALSE for a dead handle.
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Any thread; waits for the target's thread to handle it. 0 for a dead handle.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
