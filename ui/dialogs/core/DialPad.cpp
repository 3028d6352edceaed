/*
 * Edits a dial string key by key and makes the text to dial from it, each on a cut copy, so the
 * caller's string is untouched.
 */
#include "ui/dialogs/core/DialPad.h"

namespace {
bool IsDialChar(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'*' || c == u'#' || c == u'.'; }
}  // namespace

std::u16string DialPadApply(const std::u16string& text, char16_t key) {
    std::u16string out = text.substr(0, DIAL_PAD_MAX_CHARS);
    // A text of 30 characters is cut to 24 first, so Backspace leaves 23.
    if (key == u'<' || key == u'\b') {
        if (!out.empty()) {
            out.pop_back();
        }
    } else if (IsDialChar(key) && out.size() < DIAL_PAD_MAX_CHARS) {
        out.push_back(key);
    }
    return out;
}

std::u16string DialPadCallText(const std::u16string& text) {
    std::u16string out = text.substr(0, DIAL_PAD_MAX_CHARS);
    if (const size_t star = out.find(u'*'); star != std::u16string::npos) {
        out[star] = u'@';
    }
    return out;
}
