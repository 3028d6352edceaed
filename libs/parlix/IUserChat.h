#pragma once
// The chat library's interface: one chat object per peer, each with its own window, and the
// event sink the program gives it. The program calls the operations of `IUserChat` by their
// slot; slots it does not use are present and do nothing. The sink's slots 1 and 9 act, the
// others are called by nobody here and exist so that the sink keeps its layout.
//
// UI thread only: the library calls the sink on the UI thread, from inside its window's
// event handlers or from the operation that was called.

#include "platform/Win32Types.h"

class CWnd;

class IUserChatEvent {
public:
    virtual void OnChatEvent00(DWORD, DWORD, DWORD) {}
    // The window's user sent a message: `data` is one chat record (ChatRecord.h) for `peer`.
    virtual void OnSendChatMessage(DWORD peer, const BYTE* data, DWORD length) = 0;
    virtual void OnChatEvent02(DWORD, DWORD, DWORD) {}
    virtual void OnChatEvent03(DWORD, DWORD, DWORD) {}
    virtual void OnChatEvent04(DWORD) {}
    virtual void OnChatEvent05(DWORD, DWORD, DWORD, DWORD, DWORD) {}
    virtual void OnChatEvent06(DWORD, DWORD, DWORD) {}
    virtual void OnChatEvent07(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) {}
    virtual void OnChatEvent08(DWORD, DWORD, DWORD) {}
    // The chat window with `peer` was closed by its user; the object stays until released.
    virtual void OnChatWindowClosed(DWORD peer) = 0;
    virtual void OnChatEvent10(DWORD, DWORD) {}
    virtual void OnChatEvent11(DWORD, DWORD, DWORD) {}
    virtual void OnChatEvent12(DWORD, DWORD, DWORD, DWORD) {}
    virtual void OnChatEvent13(DWORD, DWORD, DWORD) {}
    virtual void OnChatEvent14(DWORD) {}
    virtual void OnChatEvent15(DWORD, DWORD) {}
    virtual void OnChatEvent16(DWORD, DWORD) {}
    virtual void OnChatEvent17(DWORD, DWORD) {}
    virtual void OnChatEvent18(DWORD, DWORD) {}
    virtual void OnChatEvent19(DWORD) {}

protected:
    ~IUserChatEvent() = default;
};

class IUserChat {
public:
    // Slot 0. `mainWnd` places the window on the main window's screen (may be null);
    // `peerWord` is kept and not used. False without a sink or a peer, or when called twice.
    virtual bool Initialize(CWnd* mainWnd, DWORD peer, DWORD peerWord, IUserChatEvent* sink) = 0;
    // Slot 1. Closes the window without an event and frees the object.
    virtual void Release() = 0;
    virtual void Reserved02() {}
    // Slots 3 and 4: set-up switches the program turns on once; they change nothing here.
    virtual void SetOption03(int value) = 0;
    virtual void SetOption04(int value) = 0;
    // Slots 5 to 7: ANSI texts, copied.
    virtual void SetOwnName(const char* nameAnsi) = 0;
    virtual void SetPeerName(const char* nameAnsi) = 0;
    virtual void SetOwnAccount(const char* accountAnsi) = 0;
    virtual void Reserved08() {}
    virtual void Reserved09() {}
    // Slot 10: one received chat record from `senderAnsi`; records that do not decode are
    // dropped. `flags` is 0.
    virtual void DeliverMessage(const char* senderAnsi, int flags, const BYTE* data,
                                DWORD length) = 0;
    virtual void Reserved11() {}
    virtual void Reserved12() {}
    virtual void Reserved13() {}
    virtual void Reserved14() {}
    virtual void Reserved15() {}
    virtual void Reserved16() {}
    // Slot 17: 1 shows the window and gives it the focus, 0 hides it.
    virtual void ShowChatWindow(int show) = 0;
    virtual void Reserved18() {}
    // Slot 19, after each delivered message: brings the window up without taking the focus.
    virtual void AfterDelivery() = 0;

protected:
    ~IUserChat() = default;
};

// Stores a new chat object in *chat; false (and *chat null) when none can be made. The
// object ends with Release.
bool CreateParlix(IUserChat** chat);
