/*
 * Forwards to the platform layer and returns its count unchanged.
 */
#include "framework/runtime/ZRProcessUtil.h"

#include "platform/ProcessUtil.h"

int KillProcessByName(const char* exeName) { return KillProcessesByName(exeName); }
