#pragma once
// The whiteboard library's interface: a board (a white canvas with a small tool strip) that a
// host window shows, the blocks of drawing it shares, and the event sink the program gives it.
// The program calls the operations by their slot, in the order below.
//
// UI thread only: the board calls its sink on the UI thread, from inside its window's event
// handlers and timers or from the operation that was called.

class CWnd;

class IBoardcastEvent {
public:
    // Slot 1: the board produced a block to share (BoardData.h), while a stroke is drawn (one
    // block at most every 40 ms), at pen-up and on clear. The bytes live for the call only.
    virtual void OnLocalData(const void* data, int length) = 0;
    // Slots 2, 3 and 6: never called by this board; present so that the sink keeps its layout.
    virtual void OnBoardEvent1() = 0;
    virtual void OnBoardEvent2() = 0;
    // Slots 4 and 5: a press or a double click inside the board with its pointer tool (with a
    // pen a press draws and is not reported).
    virtual void OnLButtonDown() = 0;
    virtual void OnLButtonDblClk() = 0;
    virtual void OnBoardEvent5() = 0;

protected:
    ~IBoardcastEvent() = default;
};

class IBoardcast {
public:
    // Slot 1: creates the board's window as a hidden child of `parent`. False without a
    // parent window or when already attached.
    virtual bool Attach(CWnd* parent) = 0;
    // Slot 2: destroys the window and frees the board; the sink hears nothing more. Safe from
    // inside one of the sink's calls (the board then goes once that call has returned).
    virtual void Release() = 0;
    // Slot 3: the board's window, which the host sizes and shows; null before Attach.
    virtual CWnd* GetWindow() = 0;
    // Slot 4: shows the picture of an image file (ANSI path) as the board's content, at the
    // picture's own size. A file that does not decode leaves the board as it was: false.
    virtual bool LoadPicture(const char* pathAnsi) = 0;
    // Slot 5: saves what the board shows as a JPEG file (ANSI path), at the picture's size.
    virtual bool SavePicture(const char* pathAnsi) = 0;
    // Slot 6: applies a block received from another board. Blocks that do not read are
    // skipped as the format says (BoardData.h); nothing of them is drawn past the fault.
    virtual void ApplyData(const void* data, int length) = 0;

protected:
    ~IBoardcast() = default;
};

// Stores a new board reporting to `sink` in *board; false (and *board null when given) without
// a sink. The board ends with Release.
bool CreateBoardcast(IBoardcast** board, IBoardcastEvent* sink);
