#pragma once
// The pointer and keyboard of an X server, driven through XTest on a connection of the
// caller's own (kept apart from the Qt headers, which clash with Xlib's macros). Any thread.

#include <string>

class XTestPointer {
public:
    // Connects to `displayName` (":N"); null or empty: the DISPLAY of the environment.
    explicit XTestPointer(const char* displayName = nullptr);
    ~XTestPointer();
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;
    bool IsOpen() const { return m_display != nullptr; }
    void MoveTo(int x, int y);
    // Button 1 is the left button, 3 the right one.
    void Button(bool down, unsigned button = 1);
    // Two clicks sent to the server in one request batch: their time stamps are the server's
    // and lie together however late this thread is scheduled.
    void DoubleClick();
    // Presses and releases the keys of `text` into the window that has the keyboard focus,
    // with Shift where the character sits on the key's second level; '\n' is Return. False
    // (and nothing sent) when a character has no key in the server's keyboard map, or only
    // on a level that needs more than Shift.
    [[nodiscard]] bool TypeText(const std::string& text);
    // Presses and releases the key of an X keysym (0xFFC2 is F5) into the window that has the
    // keyboard focus; false (nothing sent) when the keyboard map has no such key.
    [[nodiscard]] bool PressKey(unsigned long keysym);
    // Gives a key without symbols the keysym of any Unicode character (the mapping stays so)
    // and returns its key code, 0 when the map has no free key. Clients reload their keyboard
    // map on the change: allow them a moment before pressing it.
    [[nodiscard]] int MapCharacter(char32_t character);
    // Presses and releases the key `code` `times` times into the window with the focus.
    void PressCode(int code, int times);

private:
    void* m_display = nullptr;
};
