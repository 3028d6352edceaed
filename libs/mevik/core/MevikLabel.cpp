/*
 * Bounded copy of a label that may be null.
 */
#include "libs/mevik/core/MevikLabel.h"

#include <cstring>

bool CopyCodecLabel(const char* label, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return false;
    const char* text = label ? label : "";
    size_t n = std::strlen(text);
    // With capacity 4, "MJPEG" is cut to "MJP" and the terminator lands in out[3].
    if (n > static_cast<size_t>(capacity - 1)) n = static_cast<size_t>(capacity - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
    return label != nullptr;
}
