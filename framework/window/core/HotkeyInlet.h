#pragma once
// The per-user key inlet: other programs of the same user (a control keyboard's helper, the
// nuvro-hotkey tool) send virtual-key codes over a Unix stream socket, and each arrives at
// the target window as WM_HOTKEY(code, 0), that is, on the target's own thread.
//
// Wire: a stream of records of one u32 little-endian virtual-key code (1..254). A code
// outside that range ends the connection. The socket is mode 0600 inside a folder of mode
// 0700, and a peer whose user differs from ours (SO_PEERCRED) is closed unread.

#include <atomic>
#include <memory>
#include <string>

#include "platform/Win32Types.h"

// The socket's default place: $XDG_RUNTIME_DIR/nuvro/hotkey.sock, else
// /run/user/<uid>/nuvro/hotkey.sock when that runtime folder exists, else
// /tmp/nuvro-<uid>/hotkey.sock. Any thread.
std::string HotkeyInletDefaultPath();

// Creates the socket's folder with mode 0700 when missing; refuses (false) a folder that is
// not ours, is a link, or is open to others. Any thread.
bool HotkeyInletPrepareDir(const std::string& dir);

// Parses a key for the tool: decimal or 0x hex 1..254, a letter or digit, or a name (Enter,
// Esc, Home, Left, Up, Right, Down, F1..F24; case-insensitive). 0 when unknown.
UINT HotkeyKeyFromName(const char* name);

class CHotkeyInlet {
public:
    CHotkeyInlet();
    // Stops the listener.
    ~CHotkeyInlet();
    CHotkeyInlet(const CHotkeyInlet&) = delete;
    CHotkeyInlet& operator=(const CHotkeyInlet&) = delete;

    // Owner thread. Binds and listens at path (HotkeyInletDefaultPath when empty) and posts
    // the codes it receives to target. A stale socket left by a dead instance is replaced;
    // false when another instance listens there or the socket cannot be made.
    bool Start(HWND target, const std::string& path = std::string());
    // Owner thread. Closes every connection, joins the thread, removes the socket file.
    void Stop();

    const std::string& GetPath() const { return m_path; }
    // Any thread. Connections closed because the peer was another user.
    DWORD GetRefusedCount() const { return m_dwRefused.load(); }

    // Connections served at once; more wait in the listen queue.
    static constexpr int kMaxClients = 8;

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
    std::string m_path;
    std::atomic<DWORD> m_dwRefused{0};
};
