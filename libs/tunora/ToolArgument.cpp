/*
 * Splits the tool's argument into four numbers, reading from left to right with one shared
 * position. Each field has its own upper limit, and the output is written only once the whole text
 * has passed.
 */
#include "libs/tunora/ToolArgument.h"

namespace {

// Reads the decimal digits at `at` up to the next ';' into *value; moves past the ';'.
bool ReadField(const std::string& text, size_t* at, uint64_t limit, uint64_t* value) {
    size_t i = *at;
    uint64_t v = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        // Testing after each digit keeps v within the limit before the next multiplication, so
        // with the 32-bit limits used here the 64-bit value cannot overflow.
        if (v > limit) return false;
        ++i;
        ++digits;
    }
    // An empty field or a missing ';' fails, and *at and *value keep their old contents.
    if (digits == 0 || i >= text.size() || text[i] != ';') return false;
    *at = i + 1;
    *value = v;
    return true;
}

}  // namespace

bool ParseToolArgument(const std::string& text, tag_TOOL_ARGUMENT* out) {
    size_t at = 0;
    uint64_t mode = 0, page = 0, preview = 0, channel = 0;
    // "1;500;600;3;" gives mode 1, page 500, preview 600 and channel 3. The last test refuses
    // anything after the fourth ';'.
    if (!ReadField(text, &at, 1, &mode) || !ReadField(text, &at, 0xFFFFFFFFu, &page) ||
        !ReadField(text, &at, 0xFFFFFFFFu, &preview) ||
        !ReadField(text, &at, kToolMaxChannel, &channel) || at != text.size()) {
        return false;
    }
    // A null out only checks the text.
    if (out) {
        out->nMode = static_cast<int>(mode);
        out->dwPage = static_cast<uint32_t>(page);
        out->dwPreview = static_cast<uint32_t>(preview);
        out->nChannel = static_cast<int>(channel);
    }
    return true;
}
