#pragma once
// The thread that owns something, kept as a plain atomic thread id so that the layers without
// Qt can check who calls them (framework/runtime/ZROwnerCheck.h asserts on it). An owner is
// named by Set, or, while none is named, taken by the first thread that asks: Qt-free tests
// and owners that are made on one thread and used on another need not name one.

#include <atomic>
#include <thread>

class PlatformThreadOwner {
public:
    // Any thread. The calling thread becomes the owner, also when another thread had taken it
    // by asking first: a named owner is the truth, a first caller only a guess.
    void Set();
    // Any thread. Whether the calling thread is the owner. While there is none, the calling
    // thread becomes it (one thread wins when several ask at once).
    bool IsCurrent();

private:
    std::atomic<std::thread::id> m_owner{};
};

// The UI thread: the thread that runs the Qt event loop. CWinApp::Run names it before it
// creates the Qt application, the window tests' environment when it makes theirs. In a
// process that names none (Qt-free tests drive the management session from their main
// thread) the first thread that asks becomes it.
PlatformThreadOwner& PlatformUIThread();
