/*
 * Replays Win32 mouse and key messages on an X screen through XTest. Mouse clamps the point to the
 * picture, scales it to the screen, moves the pointer there and then sends the button or wheel
 * events; Key turns a virtual-key code into a keysym, then into the keyboard's keycode. Both hold
 * m_mutex while they use the one display connection, which EnsureDisplay opens on demand, and both
 * end with XSync so the events reach the server before the call returns.
 */
#include "libs/mevik/video/X11RemoteInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>

#include "platform/Tick.h"

namespace {
// Win32 message numbers.
constexpr UINT kWmKeyDown = 0x0100, kWmKeyUp = 0x0101, kWmChar = 0x0102,
               kWmDeadChar = 0x0103, kWmSysKeyDown = 0x0104, kWmSysKeyUp = 0x0105,
               kWmSysChar = 0x0106, kWmSysDeadChar = 0x0107;
constexpr UINT kWmMouseMove = 0x0200, kWmLButtonDown = 0x0201, kWmLButtonUp = 0x0202,
               kWmLButtonDblClk = 0x0203, kWmRButtonDown = 0x0204, kWmRButtonUp = 0x0205,
               kWmRButtonDblClk = 0x0206, kWmMButtonDown = 0x0207, kWmMButtonUp = 0x0208,
               kWmMButtonDblClk = 0x0209, kWmMouseWheel = 0x020A;
}  // namespace

CX11RemoteInput::CX11RemoteInput(std::string displayName) : m_strDisplay(std::move(displayName)) {}

// Takes no lock, so no Mouse or Key call may still be running.
CX11RemoteInput::~CX11RemoteInput() {
    if (m_pDisplay) XCloseDisplay(m_pDisplay);
}

// Call with m_mutex held. An open connection is reused; after a failure, further calls fail at
// once until kRetryMs has passed. With a failure at tick 5000, a call at 5400 returns false
// without trying and one at 6000 tries again.
bool CX11RemoteInput::EnsureDisplay() {
    if (m_pDisplay) return true;
    if (m_bFailed && TickElapsed(m_dwFailedTick, GetTickCount()) < kRetryMs) return false;
    m_pDisplay = XOpenDisplay(m_strDisplay.empty() ? nullptr : m_strDisplay.c_str());
    int ev, err, major, minor;
    // A display without XTest is closed again, so a non-null m_pDisplay means that events can be
    // injected.
    if (m_pDisplay == nullptr || !XTestQueryExtension(m_pDisplay, &ev, &err, &major, &minor)) {
        std::fprintf(stderr, "Mevik: remote input needs an X display with XTest\n");
        if (m_pDisplay) XCloseDisplay(m_pDisplay);
        m_pDisplay = nullptr;
        m_bFailed = true;
        m_dwFailedTick = GetTickCount();
        return false;
    }
    return true;
}

bool CX11RemoteInput::Mouse(UINT message, WPARAM wParam, LPARAM lParam, int pictureWidth,
                            int pictureHeight) {
    // The mouse message numbers handled here are contiguous, 0x0200 to 0x020A, so a range check is
    // enough.
    if (message < kWmMouseMove || message > kWmMouseWheel) return false;
    if (pictureWidth <= 0 || pictureHeight <= 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!EnsureDisplay()) return false;
    const int screen = DefaultScreen(m_pDisplay);
    const int sw = DisplayWidth(m_pDisplay, screen);
    const int sh = DisplayHeight(m_pDisplay, screen);
    const DWORD lp = static_cast<DWORD>(lParam);
    // The coordinates are signed 16-bit halves: 0xFFFF is -1, a point just left of or above the
    // picture, which the clamp turns into 0 and not into the far edge.
    int px = static_cast<int16_t>(LOWORD(lp));
    int py = static_cast<int16_t>(HIWORD(lp));
    if (px < 0) px = 0;
    if (py < 0) py = 0;
    if (px >= pictureWidth) px = pictureWidth - 1;
    if (py >= pictureHeight) py = pictureHeight - 1;
    // The product is formed in 64 bits so large sizes can't overflow. In a 960-wide picture on a
    // 1920-wide screen, px 959 gives 959 * 1920 / 960 = 1918; as px is below the width, x stays
    // below sw.
    const int x = static_cast<int>(static_cast<int64_t>(px) * sw / pictureWidth);
    const int y = static_cast<int>(static_cast<int64_t>(py) * sh / pictureHeight);
    // The motion goes first so that a button event lands at the new point. CurrentTime is 0, which
    // XTest takes as no delay.
    XTestFakeMotionEvent(m_pDisplay, screen, x, y, CurrentTime);
    auto button = [&](unsigned int b, bool down) {
        XTestFakeButtonEvent(m_pDisplay, b, down ? True : False, CurrentTime);
    };
    // X numbers the buttons left 1, middle 2, right 3, unlike the left, right, middle order of the
    // Win32 messages.
    switch (message) {
    case kWmLButtonDown: button(1, true); break;
    case kWmLButtonUp: button(1, false); break;
    case kWmMButtonDown: button(2, true); break;
    case kWmMButtonUp: button(2, false); break;
    case kWmRButtonDown: button(3, true); break;
    case kWmRButtonUp: button(3, false); break;
    // A double click arrives after the first click's down and up: it is the second press.
    case kWmLButtonDblClk: button(1, true); break;
    case kWmMButtonDblClk: button(2, true); break;
    case kWmRButtonDblClk: button(3, true); break;
    case kWmMouseWheel: {
        // The wheel delta is the signed high word of wParam, and X has no wheel event: each notch
        // of 120 is a press and release of button 4 (up) or 5 (down). A delta of -240 gives two
        // clicks of button 5.
        const int delta = static_cast<int16_t>(HIWORD(static_cast<DWORD>(wParam)));
        const unsigned int b = delta > 0 ? 4 : 5;
        int steps = (delta > 0 ? delta : -delta) / 120;
        // A fraction of a notch still scrolls one step, and the cap of 10 bounds the events one
        // record can cause.
        if (steps < 1) steps = 1;
        if (steps > 10) steps = 10;
        for (int i = 0; i < steps; ++i) {
            button(b, true);
            button(b, false);
        }
        break;
    }
    // A plain move ends up here; the motion event above is all it needs.
    default: break;
    }
    XSync(m_pDisplay, False);
    return true;
}

