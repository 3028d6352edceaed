#include "platform/window/XTestPointer.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

XTestPointer::XTestPointer(const char* displayName)
    : m_display(XOpenDisplay(displayName != nullptr && *displayName ? displayName : nullptr)) {}

XTestPointer::~XTestPointer() {
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

void XTestPointer::MoveTo(int x, int y) {
    if (!m_display) return;
    XTestFakeMotionEvent(static_cast<Display*>(m_display), -1, x, y, 0);
    XFlush(static_cast<Display*>(m_display));
}

void XTestPointer::Button(bool down, unsigned button) {
    if (!m_display) return;
    XTestFakeButtonEvent(static_cast<Display*>(m_display), button, down ? True : False, 0);
    XFlush(static_cast<Display*>(m_display));
}

void XTestPointer::DoubleClick() {
    if (!m_display) return;
    auto* d = static_cast<Display*>(m_display);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
    }
    XFlush(d);
}

bool XTestPointer::TypeText(const std::string& text) {
    if (!m_display) return false;
    auto* d = static_cast<Display*>(m_display);
    struct Stroke {
        KeyCode code;
        bool shift;
    };
    // Every key is looked up before the first is sent, so that a text with a character the
    // keyboard map lacks types nothing rather than a part of itself.
    std::vector<Stroke> strokes;
    for (unsigned char c : text) {
        // Printable Latin-1 characters are their own keysyms.
        const KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(c);
        const KeyCode code = XKeysymToKeycode(d, sym);
        if (code == 0) return false;
        // Only the first two levels are reachable with Shift alone: a sign found on a third
        // level (AltGr) would be typed as the key's first one.
        const bool plain = XkbKeycodeToKeysym(d, code, 0, 0) == sym;
        if (!plain && XkbKeycodeToKeysym(d, code, 0, 1) != sym) return false;
        strokes.push_back({code, !plain});
    }
    const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    for (const Stroke& s : strokes) {
        if (s.shift) XTestFakeKeyEvent(d, shiftCode, True, 0);
        XTestFakeKeyEvent(d, s.code, True, 0);
        XTestFakeKeyEvent(d, s.code, False, 0);
        if (s.shift) XTestFakeKeyEvent(d, shiftCode, False, 0);
    }
    XFlush(d);
    return true;
}

bool XTestPointer::PressKey(unsigned long keysym) {
    if (!m_display) return false;
    auto* d = static_cast<Display*>(m_display);
    const KeyCode code = XKeysymToKeycode(d, static_cast<KeySym>(keysym));
    if (code == 0) return false;
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
    return true;
}

int XTestPointer::MapCharacter(char32_t character) {
    if (!m_display) return 0;
    auto* d = static_cast<Display*>(m_display);
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(d, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (map == nullptr) return 0;
    // A key that carries nothing takes the character for the while.
    int spare = 0;
    for (int code = maxCode; code >= minCode && spare == 0; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i) empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty) spare = code;
    }
    XFree(map);
    if (spare == 0) return 0;
    // Characters outside Latin-1 are keysyms 0x01000000 + their code point.
    KeySym sym = character < 0x100 ? static_cast<KeySym>(character) : 0x01000000 + static_cast<KeySym>(character);
    XChangeKeyboardMapping(d, spare, 1, &sym, 1);
    XSync(d, False);
    return spare;
}

void XTestPointer::PressCode(int code, int times) {
    if (!m_display || code == 0) return;
    auto* d = static_cast<Display*>(m_display);
    for (int i = 0; i < times; ++i) {
        XTestFakeKeyEvent(d, static_cast<KeyCode>(code), True, 0);
        XTestFakeKeyEvent(d, static_cast<KeyCode>(code), False, 0);
    }
    XFlush(d);
}
