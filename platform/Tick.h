#pragma once
// Millisecond clock and sleeps.

#include "platform/Win32Types.h"

// Milliseconds from CLOCK_MONOTONIC, wrapping at 2^32 as GetTickCount does. Any thread.
DWORD GetTickCount();
// Milliseconds elapsed from `start` to `now`, correct across one wrap.
inline DWORD TickElapsed(DWORD start, DWORD now) { return now - start; }
// Sleeps for ms milliseconds (0 yields). Any thread.
void SleepMs(DWORD ms);
