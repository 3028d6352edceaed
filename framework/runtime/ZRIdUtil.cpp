/*
 * Forms an id by 32-bit unsigned addition, which wraps and can repeat.
 */
#include "framework/runtime/ZRIdUtil.h"

#include <cstdlib>

#include "platform/Tick.h"

uint32_t MakeRandomID() {
    return GetTickCount() + static_cast<uint32_t>(rand());
}
