#pragma once

// Checks of an owner's duties that a release build cannot afford to test, such as a base
// destructor finding threads that a deriving class should have stopped, or a "UI thread only"
// operation called from a worker. They are active in debug builds and in builds that define
// NUVRO_OWNER_CHECKS (the builds that run the tests: the sanitizer builds and, by the CMake
// option of that name, the usual one); elsewhere they compile to
// nothing and the condition is not evaluated. A failed check prints where (a thread check
// also the function it guards) and aborts.
//
// Thread checks:
// - ZR_ASSERT_UI_THREAD() at the entry of an operation that only the UI thread may call. The
//   UI thread is the one CWinApp::Run (or the window tests' environment) names; where none is
//   named, as in the Qt-free tests, the first thread that reaches a check becomes it
//   (platform/ThreadOwner.h), and every other thread that reaches one fails.
// - ZR_ASSERT_OWNER_THREAD(owner) for an object that belongs to one thread: it keeps a
//   ZROwnerThread member, taken by the first thread that checks it or named by its Set.

#include <cstdio>
#include <cstdlib>

#include "platform/ThreadOwner.h"

typedef PlatformThreadOwner ZROwnerThread;

#if !defined(NDEBUG) || defined(NUVRO_OWNER_CHECKS)
#define ZR_OWNER_CHECKS 1
[[noreturn]] inline void ZROwnerCheckFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: owner check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}
// A thread check names the function whose entry it guards.
[[noreturn]] inline void ZRThreadCheckFailed(const char* function, const char* what,
                                             const char* file, int line) {
    std::fprintf(stderr, "%s:%d: owner check failed in %s: %s\n", file, line, function, what);
    std::fflush(stderr);
    std::abort();
}
#define ZR_OWNER_CHECK(cond, what) \
    ((cond) ? static_cast<void>(0) : ZROwnerCheckFailed(what, __FILE__, __LINE__))
#define ZR_THREAD_CHECK(cond, what) \
    ((cond) ? static_cast<void>(0) : ZRThreadCheckFailed(__func__, what, __FILE__, __LINE__))
#else
#define ZR_OWNER_CHECKS 0
#define ZR_OWNER_CHECK(cond, what) static_cast<void>(0)
#define ZR_THREAD_CHECK(cond, what) static_cast<void>(0)
#endif

#define ZR_ASSERT_UI_THREAD() \
    ZR_THREAD_CHECK(PlatformUIThread().IsCurrent(), "UI thread only, called from another thread")
#define ZR_ASSERT_OWNER_THREAD(owner) \
    ZR_THREAD_CHECK((owner).IsCurrent(), "owner thread only, called from another thread")
