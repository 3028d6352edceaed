#pragma once

// Checks of an owner's duties that a release build cannot afford to test, such as a base
// destructor finding threads that a deriving class should have stopped. They are active in
// debug builds and in builds that define NUVRO_OWNER_CHECKS (the sanitizer builds, which run
// the tests); elsewhere they compile to nothing and the condition is not evaluated.

#include <cstdio>
#include <cstdlib>

#if !defined(NDEBUG) || defined(NUVRO_OWNER_CHECKS)
#define ZR_OWNER_CHECKS 1
[[noreturn]] inline void ZROwnerCheckFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: owner check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}
#define ZR_OWNER_CHECK(cond, what) \
    ((cond) ? static_cast<void>(0) : ZROwnerCheckFailed(what, __FILE__, __LINE__))
#else
#define ZR_OWNER_CHECKS 0
#define ZR_OWNER_CHECK(cond, what) static_cast<void>(0)
#endif
