#pragma once
// Copies a codec's display label into a caller's buffer, as the codec-name functions of the
// media library give it.

// Copies label (an empty text when null) into out, cut to capacity - 1 bytes and always
// terminated. True when there was a label. Nothing is written for a null out or a capacity
// below 1.
bool CopyCodecLabel(const char* label, char* out, int capacity);