bool CX11RemoteInput::Key(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    bool down;
    switch (message) {
    case kWmKeyDown:
    case kWmSysKeyDown: down = true; break;
    case kWmKeyUp:
    case kWmSysKeyUp: down = false; break;
    case kWmChar:
    case kWmDeadChar:
    case kWmSysChar:
    case kWmSysDeadChar: return true;
    default: return false;
    }
    // Mapped before the lock, since an unknown key needs no display.
    const unsigned long sym = KeysymFromVirtualKey(static_cast<UINT>(wParam));
    if (sym == 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!EnsureDisplay()) return false;
    const KeyCode code = XKeysymToKeycode(m_pDisplay, static_cast<KeySym>(sym));
    // The keysym exists, but no key of the current keyboard mapping produces it.
    if (code == 0) return false;
    XTestFakeKeyEvent(m_pDisplay, code, down ? True : False, CurrentTime);
    XSync(m_pDisplay, False);
    return true;
}

// Works by offset where both code sets are contiguous: 0x74 is XK_F1 + 4, which is F5. Letters
// give the lowercase keysym because only the key matters; a capital comes from the separate Shift
// event.
unsigned long CX11RemoteInput::KeysymFromVirtualKey(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);  // VK_NUMPAD0..9
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);    // VK_F1..F24
    switch (vk) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0C: return XK_Clear;
    case 0x0D: return XK_Return;
    // The codes without a side use the left key; 0xA0 to 0xA5 below keep left and right apart.
    case 0x10: return XK_Shift_L;    // VK_SHIFT
    case 0x11: return XK_Control_L;  // VK_CONTROL
    case 0x12: return XK_Alt_L;      // VK_MENU
    case 0x13: return XK_Pause;
    case 0x14: return XK_Caps_Lock;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2C: return XK_Print;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x5B: return XK_Super_L;  // VK_LWIN
    case 0x5C: return XK_Super_R;  // VK_RWIN
    case 0x5D: return XK_Menu;     // VK_APPS
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6D: return XK_KP_Subtract;
    case 0x6E: return XK_KP_Decimal;
    case 0x6F: return XK_KP_Divide;
    case 0x90: return XK_Num_Lock;
    case 0x91: return XK_Scroll_Lock;
    case 0xA0: return XK_Shift_L;
    case 0xA1: return XK_Shift_R;
    case 0xA2: return XK_Control_L;
    case 0xA3: return XK_Control_R;
    case 0xA4: return XK_Alt_L;
    case 0xA5: return XK_Alt_R;
    // The VK_OEM codes are mapped to the characters these keys carry on a US layout.
    case 0xBA: return XK_semicolon;   // VK_OEM_1
    case 0xBB: return XK_equal;       // VK_OEM_PLUS
    case 0xBC: return XK_comma;       // VK_OEM_COMMA
    case 0xBD: return XK_minus;       // VK_OEM_MINUS
    case 0xBE: return XK_period;      // VK_OEM_PERIOD
    case 0xBF: return XK_slash;       // VK_OEM_2
    case 0xC0: return XK_grave;       // VK_OEM_3
    case 0xDB: return XK_bracketleft;   // VK_OEM_4
    case 0xDC: return XK_backslash;     // VK_OEM_5
    case 0xDD: return XK_bracketright;  // VK_OEM_6
    case 0xDE: return XK_apostrophe;    // VK_OEM_7
    default: return 0;
    }
}
